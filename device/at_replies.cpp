#include "device/at_replies.h"

#include <vector>

#include "protocol/split_fields.h"

namespace norvane::device {
namespace {

std::vector<std::string> Lines(std::string_view reply) {
  std::vector<std::string> lines;
  SplitOptions options;
  options.keepEmpty = true;
  SplitFields(reply, "\n", lines, options);
  return lines;
}

bool FoundAfterStart(std::string_view text, std::string_view what) {
  const size_t at = text.find(what);
  return at != std::string_view::npos && at > 0;
}

}  // namespace

std::string TrimText(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(kSpace) - begin + 1));
}

SimReply SimReplyOf(std::string_view reply) {
  const std::string trimmed = TrimText(reply);
  if (FoundAfterStart(trimmed, "READY")) return SimReply::kReady;
  if (FoundAfterStart(trimmed, "SIM PIN")) return SimReply::kPinRequired;
  return SimReply::kNeither;
}

std::optional<std::string> Kv220ImeiOf(std::string_view reply) {
  std::optional<std::string> imei;
  for (const std::string& line : Lines(reply)) {
    std::string trimmed = TrimText(line);
    if (trimmed.size() > kKv220ImeiMinExclusive) imei = std::move(trimmed);
  }
  return imei;
}

std::optional<std::string> Kv310ImeiOf(std::string_view reply) {
  for (const std::string& line : Lines(reply)) {
    if (line.find_first_of("123456789") == std::string::npos) continue;
    std::string trimmed = TrimText(line);
    if (trimmed.size() >= kKv310ImeiMinChars) return trimmed;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> FirmwareVersionOf(std::string_view reply) {
  const size_t at = reply.find("KV-");
  if (at == std::string_view::npos) return std::nullopt;
  return TrimText(reply.substr(at));
}

}  // namespace norvane::device
