#include "skype/files_outcome.h"

namespace norvane {
namespace {

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto normal = [](const std::filesystem::path& p) {
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  };
  return normal(a) == normal(b);
}

}  // namespace

FilesOutcomeSource::FilesOutcomeSource(SmsdFolders folders)
    : folders_(std::move(folders)),
      errorsApart_(!SameFolder(folders_.error, folders_.outbox) && !SameFolder(folders_.error, folders_.sent)),
      sentKept_(!SameFolder(folders_.sent, folders_.outbox)) {}

SmsOutcome FilesOutcomeSource::OutcomeOf(const std::string& writtenId) {
  // The injector prints the outbox file's full path; the gateway keeps its name when it moves it.
  const std::filesystem::path name = std::filesystem::path(writtenId).filename();
  const SmsOutcome leftOutbox = errorsApart_ ? SmsOutcome::kSent : SmsOutcome::kDone;
  std::error_code ec;
  if (errorsApart_ && std::filesystem::exists(folders_.error / name, ec)) return SmsOutcome::kFailed;
  if (sentKept_ && std::filesystem::exists(folders_.sent / name, ec)) return leftOutbox;
  if (std::filesystem::exists(folders_.outbox / name, ec)) return SmsOutcome::kQueued;
  // Gone without a copy: the gateway deletes sent messages when no sent folder is set.
  return leftOutbox;
}

}  // namespace norvane
