/*
 * Folds the fields a tracker sent into one running 64-bit hash and prints it as fixed-width text.
 * ReportKey feeds the hasher field by field, texts with their length and numbers as eight bytes.
 * The order of those calls is part of the result, so moving a field changes the stored keys.
 */
#include "store/report_key.h"

#include <cstdint>
#include <string_view>

namespace norvane {
namespace {

constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ULL;
constexpr uint64_t kFnvPrime = 1099511628211ULL;
constexpr std::string_view kNoGpsDate = "0000/00/00";

class Fnv1a64 {
 public:
  // Each field goes in after its length, so that ("ab", "c") and ("a", "bc") differ.
  void AddField(std::string_view bytes) {
    AddNumber(bytes.size());
    AddBytes(bytes);
  }
  // Shifting takes the lowest byte first on any machine, whatever its byte order: 258 goes in as
  // 2, 1 and six zeros.
  void AddNumber(uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) AddByte(static_cast<unsigned char>(value >> shift));
  }
  uint64_t value() const { return hash_; }

 private:
  void AddBytes(std::string_view bytes) {
    for (char byte : bytes) AddByte(static_cast<unsigned char>(byte));
  }
  void AddByte(unsigned char byte) {
    // The xor comes before the multiply, which is what makes this FNV-1a; the unsigned product
    // wraps modulo 2^64 by definition.
    hash_ ^= byte;
    hash_ *= kFnvPrime;
  }

  uint64_t hash_ = kFnvOffsetBasis;
};

std::string Hex(uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  // Fills from the right, four bits a turn, so small values keep their leading zeros.
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

}  // namespace

std::optional<std::string> ReportKey(const PositionReport& report) {
  if (report.gpsDate.empty() || report.gpsDate == kNoGpsDate) return std::nullopt;
  Fnv1a64 hash;
  hash.AddField(report.imei);
  hash.AddNumber(static_cast<uint64_t>(report.reportKind));
  hash.AddNumber(static_cast<uint64_t>(report.gpsTimeLong));
  for (const std::string* field : {&report.gpsStatus, &report.gpsDate, &report.gpsTime, &report.latitude,
                                   &report.longitude, &report.altitude, &report.speed, &report.direction,
                                   &report.satellites, &report.messageStatus}) {
    hash.AddField(*field);
  }
  return Hex(hash.value());
}

}  // namespace norvane
