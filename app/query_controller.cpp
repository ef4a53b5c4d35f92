/*
 * Carries the pane's buttons through to the query tool and shows what comes back. The tool keeps
 * the paged result; Find, PrevPage and NextPage change it and then let ShowCurrentPage bring the
 * counters, the list and the map to the same page. Clear and a successful Delete empty the list
 * and the map layer directly. Whatever has to be told to the operator goes through Message, under
 * one caption.
 */
#include "app/query_controller.h"

#include <QLineEdit>

#include "app/map_view.h"
#include "app/query_tool_pane.h"
#include "app/report_list_model.h"
#include "app/user_notices.h"
#include "store/cg_odbc_ex.h"

namespace norvane::app {
namespace {

const char* const kCaption = "Query Tool";

}  // namespace

QueryController::QueryController(QueryTool& tool, const TrackerRegistry& registry, const Settings& settings,
                                 QueryToolPane& pane, ReportListModel& list, MapView& map, UserNotices& notices,
                                 QObject* parent)
    : QObject(parent),
      tool_(tool),
      registry_(registry),
      settings_(settings),
      pane_(pane),
      list_(list),
      map_(map),
      notices_(notices) {}

void QueryController::Message(const std::string& text) {
  notices_.ShowMessage(QString::fromStdString(text), QString::fromLatin1(kCaption));
}

// A failure comes in two forms, a thrown CGOdbcEx or an outcome that is not ok, and both end as a
// message and false. Other exception types pass through to the caller.
bool QueryController::Succeeded(const std::function<QueryOutcome()>& action) {
  QueryOutcome outcome;
  try {
    outcome = action();
  } catch (const CGOdbcEx& error) {
    Message(error.message());
    return false;
  }
  if (!outcome.ok()) {
    Message(outcome.message);
    return false;
  }
  return true;
}

void QueryController::Find() {
  // Paging goes off before the query runs, so after a failed Find it stays off; on success
  // ShowPageState sets the buttons again.
  pane_.DisablePaging();
  if (Succeeded([this] { return tool_.Find(pane_.Request()); })) ShowCurrentPage();
}

void QueryController::ShowCurrentPage() {
  const QueryPages& pages = tool_.result();
  pane_.ShowPageState(pages);
  const int current = pages.currentPage();
  // The cast keeps the comparison signed. With no pages, index 0 fails 0 < 0, so the list is
  // emptied and the map gets a null page.
  const bool valid = current >= 0 && current < static_cast<int>(pages.pageCount());
  list_.Reset(valid ? pages.CurrentPage() : std::vector<PositionReport>{});
  map_.DrawQueryPage(valid ? &pages.CurrentPage() : nullptr, [this](const std::string& imei) {
    std::string name, phone;
    int32_t icon = 0;
    // -1 marks an IMEI the registry does not know; QueryPageCalls tests for a negative icon.
    return registry_.NameOfImei(imei, name, phone, icon) ? icon : -1;
  });
}

void QueryController::PrevPage() {
  if (tool_.result().PrevPage()) ShowCurrentPage();
}

void QueryController::NextPage() {
  if (tool_.result().NextPage()) ShowCurrentPage();
}

void QueryController::Delete() {
  if (!notices_.AskYesNo(QString::fromLatin1(kDeleteSelectedDataQuestion), QString::fromLatin1(kCaption))) return;
  // The views are touched only after the deletion succeeded; a "no" or a failure leaves them as
  // they were.
  if (!Succeeded([this] { return tool_.Delete(pane_.Request()); })) return;
  list_.Clear();
  map_.RemoveQueryLayer();
  pane_.DisablePaging();
}

void QueryController::Clear() {
  tool_.result().Clear();
  list_.Clear();
  map_.RemoveQueryLayer();
  pane_.DisablePaging();
}

void QueryController::Locate() {
  const LocateOutcome outcome = ParseLocateCoordinate(pane_.latitudeEdit()->text().toStdString(),
                                                      pane_.longitudeEdit()->text().toStdString());
  // Message and coordinate are tested separately, so an outcome may bring either or both.
  if (!outcome.message.empty()) Message(outcome.message);
  if (outcome.coordinate) map_.CoordinateQuery(outcome.coordinate->latitude, outcome.coordinate->longitude);
}

void QueryController::Export() {
  // Tested before the prompt, so nobody is asked for a file name when there is nothing to write.
  if (tool_.result().totalRecords() == 0) {
    Message(kNoDataForExportMessage);
    return;
  }
  if (!savePath_) return;
  const ExportTarget target = savePath_();
  if (target.path.isEmpty()) return;
  // The export gets the pages of the whole result, not just the shown one, and its message is
  // shown however it ended.
  Message(ExportHistory(target.format, PageListSource(tool_.result().pages()), target.path.toStdString(),
                        settings_.timeZone)
              .message);
}

}  // namespace norvane::app
