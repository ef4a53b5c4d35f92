/*
 * Turns "app:" navigations of the map page into a signal and lets the others through, with a
 * scheme handler installed so that the engine knows the scheme.
 */
#include "app/commands/geofence_page.h"

#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

namespace norvane::app {
namespace {

const char* const kAppScheme = "app";
const char* const kAppPrefix = "app:";

// The page's requests are answered by acceptNavigationRequest; a request
// that still reaches the scheme (a sub-resource) is refused.
class RefusingSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

}  // namespace

// The handler belongs to the profile, not to this page, so it outlives the page and later pages on
// the same profile find it already there.
GeofencePage::GeofencePage(QObject* parent) : QWebEnginePage(parent) {
  QWebEngineProfile* owner = profile();
  if (owner->urlSchemeHandler(kAppScheme) == nullptr) {
    owner->installUrlSchemeHandler(kAppScheme, new RefusingSchemeHandler(owner));
  }
}

// The whole URL is decoded before the test, so "APP:1005%401" is emitted as "1005@1".
bool GeofencePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  const QString text = QUrl::fromPercentEncoding(url.toEncoded());
  if (text.startsWith(QLatin1String(kAppPrefix), Qt::CaseInsensitive)) {
    emit pageRequest(text.mid(static_cast<qsizetype>(std::char_traits<char>::length(kAppPrefix))));
    return false;
  }
  return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

}  // namespace norvane::app
