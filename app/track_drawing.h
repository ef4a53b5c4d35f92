#pragma once
// What the map page is asked to draw for the live tracks, the query page and
// the single-point items. Pure functions: each returns the script calls in the
// order they must run, so the drawing rules are tested without a browser.
#include <functional>
#include <string>
#include <vector>

#include "app/script_call.h"
#include "protocol/position_report.h"
#include "store/tracker_record.h"

namespace norvane::app {

// "name,gps_date:gps_time", the text shown with a point.
std::string PointInfoText(const PositionReport& report);

// "lat,lon@lat,lon..." of the reports, oldest first.
std::string PointList(const std::vector<PositionReport>& reports);

// The newest point of a tracker's live track, after the intake appended it
// (and dropped the oldest point first when `oldestDropped`): at most four calls.
ScriptCalls LivePointCalls(const TrackerRecord& tracker, bool oldestDropped, const std::string& templateFolder);

// Every kept point of every tracker again, after clearing the live layer;
// with the show-track flag clear only the clearing.
ScriptCalls RedrawAllTracksCalls(const std::vector<TrackerRecord>& trackers, bool showTrack,
                                 const std::string& templateFolder);

// The markers and the polyline of one query page. `iconOfImei` gives the
// icon index of the registered tracker with that IMEI, or -1 (no icon).
ScriptCalls QueryPageCalls(const std::vector<PositionReport>* page,
                           const std::function<int(const std::string& imei)>& iconOfImei,
                           const std::string& templateFolder);

// "GRPSInfo.htm" filled in with the record's values (each HTML-escaped, as
// they may come from a tracker). Empty when the template is empty.
std::string FillPointInfoHtml(const std::string& templateHtml, const PositionReport& record);

// "QueryPanTo" for a row; nothing (empty list) for a record without a fix date.
ScriptCalls PanToRecordCalls(const PositionReport& record, const std::string& infoHtmlTemplate);

// "CoordQuery" with the coordinate as "%.6f" and the flag.
ScriptCall CoordinateQueryCall(double latitude, double longitude, const std::string& templateFolder);

}  // namespace norvane::app
