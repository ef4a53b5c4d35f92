#pragma once
// One record of the intake journal: a report with its sequence number, framed
// so that a record cut short by a crash, or damaged on disk, is recognised
// and never mistaken for a report.
//
//   u32 payload length | u32 CRC-32 of the payload | payload
//   payload: u64 sequence, then each stored field (u32 length + bytes, or i64)
// Numbers are little-endian.
//
// Thread contract: pure functions, safe on any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/position_report.h"

namespace norvane {

struct JournalRecord {
  uint64_t sequence = 0;
  PositionReport report;
};

inline constexpr size_t kJournalRecordHeaderBytes = 8;
// Far above any report (its fields are short texts): a larger length is damage.
inline constexpr uint32_t kMaxJournalPayloadBytes = 1 << 20;

// Appends the framed record to `out`.
void AppendJournalRecord(uint64_t sequence, const PositionReport& report, std::string& out);

struct DecodedJournalRecord {
  JournalRecord record;
  size_t bytes = 0;  // the whole framed record
};

// The record at the start of `bytes`; nothing when they hold no whole, intact record.
std::optional<DecodedJournalRecord> DecodeJournalRecord(std::string_view bytes);
// The length of the record that `bytes` starts with, header included, as its
// header says (unchecked); 0 when the header is not all there.
uint64_t JournalRecordBytes(std::string_view bytes);

}  // namespace norvane
