#pragma once
// Where the desktop layer shows message boxes. The window uses
// MessageBoxNotices; tests record the texts instead of opening boxes.
//
// Thread contract: window thread only.
#include <QString>

namespace norvane::app {

class UserNotices {
 public:
  virtual ~UserNotices() = default;
  // An information box with only an OK button; never blocks the caller.
  virtual void ShowMessage(const QString& text, const QString& caption) = 0;
  // A question with Yes and No buttons; true for Yes.
  virtual bool AskYesNo(const QString& text, const QString& caption) = 0;
};

}  // namespace norvane::app
