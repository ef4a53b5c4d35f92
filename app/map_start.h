#pragma once
// The map's opening view and its read-back at close.
#include <string>

#include "app/script_call.h"
#include "settings/settings.h"

namespace norvane::app {

inline constexpr const char* kDefaultMapLat = "25.03279";
inline constexpr const char* kDefaultMapLon = "121.55991";
inline constexpr const char* kDefaultMapZoom = "3";
inline constexpr int kMinMapZoom = 1;
inline constexpr int kMaxMapZoom = 18;

// "ZoomTo" with the stored centre and zoom. Only the integer parts are
// tested: a latitude or longitude whose integer part is 0 ("0.5") opens the
// default centre, a zoom outside 1..18 opens zoom 3.
ScriptCall ZoomToStoredView(const Settings& settings);

// Takes "lat,lon,zoom" (the answer of "GetMapInfo") into the settings when it
// has exactly three parts; returns whether it did.
bool ApplyMapInfo(const std::string& answer, Settings& settings);

// The template file of the main map chosen by MAPSOURCE: 0 the first page, anything else the second.
std::string MainMapTemplate(const Settings& settings);

}  // namespace norvane::app
