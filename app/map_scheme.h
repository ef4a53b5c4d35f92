#pragma once
// The "norvane-map:" scheme that serves the map pages and their tiles:
//   norvane-map://page/<file>      a file inside the template folder
//   norvane-map://tiles/z/x/y      a tile: operator's MBTiles file, tile cache, tile server
// A page from a file: URL may load nothing from http(s); a page of a scheme of
// the program's own may, through the program, and works the same offline.
#include <string>

#include <QString>
#include <QUrl>

#include "settings/settings.h"

class QWebEngineProfile;

namespace norvane::app {

inline constexpr const char* kMapScheme = "norvane-map";

// The schemes of the map pages ("app:" reports, "norvane-map:"); before the QApplication exists.
void RegisterPageSchemes();

// The page `fileName` of the template folder with its tile layer, served on `profile`
// from `templateFolder` with the tiles `settings` name.
QUrl ServeMapPage(QWebEngineProfile* profile, const std::string& templateFolder, const QString& fileName,
                  const Settings& settings);

}  // namespace norvane::app
