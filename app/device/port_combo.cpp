/*
 * Fills an editable combo with port numbers and reads the chosen or typed one back.
 */
#include "app/device/port_combo.h"

#include <QComboBox>

#include "platform/number_text.h"

namespace norvane::app {

void FillPortCombo(QComboBox* combo, unsigned first, unsigned last, unsigned preselected) {
  combo->clear();
  combo->setEditable(true);
  for (unsigned port = first; port <= last; ++port) combo->addItem(QString::number(port));
  // Set last, because adding the first item to an empty combo selects it and changes the text.
  combo->setEditText(QString::number(preselected));
}

unsigned PortOfCombo(const QComboBox* combo) {
  const int port = ParseLeadingInt(combo->currentText().trimmed().toStdString());
  return port > 0 ? static_cast<unsigned>(port) : 0;
}

}  // namespace norvane::app
