#pragma once
// Calls the script functions of a loaded map page by name.
//
// Calls are asynchronous: runJavaScript queues the script and answers later
// on the window thread; waiting for it in a nested event loop hangs now and
// then, so nothing here waits. A call made while no page is attached fails at
// once, as does one whose function throws or does not exist; every failure
// keeps its text in LastError() and is reported to the failure handler with
// the function name (the caller shows its box and carries on).
//
// Thread contract: window thread only.
#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/script_call.h"

class QWebEnginePage;

namespace norvane::app {

class MapBridge : public QObject {
  Q_OBJECT
 public:
  using FailureHandler = std::function<void(const QString& functionName)>;
  // Answer of a call whose result is needed: the text, or nothing after a failure or the time-out.
  using ResultHandler = std::function<void(std::optional<QString> result)>;

  explicit MapBridge(QObject* parent = nullptr);

  // The page whose document is ready; nullptr detaches (every later call fails).
  void Attach(QWebEnginePage* page);
  bool IsAttached() const { return !page_.isNull(); }

  void SetFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }

  void Call(const QString& functionName, const QStringList& args = {});
  void Call(const ScriptCall& call);
  // All calls in one round trip to the page, in order; each failure is reported.
  void Run(const ScriptCalls& calls);
  // Calls and hands the result text to `done` once: when it arrives, or with
  // nothing after `timeoutMs`.
  void CallForResult(const QString& functionName, const QStringList& args, int timeoutMs, ResultHandler done);

  const QString& LastError() const { return lastError_; }
  // Calls sent to the page whose answer has not come back yet.
  int PendingCalls() const { return pending_; }

 private:
  void Fail(const QString& functionName, const QString& error);
  void Send(const QString& functionName, const QStringList& args, std::function<void(bool ok, const QString&)> done);

  QPointer<QWebEnginePage> page_;
  FailureHandler onFailure_;
  QString lastError_;
  int pending_ = 0;
};

}  // namespace norvane::app
