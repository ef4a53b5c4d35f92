/*
 * Turns the stored view, kept as text, into the script call that opens the map, takes the page's
 * answer back into the settings and picks the page file.
 */
#include "app/map_start.h"

#include "platform/number_text.h"
#include "protocol/split_fields.h"

namespace norvane::app {

ScriptCall ZoomToStoredView(const Settings& settings) {
  ScriptCall call{"ZoomTo", {settings.googleMapLat, settings.googleMapLon, settings.googleScale}};
  // Both coordinates are replaced together: "0.5" with "121.5" opens the default pair, never a mix
  // of stored and default.
  if (ParseLeadingInt(settings.googleMapLat) == 0 || ParseLeadingInt(settings.googleMapLon) == 0) {
    call.args[0] = kDefaultMapLat;
    call.args[1] = kDefaultMapLon;
  }
  const int zoom = ParseLeadingInt(settings.googleScale);
  if (zoom < kMinMapZoom || zoom > kMaxMapZoom) call.args[2] = kDefaultMapZoom;
  return call;
}

bool ApplyMapInfo(const std::string& answer, Settings& settings) {
  std::vector<std::string> parts;
  SplitOptions options;
  options.keepEmpty = true;
  // The settings are written only after this count, so a refused answer leaves all three values as
  // they were.
  if (SplitFields(answer, ",", parts, options) != 3) return false;
  settings.googleMapLat = parts[0];
  settings.googleMapLon = parts[1];
  settings.googleScale = parts[2];
  return true;
}

std::string MainMapTemplate(const Settings& settings) {
  return settings.mapSource == 0 ? "google.htm" : "googlechina.htm";
}

}  // namespace norvane::app
