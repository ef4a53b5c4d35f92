/*
 * Keeps a sound's name and kind, and checks them only when it is played. Each failure is stored
 * for LastError, and a new source or a successful Play resets it.
 */
#include "app/sound_player.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QUrl>

namespace norvane::app {

bool SoundPlayer::Fail(Error error) {
  lastError_ = error;
  return false;
}

// Only stores the values; a bad name shows up in Play.
bool SoundPlayer::SetSource(const QString& name, SourceKind kind) {
  name_ = name;
  kind_ = kind;
  lastError_ = kNoError;
  return true;
}

bool SoundPlayer::Play() {
  if (kind_ == SourceKind::kNone) return Fail(kNoSource);
  if (name_.isEmpty()) return Fail(kEmptyName);
  if (QMediaDevices::audioOutputs().isEmpty()) return Fail(kNoOutputDevice);
  const QFileInfo file(name_);
  if (!file.isFile() || !file.isReadable()) return Fail(kind_ == SourceKind::kFile ? kFileCannotOpen : kResourceNotFound);
  if (kind_ == SourceKind::kResource) effect_.stop();
  // A resource path such as ":/a.wav" becomes "qrc:/a.wav", the URL form Qt expects.
  effect_.setSource(kind_ == SourceKind::kResource ? QUrl(QStringLiteral("qrc") + name_) : QUrl::fromLocalFile(name_));
  effect_.play();
  if (effect_.status() == QSoundEffect::Error) return Fail(kPlayFailed);
  lastError_ = kNoError;
  return true;
}

void SoundPlayer::Stop() { effect_.stop(); }

}  // namespace norvane::app
