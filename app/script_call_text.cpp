#include "app/script_call_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace norvane::app {

QString ScriptCallText(const QString& functionName, const QStringList& args) {
  // A JSON array is valid JavaScript, and so is its first element: the name.
  const QString name = QString::fromUtf8(QJsonDocument(QJsonArray{functionName}).toJson(QJsonDocument::Compact));
  const QString argList = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact));
  return QStringLiteral(
             "(function(){try{var f=window[%1[0]];"
             "if(typeof f!=='function')return {ok:false,v:'no function '+%1[0]};"
             "var r=f.apply(null,%2);return {ok:true,v:(r===undefined||r===null)?'':String(r)};}"
             "catch(e){return {ok:false,v:String(e)};}})()")
      .arg(name, argList);
}

}  // namespace norvane::app
