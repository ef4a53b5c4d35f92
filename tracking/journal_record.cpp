/*
 * Turns a report into a framed run of bytes and back. The encoder builds the payload first,
 * because the frame in front of it needs its length and checksum; the decoder goes through the
 * same order and gives up at the first thing that does not fit. Both walk one field table, so
 * adding, dropping or moving an entry changes the format for records already on disk.
 */
#include "tracking/journal_record.h"

#include <array>
#include <cstring>

namespace norvane {
namespace {

// The text fields a journal record carries, in order. Name and phone are the
// registry's, added back at intake: the journal keeps what the log row stores.
constexpr std::array kTextFields = {
    &PositionReport::trackerName, &PositionReport::trackerPhone, &PositionReport::imei,
    &PositionReport::gpsStatus,   &PositionReport::receiveDate,  &PositionReport::receiveTime,
    &PositionReport::gpsDate,     &PositionReport::gpsTime,      &PositionReport::longitude,
    &PositionReport::latitude,    &PositionReport::altitude,     &PositionReport::speed,
    &PositionReport::direction,   &PositionReport::satellites,   &PositionReport::messageStatus,
};

// The table is built once, on the first call, and that initialisation is thread-safe. The
// inversions at start and end are part of the checksum: without them, records already written
// would no longer match.
uint32_t Crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) crc = table[(crc ^ static_cast<uint8_t>(byte)) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

template <typename Number>
void Put(std::string& out, Number value) {
  // A 32-bit 258 goes out as the bytes 2, 1, 0, 0. Shifting instead of copying memory keeps that
  // order on any processor.
  for (size_t i = 0; i < sizeof(Number); ++i) out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFFu));
}

template <typename Number>
bool Take(std::string_view& in, Number& value) {
  if (in.size() < sizeof(Number)) return false;
  uint64_t raw = 0;
  for (size_t i = 0; i < sizeof(Number); ++i) raw |= static_cast<uint64_t>(static_cast<uint8_t>(in[i])) << (8 * i);
  value = static_cast<Number>(raw);
  in.remove_prefix(sizeof(Number));
  return true;
}

// A length longer than what is left fails, with the length itself already taken from the view; the
// decoder then gives up the whole record.
bool TakeText(std::string_view& in, std::string& text) {
  uint32_t length = 0;
  if (!Take(in, length) || in.size() < length) return false;
  text.assign(in.substr(0, length));
  in.remove_prefix(length);
  return true;
}

}  // namespace

void AppendJournalRecord(uint64_t sequence, const PositionReport& report, std::string& out) {
  std::string payload;
  Put(payload, sequence);
  Put(payload, static_cast<int64_t>(report.reportKind));
  Put(payload, report.receiveTimeLong);
  Put(payload, report.gpsTimeLong);
  for (const auto field : kTextFields) {
    const std::string& text = report.*field;
    Put(payload, static_cast<uint32_t>(text.size()));
    payload += text;
  }
  Put(out, static_cast<uint32_t>(payload.size()));
  Put(out, Crc32(payload));
  out += payload;
}

uint64_t JournalRecordBytes(std::string_view bytes) {
  uint32_t length = 0;
  if (bytes.size() < kJournalRecordHeaderBytes || !Take(bytes, length)) return 0;
  return kJournalRecordHeaderBytes + length;
}

std::optional<DecodedJournalRecord> DecodeJournalRecord(std::string_view bytes) {
  std::string_view header = bytes;
  uint32_t length = 0;
  uint32_t crc = 0;
  if (!Take(header, length) || !Take(header, crc)) return std::nullopt;
  // Tested before the checksum, so that a damaged length is never used to cut out or sum bytes.
  if (length > kMaxJournalPayloadBytes || header.size() < length) return std::nullopt;
  std::string_view payload = header.substr(0, length);
  if (Crc32(payload) != crc) return std::nullopt;
  DecodedJournalRecord decoded;
  decoded.bytes = kJournalRecordHeaderBytes + length;
  int64_t kind = 0;
  PositionReport& report = decoded.record.report;
  if (!Take(payload, decoded.record.sequence) || !Take(payload, kind) || !Take(payload, report.receiveTimeLong) ||
      !Take(payload, report.gpsTimeLong))
    return std::nullopt;
  report.reportKind = static_cast<int16_t>(kind);
  for (const auto field : kTextFields) {
    if (!TakeText(payload, report.*field)) return std::nullopt;
  }
  // Bytes left over do not fit this field list, so the record is refused even though its checksum
  // matches.
  if (!payload.empty()) return std::nullopt;
  return decoded;
}

}  // namespace norvane
