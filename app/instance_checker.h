#pragma once
// Only one desktop program per user: the first instance listens on a local
// socket named after the unique name; a second start hands it its command
// line, which brings the first window to the front, and ends.
//
// Thread contract: window thread only (the second start runs before any window).
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace norvane::app {

inline constexpr const char* kInstanceUniqueName = "Norvane App";
inline constexpr int kInstanceConnectTimeoutMs = 2000;

class InstanceChecker : public QObject {
  Q_OBJECT
 public:
  explicit InstanceChecker(const QString& uniqueName, QObject* parent = nullptr);

  // True when a first instance runs and took `commandLine` (it raises its window).
  bool ActivatePreviousInstance(const QStringList& commandLine);
  // Starts listening for later starts; false when that is impossible (the
  // program then runs without single-instance tracking).
  bool TrackFirstInstance();
  const QString& serverName() const { return serverName_; }

 signals:
  // A later start with its command line.
  void activated(const QStringList& commandLine);

 private:
  void ReadRequest(class QLocalSocket* socket);

  QString serverName_;
  QLocalServer server_;
};

}  // namespace norvane::app
