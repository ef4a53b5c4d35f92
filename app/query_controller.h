#pragma once
// The query tool's buttons: Find, Delete, Prev Page / Next Page, Locate and
// Export, over the store's query tool, the "Query Result" list and the map.
//
// Thread contract: window thread only.
#include <functional>
#include <string>

#include <QObject>
#include <QString>

#include "map/history_export.h"
#include "settings/settings.h"
#include "store/query_tool.h"

namespace norvane::app {

class MapView;
class QueryToolPane;
class ReportListModel;
class UserNotices;

class QueryController : public QObject {
  Q_OBJECT
 public:
  // Where to save the export and in which format; KML unless the operator picked another.
  struct ExportTarget {
    // Implicit from a path, so a prompt that asks only for a path exports KML as before.
    ExportTarget(QString chosenPath = {}, ExportFormat chosenFormat = ExportFormat::kKml)
        : path(std::move(chosenPath)), format(chosenFormat) {}
    QString path;  // empty when the operator cancels
    ExportFormat format;
  };
  using SavePathPrompt = std::function<ExportTarget()>;

  // `settings` gives the TIMEZONE the GPX and CSV exports take off the GPS times.
  QueryController(QueryTool& tool, const TrackerRegistry& registry, const Settings& settings, QueryToolPane& pane,
                  ReportListModel& list, MapView& map, UserNotices& notices, QObject* parent = nullptr);

  void SetSavePathPrompt(SavePathPrompt prompt) { savePath_ = std::move(prompt); }

  void Find();
  void Delete();
  void PrevPage();
  void NextPage();
  void Locate();
  void Export();
  // Empties the result, the list and the map's query layer.
  void Clear();

 private:
  void ShowCurrentPage();
  void Message(const std::string& text);
  // Runs a Find or Delete of the query tool; a failure is shown and gives false.
  bool Succeeded(const std::function<QueryOutcome()>& action);

  QueryTool& tool_;
  const TrackerRegistry& registry_;
  const Settings& settings_;
  QueryToolPane& pane_;
  ReportListModel& list_;
  MapView& map_;
  UserNotices& notices_;
  SavePathPrompt savePath_;
};

}  // namespace norvane::app
