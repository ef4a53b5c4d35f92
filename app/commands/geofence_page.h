#pragma once
// The geofence editor's map page: reports the shapes drawn on it by
// navigating to "app:" URLs ("app:1005@..." rectangle, "app:1006@..."
// circle). Such a navigation is cancelled and its text after "app:" is handed
// on as pageRequest; every other navigation goes ahead.
//
// Thread contract: window thread only.
#include <QWebEnginePage>

namespace norvane::app {

class GeofencePage : public QWebEnginePage {
  Q_OBJECT
 public:
  // Installs the "app" scheme handler on the default profile when it has none:
  // without one the engine drops "app:" navigations before asking the page.
  explicit GeofencePage(QObject* parent = nullptr);

 signals:
  void pageRequest(const QString& text);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

}  // namespace norvane::app
