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

// CRC-32 (the polynomial and bit order of zlib and Ethernet), eight bytes a
// step: a byte a step was a tenth of the journal writer's own work.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

CrcTables MakeCrcTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (size_t k = 1; k < t.size(); ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  return t;
}

uint32_t Crc32(std::string_view bytes) {
  static const CrcTables t = MakeCrcTables();
  uint32_t crc = 0xFFFFFFFFu;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t left = bytes.size();
  for (; left >= 8; left -= 8, p += 8) {
    const uint32_t low = crc ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^ t[3][p[4]] ^
          t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; left > 0; --left, ++p) crc = t[0][(crc ^ *p) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// `value` little-endian into to[0, sizeof value).
template <typename Number>
void WriteLittleEndian(Number value, char* to) {
  for (size_t i = 0; i < sizeof(Number); ++i) to[i] = static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFFu);
}

template <typename Number>
void Put(std::string& out, Number value) {
  char bytes[sizeof(Number)];
  WriteLittleEndian(value, bytes);
  out.append(bytes, sizeof bytes);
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
  // The payload goes straight behind its header, which is filled in after it.
  const size_t header = out.size();
  out.append(kJournalRecordHeaderBytes, '\0');
  const size_t payload = out.size();
  Put(out, sequence);
  Put(out, static_cast<int64_t>(report.reportKind));
  Put(out, report.receiveTimeLong);
  Put(out, report.gpsTimeLong);
  for (const auto field : kTextFields) {
    const std::string& text = report.*field;
    Put(out, static_cast<uint32_t>(text.size()));
    out += text;
  }
  const size_t length = out.size() - payload;
  WriteLittleEndian(static_cast<uint32_t>(length), out.data() + header);
  WriteLittleEndian(Crc32(std::string_view(out).substr(payload, length)), out.data() + header + 4);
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
