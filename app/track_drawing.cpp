/*
 * Translates trackers and reports into lists of map page calls, without running them. A live point
 * adds to what is drawn, while a full redraw and a query page first remove the old markers and
 * then build everything again. The order within a list matters, as the calls are meant to run one
 * after another. Coordinates stay the text of the report, except in a coordinate query, which
 * formats numbers.
 */
#include "app/track_drawing.h"

#include "app/map_images.h"
#include "platform/number_text.h"

namespace norvane::app {
namespace {

constexpr const char* kNoFixDate = "0000/00/00";
constexpr int kCoordinateQueryDecimals = 6;

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Works character by character, so the "&" of an entity just written is not escaped again: <b>
// becomes &lt;b&gt;.
std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// Joins name, date and time, as in "Van,2024/05/01:10:20:30".
std::string PointInfoText(const PositionReport& report) {
  return report.trackerName + "," + report.gpsDate + ":" + report.gpsTime;
}

std::string PointList(const std::vector<PositionReport>& reports) {
  std::string list;
  for (const auto& report : reports) {
    if (!list.empty()) list += '@';
    list += report.latitude + "," + report.longitude;
  }
  return list;
}

// Expects the track as it is after the intake: the new report is already last, and a dropped one
// is already gone, which is why oldestDropped has to be passed in.
ScriptCalls LivePointCalls(const TrackerRecord& tracker, bool oldestDropped, const std::string& templateFolder) {
  ScriptCalls calls;
  const auto& history = tracker.track.reports;
  if (!history.empty()) {
    const PositionReport& newest = history.back();
    const std::string info = PointInfoText(newest);
    calls.push_back({"createTrackMarker", {tracker.imei, newest.latitude, newest.longitude, info,
                                           TrackerDotUrl(templateFolder, tracker.track.dotImage)}});
    calls.push_back({"createMapMarker", {tracker.imei, newest.latitude, newest.longitude, info,
                                         TrackerIconUrl(templateFolder, tracker.icon)}});
  }
  if (oldestDropped) calls.push_back({"RemoveFirstMapMarker", {tracker.imei}});
  // One point makes no line, the second creates it from both points, and from the third on only
  // the newest point is sent.
  if (history.size() == 2) {
    calls.push_back({"NewMapPolyline", {tracker.imei, PointList(history), tracker.track.colour}});
  } else if (history.size() >= 3) {
    calls.push_back({"AddPointToPolylineT", {tracker.imei, history.back().latitude, history.back().longitude,
                                             tracker.track.colour, oldestDropped ? "1" : "0"}});
  }
  return calls;
}

ScriptCalls RedrawAllTracksCalls(const std::vector<TrackerRecord>& trackers, bool showTrack,
                                 const std::string& templateFolder) {
  // The removal comes first and is sent even when tracks are hidden, so turning them off still
  // clears the markers.
  ScriptCalls calls{{"RemoveMapMarkers", {}}};
  if (!showTrack) return calls;
  for (const auto& tracker : trackers) {
    const std::string dotUrl = TrackerDotUrl(templateFolder, tracker.track.dotImage);
    for (const auto& report : tracker.track.reports) {
      calls.push_back({"createTrackMarker", {tracker.imei, report.latitude, report.longitude,
                                             PointInfoText(report), dotUrl}});
    }
    // A single report gets its marker but no line, as in LivePointCalls.
    if (tracker.track.reports.size() >= 2) {
      calls.push_back({"NewMapPolyline", {tracker.imei, PointList(tracker.track.reports), tracker.track.colour}});
    }
  }
  return calls;
}

ScriptCalls QueryPageCalls(const std::vector<PositionReport>* page,
                           const std::function<int(const std::string& imei)>& iconOfImei,
                           const std::string& templateFolder) {
  ScriptCalls calls{{"RemoveQueryMarkers", {}}};
  // A null page means that there is nothing to show, and the removal alone clears the old query.
  if (page == nullptr) return calls;
  for (const auto& record : *page) {
    const int icon = iconOfImei(record.imei);
    // A negative icon means an unknown IMEI, so it is not passed to TrackerIconUrl.
    const std::string iconUrl = icon < 0 ? TemplateImageUrl(templateFolder, "", "") : TrackerIconUrl(templateFolder, icon);
    calls.push_back({"createQueryMarker", {record.latitude, record.longitude, PointInfoText(record), iconUrl}});
  }
  calls.push_back({"NewPolyline", {PointList(*page)}});
  return calls;
}

// Works on a copy, so the same template serves for each record. The values are escaped because
// they land in HTML, where a "<" in a tracker name would otherwise start a tag.
std::string FillPointInfoHtml(const std::string& templateHtml, const PositionReport& record) {
  std::string html = templateHtml;
  ReplaceAll(html, "@User@", EscapeHtml(record.trackerName));
  ReplaceAll(html, "@Date@", EscapeHtml(record.gpsDate));
  ReplaceAll(html, "@Time@", EscapeHtml(record.gpsTime));
  ReplaceAll(html, "@Status@", EscapeHtml(record.gpsStatus));
  ReplaceAll(html, "@Speed@", EscapeHtml(record.speed));
  return html;
}

ScriptCalls PanToRecordCalls(const PositionReport& record, const std::string& infoHtmlTemplate) {
  // A record with the all-zero date gives no calls, so the map stays where it is.
  if (record.gpsDate == kNoFixDate) return {};
  return {{"QueryPanTo", {record.latitude, record.longitude, FillPointInfoHtml(infoHtmlTemplate, record)}}};
}

ScriptCall CoordinateQueryCall(double latitude, double longitude, const std::string& templateFolder) {
  // Each number is formatted once and used for both the position and the label, so the two cannot
  // differ.
  const std::string lat = FormatFixed(latitude, kCoordinateQueryDecimals);
  const std::string lon = FormatFixed(longitude, kCoordinateQueryDecimals);
  return {"CoordQuery", {lat, lon, "Position : " + lat + "," + lon, FlagUrl(templateFolder)}};
}

}  // namespace norvane::app
