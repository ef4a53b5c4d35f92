#pragma once
// The JavaScript text that calls one page function safely.
//
// The function name and every argument are passed as JSON string literals,
// so a tracker named  O'Brien "</script>  reaches the function as that text
// and is never run as script. The call is wrapped so that a thrown error can
// be told from a function that returns nothing: the script's value is an
// object {ok: bool, v: result or error text}.
#include <QString>
#include <QStringList>

#include "app/script_call.h"

namespace norvane::app {

QString ScriptCallText(const QString& functionName, const QStringList& args);

// Several calls in one script, run in order; each call that fails does not
// stop the next. The script's value is the list of failures, each
// [function name, error text].
QString ScriptBatchText(const ScriptCalls& calls);

}  // namespace norvane::app
