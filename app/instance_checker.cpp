#include "app/instance_checker.h"

#include <unistd.h>

#include <QDataStream>
#include <QLocalSocket>

namespace norvane::app {

InstanceChecker::InstanceChecker(const QString& uniqueName, QObject* parent)
    : QObject(parent),
      // Per user, as the original's mapping was per session.
      serverName_(QStringLiteral("CInstanceChecker_MMF_%1-%2").arg(uniqueName).arg(getuid())) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
    }
  });
}

bool InstanceChecker::ActivatePreviousInstance(const QStringList& commandLine) {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(kInstanceConnectTimeoutMs)) return false;
  QByteArray message;
  QDataStream out(&message, QIODevice::WriteOnly);
  out << commandLine;
  QByteArray framed;
  QDataStream frame(&framed, QIODevice::WriteOnly);
  frame << message;
  socket.write(framed);
  socket.waitForBytesWritten(kInstanceConnectTimeoutMs);
  socket.disconnectFromServer();
  return true;
}

bool InstanceChecker::TrackFirstInstance() {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (server_.listen(serverName_)) return true;
  if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
  // A socket file is there: either a live first instance (caller checks
  // first) or one left by a crash, which is removed.
  QLocalServer::removeServer(serverName_);
  return server_.listen(serverName_);
}

void InstanceChecker::ReadRequest(QLocalSocket* socket) {
  // One length-prefixed block per start: wait until all of it is here.
  QDataStream in(socket);
  in.startTransaction();
  QByteArray message;
  in >> message;
  if (!in.commitTransaction()) return;
  QStringList commandLine;
  QDataStream body(message);
  body >> commandLine;
  emit activated(commandLine);
}

}  // namespace norvane::app
