/*
 * Builds the script text for calling page functions by name, either one call with its result or a
 * batch with its failures. Names and arguments go in as compact JSON, which does the quoting, and
 * the functions are looked up on window when the script runs.
 */
#include "app/script_call_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace norvane::app {

QString ScriptCallText(const QString& functionName, const QStringList& args) {
  // A JSON array is valid JavaScript, and so is its first element: the name.
  const QString name = QString::fromUtf8(QJsonDocument(QJsonArray{functionName}).toJson(QJsonDocument::Compact));
  const QString argList = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact));
  // For the name f, %1 becomes ["f"] and %1[0] is the string f. A result of undefined or null is
  // returned as empty text with ok true. Both values are filled in by one arg call, so a "%2"
  // inside the name is not taken for a placeholder.
  return QStringLiteral(
             "(function(){try{var f=window[%1[0]];"
             "if(typeof f!=='function')return {ok:false,v:'no function '+%1[0]};"
             "var r=f.apply(null,%2);return {ok:true,v:(r===undefined||r===null)?'':String(r)};}"
             "catch(e){return {ok:false,v:String(e)};}})()")
      .arg(name, argList);
}

QString ScriptBatchText(const ScriptCalls& calls) {
  QJsonArray list;
  for (const auto& call : calls) {
    // The name goes first and the arguments follow, because the script reads c[0] as the function
    // and c.slice(1) as its arguments.
    QJsonArray entry{QString::fromStdString(call.name)};
    for (const auto& arg : call.args) entry.append(QString::fromStdString(arg));
    list.append(entry);
  }
  const QString json = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
  return QStringLiteral(
             "(function(calls){var failed=[];for(var i=0;i<calls.length;i++){var c=calls[i];"
             "try{var f=window[c[0]];if(typeof f!=='function'){failed.push([c[0],'no function '+c[0]]);continue;}"
             "f.apply(null,c.slice(1));}catch(e){failed.push([c[0],String(e)]);}}return failed;})(%1)")
      .arg(json);
}

}  // namespace norvane::app
