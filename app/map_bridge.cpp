/*
 * Runs page functions by name and sorts the answers into success or failure. Send carries the
 * single calls, whether or not their result is wanted; Run sends a batch and reads a different
 * form of answer. Both raise pending_ before the script goes out and lower it when the answer
 * comes, and both hand failures to Fail.
 */
#include "app/map_bridge.h"

#include <memory>

#include <QTimer>
#include <QVariantMap>
#include <QWebEnginePage>

#include "app/script_call_text.h"

namespace norvane::app {
namespace {

const char* const kErrorPrefix = "JSCall Error:\n";

QStringList ToQt(const std::vector<std::string>& args) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(args.size()));
  for (const auto& arg : args) list << QString::fromStdString(arg);
  return list;
}

}  // namespace

MapBridge::MapBridge(QObject* parent) : QObject(parent) {}

void MapBridge::Attach(QWebEnginePage* page) { page_ = page; }

// The text is stored before the handler runs, so the handler can already read it through
// LastError().
void MapBridge::Fail(const QString& functionName, const QString& error) {
  lastError_ = QString::fromLatin1(kErrorPrefix) + error;
  if (onFailure_) onFailure_(functionName);
}

void MapBridge::Send(const QString& functionName, const QStringList& args,
                     std::function<void(bool ok, const QString&)> done) {
  // The pointer also turns null when the page is deleted without a detach. `done` then runs before
  // Send returns.
  if (page_.isNull()) {
    Fail(functionName, QStringLiteral("NULL pointer"));
    done(false, {});
    return;
  }
  ++pending_;
  // The answer may arrive after the bridge is gone; then nothing is touched and `done` is not
  // called.
  QPointer<MapBridge> self(this);
  page_->runJavaScript(ScriptCallText(functionName, args), [self, functionName, done](const QVariant& answer) {
    if (self.isNull()) return;
    --self->pending_;
    const QVariantMap reply = answer.toMap();
    if (!reply.value(QStringLiteral("ok")).toBool()) {
      // No answer at all means the page went away before the script ran.
      const QString error = reply.isEmpty() ? QStringLiteral("the page did not answer") : reply.value("v").toString();
      self->Fail(functionName, error);
      done(false, {});
      return;
    }
    self->lastError_.clear();
    done(true, reply.value(QStringLiteral("v")).toString());
  });
}

void MapBridge::Call(const QString& functionName, const QStringList& args) {
  Send(functionName, args, [](bool, const QString&) {});
}

void MapBridge::Call(const ScriptCall& call) { Call(QString::fromStdString(call.name), ToQt(call.args)); }

void MapBridge::Run(const ScriptCalls& calls) {
  if (calls.empty()) return;
  if (page_.isNull()) {
    for (const auto& call : calls) Fail(QString::fromStdString(call.name), QStringLiteral("NULL pointer"));
    return;
  }
  ++pending_;
  QPointer<MapBridge> self(this);
  page_->runJavaScript(ScriptBatchText(calls), [self](const QVariant& answer) {
    if (self.isNull()) return;
    --self->pending_;
    // The list holds the failed calls as pairs of name and error: two failures out of five calls
    // run the handler twice, and LastError() keeps the second.
    const QVariantList failed = answer.toList();
    for (const QVariant& failure : failed) {
      const QVariantList pair = failure.toList();
      self->Fail(pair.value(0).toString(), pair.value(1).toString());
    }
    if (failed.isEmpty()) self->lastError_.clear();
  });
}

void MapBridge::CallForResult(const QString& functionName, const QStringList& args, int timeoutMs,
                              ResultHandler done) {
  // Whichever comes first, the answer or the time-out, answers; the other is ignored.
  auto answered = std::make_shared<bool>(false);
  auto finish = [answered, done](std::optional<QString> result) {
    if (*answered) return;
    *answered = true;
    done(std::move(result));
  };
  // With the bridge as context, the timer dies with it. After a time-out the call still counts as
  // pending and a late failure still reaches Fail; only `done` is held back.
  QTimer::singleShot(timeoutMs, this, [finish] { finish(std::nullopt); });
  Send(functionName, args, [finish](bool ok, const QString& value) {
    finish(ok ? std::optional<QString>(value) : std::nullopt);
  });
}

}  // namespace norvane::app
