/*
 * Packs position reports into size-limited lowercase hex strings and unpacks them, with the
 * journal's record format as the binary form between; no record spans two payloads, so each
 * decodes alone.
 */
#include "tracking/report_payload.h"

#include <utility>

#include "tracking/journal_record.h"

namespace norvane {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::vector<std::string> EncodeReportPayloads(const std::vector<PositionReport>& reports) {
  std::vector<std::string> payloads;
  std::string payload;
  std::string record;
  for (const PositionReport& report : reports) {
    record.clear();
    // The sequence is a fixed 0, since decoding keeps only the report.
    AppendJournalRecord(0, report, record);
    if (record.size() * 2 > kMaxReportPayloadBytes) continue;
    // The record alone fits, so exceeding the limit here means `payload` is not empty, and no
    // empty string is pushed.
    if (payload.size() + record.size() * 2 > kMaxReportPayloadBytes) payloads.push_back(std::exchange(payload, {}));
    for (unsigned char byte : record) {
      payload += kHexDigits[byte >> 4];
      payload += kHexDigits[byte & 0xf];
    }
  }
  if (!payload.empty()) payloads.push_back(std::move(payload));
  return payloads;
}

std::vector<PositionReport> DecodeReportPayload(std::string_view payload) {
  std::string bytes;
  bytes.reserve(payload.size() / 2);
  // An odd last digit is ignored.
  for (size_t i = 0; i + 1 < payload.size(); i += 2) {
    const int high = HexValue(payload[i]);
    const int low = HexValue(payload[i + 1]);
    // Uppercase digits also end the reading; whole records before that point still decode.
    if (high < 0 || low < 0) break;
    bytes += static_cast<char>(high << 4 | low);
  }
  std::vector<PositionReport> reports;
  std::string_view rest = bytes;
  while (std::optional<DecodedJournalRecord> decoded = DecodeJournalRecord(rest)) {
    reports.push_back(std::move(decoded->record.report));
    rest.remove_prefix(decoded->bytes);
  }
  return reports;
}

}  // namespace norvane
