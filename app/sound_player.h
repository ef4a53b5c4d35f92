#pragma once
// Plays the alarm sound without waiting for it to end.
//
// Thread contract: window thread only.
#include <QSoundEffect>
#include <QString>

namespace norvane::app {

class SoundPlayer {
 public:
  enum class SourceKind { kFile = 0, kResource = 1, kNone = 2 };
  enum Error {
    kNoError = 0,
    kFileCannotOpen = 1,
    kResourceNotFound = 2,
    kNoSource = 3,
    kEmptyName = 4,
    kPlayFailed = 5,
    kNoOutputDevice = 8,
  };

  // A file path, or a Qt resource path (":/...") for kResource.
  bool SetSource(const QString& name, SourceKind kind);
  bool Play();
  void Stop();
  int LastError() const { return lastError_; }

 private:
  bool Fail(Error error);

  QString name_;
  SourceKind kind_ = SourceKind::kNone;
  QSoundEffect effect_;
  int lastError_ = kNoError;
};

}  // namespace norvane::app
