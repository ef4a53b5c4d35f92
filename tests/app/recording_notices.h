#pragma once
// UserNotices that record what the program would show, and answer questions
// with preset answers: `answers` in turn while it lasts, then `answerYes`.
#include <QList>
#include <QString>
#include <QStringList>

#include "app/user_notices.h"

namespace norvane::test {

class RecordingNotices : public app::UserNotices {
 public:
  void ShowMessage(const QString& text, const QString& caption) override {
    messages << text;
    captions << caption;
  }
  bool AskYesNo(const QString& text, const QString&) override {
    questions << text;
    return answers.isEmpty() ? answerYes : answers.takeFirst();
  }

  QStringList messages;
  QStringList captions;
  QStringList questions;
  bool answerYes = true;
  QList<bool> answers;
};

}  // namespace norvane::test
