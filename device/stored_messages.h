#pragma once
// The tracker's configuration as four stored, unsent messages "+1" to "+4":
// finding them in the reply to at^smgl="STO UNSENT", taking their fields, and
// formatting new ones.
//
// Each message text is a list of fields, each followed by one comma. Field i
// is always taken from position i; a count of fields means fields ended by a
// comma, so the line end after the last comma is never counted as a field.
//
// Thread contract: pure functions, any thread.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_configuration.h"

namespace norvane::device {

inline constexpr int kKv220Message1MinFields = 14;
inline constexpr int kKv220Message2MinFields = 10;
inline constexpr int kKv310Message1MinFields = 14;
inline constexpr int kKv310Message2MinFields = 7;
inline constexpr int kMessage3MinFields = 6;
inline constexpr int kMessage4MinFields = 1;

inline constexpr const char* kKv220PlaceholderPin = "8264";
inline constexpr const char* kKv220PlaceholderFirmware = "0001";

// `^SMGL: n,"STO UNSENT","+n",,` for n = 1 to 4.
std::string StoredMessageHeader(int number);

// The four message texts: message n starts two characters (the line end)
// after header n and runs to header n + 1, message 4 to the end of the reply
// (in a garbled listing, to whichever header comes next).
// Nothing when any header is missing.
std::optional<std::array<std::string, 4>> FindStoredMessages(std::string_view reply);

// The comma-ended fields of a message text.
std::vector<std::string> MessageFields(std::string_view text);

// Whether a message holds nothing but blanks and line ends.
bool IsEmptyMessage(std::string_view text);

// How far parsing got.
enum class ParseResult {
  kComplete,   // every message taken or passed over as empty
  kShort,      // a message had too few fields; the ones before it were taken
};

// Takes the KV-220 messages in order +1 to +4; stops at a short one.
// Field 13 of message +1 (the SIM PIN) is taken only when `pinEntered` is false.
ParseResult ParseKv220Messages(const std::array<std::string, 4>& messages, bool pinEntered,
                               Kv220Configuration& config);
// Takes every KV-310 message that is long enough and passes over the others;
// `progressStep` runs after each message.
ParseResult ParseKv310Messages(const std::array<std::string, 4>& messages, Kv310Configuration& config,
                               const std::function<void()>& progressStep = {});

// Message texts to write, without the Ctrl-Z and line ends that follow them.
std::array<std::string, 4> FormatKv220Messages(const Kv220Configuration& config, const std::string& timeZoneText);
std::array<std::string, 4> FormatKv310Messages(const Kv310Configuration& config, const std::string& timeZoneText);

}  // namespace norvane::device
