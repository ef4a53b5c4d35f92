/*
 * Shows the countries with their codes and keeps the code of the row the user accepts. The OK
 * button and a double click both go through the accept override, so the same check applies to
 * both.
 */
#include "app/country_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "store/query_tool.h"

namespace norvane::app {

CountryDialog::CountryDialog(const std::vector<Country>& countries, QWidget* parent)
    : QDialog(parent), list_(new QTreeWidget(this)) {
  setWindowTitle(QStringLiteral("Select Country/Area code"));
  list_->setHeaderLabels({QStringLiteral("Country"), QStringLiteral("Country/Area code")});
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->header()->resizeSection(0, 220);
  for (const auto& country : countries) {
    new QTreeWidgetItem(list_, {QString::fromStdString(country.name), QString::fromStdString(CountryCodeColumn(country))});
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CountryDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CountryDialog::reject);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &CountryDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(buttons);
  resize(420, 480);
}

void CountryDialog::accept() {
  const QTreeWidgetItem* row = list_->currentItem();
  // A current row need not be selected, for example after Ctrl+click has deselected it. The dialog
  // then stays open and the code stays empty.
  if (row == nullptr || !row->isSelected()) return;
  // Stored before the base accept, which ends the modal loop and lets the caller read the code.
  chosen_ = row->text(1).trimmed();
  QDialog::accept();
}

}  // namespace norvane::app
