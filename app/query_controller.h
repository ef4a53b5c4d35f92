#pragma once
// The query tool's buttons: Find, Delete, Prev Page / Next Page, Locate and
// Export, over the store's query tool, the "Query Result" list and the map.
//
// Thread contract: window thread only.
#include <functional>
#include <string>

#include <QObject>
#include <QString>

#include "store/query_tool.h"

namespace norvane::app {

class MapView;
class QueryToolPane;
class ReportListModel;
class UserNotices;

class QueryController : public QObject {
  Q_OBJECT
 public:
  // Asks where to save the KML file: a path, or empty when the operator cancels.
  using SavePathPrompt = std::function<QString()>;

  QueryController(QueryTool& tool, const TrackerRegistry& registry, QueryToolPane& pane, ReportListModel& list,
                  MapView& map, UserNotices& notices, QObject* parent = nullptr);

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
  QueryToolPane& pane_;
  ReportListModel& list_;
  MapView& map_;
  UserNotices& notices_;
  SavePathPrompt savePath_;
};

}  // namespace norvane::app
