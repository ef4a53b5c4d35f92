#include "app/map_scheme.h"

#include <QUrlQuery>
#include <QWebEngineUrlScheme>

#include "app/map_scheme_handler.h"
#include "map/tile_source.h"

namespace norvane::app {

void RegisterPageSchemes() {
  QWebEngineUrlScheme reports("app");
  reports.setFlags(QWebEngineUrlScheme::LocalScheme);
  QWebEngineUrlScheme::registerScheme(reports);
  QWebEngineUrlScheme map(kMapScheme);
  map.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure: the pages may use everything a https page may. Local access: the
  // track icons and dots are file: URLs of the template folder. CORS: the
  // outlines are read by XMLHttpRequest.
  map.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
               QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(map);
}

QUrl ServeMapPage(QWebEngineProfile* profile, const std::string& templateFolder, const QString& fileName,
                  const Settings& settings) {
  MapSchemeHandler::Of(profile).Configure(templateFolder, settings);
  QUrl url;
  url.setScheme(QString::fromLatin1(kMapScheme));
  url.setHost(QString::fromLatin1(kMapPageHost));
  url.setPath(QLatin1Char('/') + fileName);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("tiles"), QString::fromLatin1(kMapScheme) + QStringLiteral("://") +
                                                  QString::fromLatin1(kMapTileHost) + QStringLiteral("/{z}/{x}/{y}"));
  query.addQueryItem(QStringLiteral("attribution"),
                     QString::fromUtf8(QUrl::toPercentEncoding(
                         QString::fromStdString(TileAttribution(settings.tileServer)))));
  url.setQuery(query);
  return url;
}

}  // namespace norvane::app
