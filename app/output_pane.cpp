/*
 * Builds two report tables and a log as tabs, and emits the report of the row that becomes current
 * in a table. Both tables come from the same setup function, each with its own model, and a row
 * number in the view is used directly as the index into that model. The log takes its newest line
 * at the top.
 */
#include "app/output_pane.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QTableView>

#include "app/window_layout.h"

namespace norvane::app {

OutputPane::OutputPane(QWidget* parent)
    : QTabWidget(parent),
      liveView_(MakeView(live_, "GprsDataList")),
      queryView_(MakeView(query_, "QueryResultList")),
      log_(new QListWidget(this)) {
  addTab(liveView_, QStringLiteral("GPRS Data"));
  addTab(log_, QStringLiteral("GPRS Log"));
  addTab(queryView_, QStringLiteral("Query Result"));
  connect(liveView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // The current index becomes invalid when the table loses its rows, and then there is
            // no report to send.
            if (current.isValid()) emit liveRecordChosen(live_.ReportAt(current.row()));
          });
  connect(queryView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) emit queryRecordChosen(query_.ReportAt(current.row()));
          });
}

QTableView* OutputPane::MakeView(ReportListModel& model, const char* name) {
  auto* view = new QTableView(this);
  view->setObjectName(QString::fromLatin1(name));  // its column widths are kept under this name
  // Must come before the column widths, which need the model's columns, and before the constructor
  // connects to the selection model, which setModel creates.
  view->setModel(&model);
  view->setShowGrid(true);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(20);
  view->setWordWrap(false);
  for (int column = 0; column < static_cast<int>(model.columns().size()); ++column) {
    view->setColumnWidth(column, model.columns()[static_cast<size_t>(column)].widthPx);
  }
  FitColumnsToHeadings(*view);
  return view;
}

void OutputPane::AddLogLine(const QString& line) {
  // With 201 lines present the one at index 200 goes, leaving 200, and the insert makes 201 again.
  // takeItem hands over ownership, hence the delete.
  if (log_->count() > kLogLinesKept) delete log_->takeItem(kLogLinesKept);
  log_->insertItem(0, line);
}

}  // namespace norvane::app
