#pragma once
// The "COM port :" combo of the device dialogs: port numbers as items, an
// editable text preselected with the port used last, read back as a number.
//
// Thread contract: window thread only.
class QComboBox;

namespace norvane::app {

// Fills `combo` with the items `first` to `last` and shows `preselected` as its text.
void FillPortCombo(QComboBox* combo, unsigned first, unsigned last, unsigned preselected);

// The decimal number at the start of the combo's text; 0 when there is none,
// which no port answers to.
unsigned PortOfCombo(const QComboBox* combo);

}  // namespace norvane::app
