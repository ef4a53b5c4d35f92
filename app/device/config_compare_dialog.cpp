/*
 * Lists each difference as a ticked row, in the order of the given vector, and leaves the choice
 * to the operator. The dialog changes no setting itself: once exec() returns Accepted, the caller
 * asks TickedKeys() which keys to take. Rows and differences_ are matched by index alone, so both
 * must keep the same order.
 */
#include "app/device/config_compare_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace norvane::app {

ConfigCompareDialog::ConfigCompareDialog(const QString& fileName, std::vector<device::ConfigDifference> differences,
                                         QWidget* parent)
    : QDialog(parent), differences_(std::move(differences)), rows_(new QTreeWidget(this)) {
  setWindowTitle(QString::fromUtf8(kCompareDialogTitle));
  rows_->setColumnCount(3);
  rows_->setHeaderLabels({QStringLiteral("Setting"), QStringLiteral("In %1").arg(fileName), QStringLiteral("On the tracker")});
  rows_->setRootIsDecorated(false);
  for (const device::ConfigDifference& d : differences_) {
    auto* row = new QTreeWidgetItem(rows_, {QString::fromStdString(d.key), QString::fromStdString(d.fileValue),
                                            QString::fromStdString(d.trackerValue)});
    row->setCheckState(0, Qt::Checked);
  }
  rows_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Take ticked values"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Tick the settings to take from the file; press OK on the setup sheet "
                                              "to write them to the tracker."),
                               this));
  layout->addWidget(rows_);
  layout->addWidget(buttons);
  resize(560, 360);
}

std::vector<std::string> ConfigCompareDialog::TickedKeys() const {
  std::vector<std::string> keys;
  // Row i stands for differences_[i]: with rows 0 and 2 of three ticked, the keys at 0 and 2 come
  // back. Sorting the tree, or adding a row of another kind, would break this pairing.
  for (int i = 0; i < rows_->topLevelItemCount(); ++i) {
    if (rows_->topLevelItem(i)->checkState(0) == Qt::Checked) keys.push_back(differences_[static_cast<size_t>(i)].key);
  }
  return keys;
}

}  // namespace norvane::app
