/*
 * Reads a firmware file once, in chunks, and counts and hashes the same bytes, so size and digest
 * describe the same content. Any failure to open or read yields no facts, only the reason in the
 * error text. The finished facts are then worded as the question put to the operator.
 */
#include "device/transfer/firmware_file_facts.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/system_error_text.h"

namespace norvane::transfer {
namespace {

constexpr size_t kReadChunkBytes = 64 * 1024;

std::string Hex(const unsigned char* bytes, unsigned length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// 262144 -> "262,144"
std::string Grouped(uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so a comma put in does not shift the places still to come: "1234567"
  // gets one at 4, then at 1. Three digits or fewer start at 0 or below and stay as they are.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

}  // namespace

std::optional<FirmwareFileFacts> ReadFirmwareFileFacts(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file.string() + ": " + SystemErrorText(errno);
    return std::nullopt;
  }
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    error = "cannot compute SHA-256";
    return std::nullopt;
  }
  FirmwareFileFacts facts;
  facts.name = file.filename().string();
  std::array<char, kReadChunkBytes> chunk{};
  while (in) {
    in.read(chunk.data(), chunk.size());
    const std::streamsize got = in.gcount();
    // The last chunk is usually short: that read sets the fail state but its bytes still count, so
    // the stream is tested only after they are hashed.
    if (got <= 0) break;
    EVP_DigestUpdate(digest.get(), chunk.data(), static_cast<size_t>(got));
    facts.size += static_cast<uint64_t>(got);
  }
  // Reaching the end also sets the fail state, so only bad() tells a read error from a normal
  // finish.
  if (in.bad()) {
    error = "cannot read " + file.string() + ": " + SystemErrorText(errno);
    return std::nullopt;
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> hash{};
  unsigned length = 0;
  EVP_DigestFinal_ex(digest.get(), hash.data(), &length);
  facts.sha256 = Hex(hash.data(), length);
  return facts;
}

std::string FirmwareConfirmationText(const FirmwareFileFacts& facts, const std::string& portDescription) {
  return "Send " + facts.name + " (" + Grouped(facts.size) + " bytes, SHA-256 " + facts.sha256 + ") to the tracker on " +
         portDescription + "?";
}

}  // namespace norvane::transfer
