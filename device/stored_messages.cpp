/*
 * Translates between a tracker's configuration and the four comma-separated texts it is stored as.
 * On reading, FindStoredMessages cuts the listing into four texts, MessageFields splits each one,
 * and the parse functions copy fields by position. On writing, the format functions join the
 * values in that same order, so a position changed on one side must be changed on the other. For
 * the KV-310, ApplyKv310Defaults and PrepareKv310Sheet fill in what the reading did not supply.
 */
#include "device/stored_messages.h"

#include <algorithm>

#include "platform/number_text.h"
#include "protocol/split_fields.h"

namespace norvane::device {
namespace {

constexpr size_t kLineEndChars = 2;

// Does no bounds check; callers compare the field count with the message's minimum first.
int Int(const std::vector<std::string>& fields, size_t i) { return ParseLeadingInt(fields[i]); }

std::string Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

// "a,b,c," from the values, each followed by a comma.
std::string Join(const std::vector<std::string>& values) {
  // An empty value still gets its comma, so "a", "" and "b" become "a,,b," and later fields keep
  // their positions.
  std::string text;
  for (const std::string& value : values) text += value + ",";
  return text;
}

std::string Num(int value) { return std::to_string(value); }

// Needs six fields, which kMessage3MinFields ensures. The server is not among them; it travels
// alone in message +4.
void TakeGprs(const std::vector<std::string>& fields, GprsSettings& gprs) {
  gprs.port = fields[0];
  gprs.apn = fields[1];
  gprs.user = fields[2];
  gprs.password = fields[3];
  gprs.dns1 = fields[4];
  gprs.dns2 = fields[5];
}

std::string FormatGprs(const GprsSettings& gprs) {
  return Join({gprs.port, gprs.apn, gprs.user, gprs.password, gprs.dns1, gprs.dns2});
}

}  // namespace

// The index and the "+n" number must agree, so a message "+2" listed at another index is not
// found.
std::string StoredMessageHeader(int number) {
  const std::string n = std::to_string(number);
  return "^SMGL: " + n + ",\"STO UNSENT\",\"+" + n + "\",,";
}

std::optional<std::array<std::string, 4>> FindStoredMessages(std::string_view reply) {
  std::array<size_t, 4> starts{};
  std::array<size_t, 4> ends{};
  for (int n = 1; n <= 4; ++n) {
    const std::string header = StoredMessageHeader(n);
    const size_t at = reply.find(header);
    if (at == std::string_view::npos) return std::nullopt;
    starts[n - 1] = at;
    ends[n - 1] = at + header.size();
  }
  std::array<std::string, 4> messages;
  for (size_t i = 0; i < 4; ++i) {
    // The clamp matters when the reply stops right after a header: substr throws when its start
    // lies beyond the end.
    const size_t begin = std::min(ends[i] + kLineEndChars, reply.size());
    // In a well-formed listing this is header i + 2 (or the end); in a garbled
    // one a message still never runs on into another message.
    size_t end = reply.size();
    // Picks the nearest header at or after the text's start. A header is 28 characters long, so
    // with header 1 at 0 and header 2 at 90 the first text runs from 30 up to 90.
    for (size_t start : starts) {
      if (start >= begin && start < end) end = start;
    }
    messages[i] = std::string(reply.substr(begin, end - begin));
  }
  return messages;
}

std::vector<std::string> MessageFields(std::string_view text) {
  std::vector<std::string> fields;
  SplitOptions options;
  // Without this, empty values would vanish and shift every later field to the left.
  options.keepEmpty = true;
  SplitFields(text, ",", fields, options);
  // "a,b,\r\n" splits into "a", "b" and the line end, and two fields remain. A last value without
  // its comma is dropped in the same way.
  if (!fields.empty()) fields.pop_back();  // what follows the last comma ends no field
  return fields;
}

bool IsEmptyMessage(std::string_view text) { return Trimmed(text).empty(); }

// A short message ends the parsing at once, but values already taken from earlier messages stay in
// `config`. Fields 2, 11 and 12 of message +1 are not read; FormatKv220Messages writes fixed texts
// there.
ParseResult ParseKv220Messages(const std::array<std::string, 4>& messages, bool pinEntered,
                               Kv220Configuration& config) {
  for (int n = 1; n <= 4; ++n) {
    const std::string& text = messages[static_cast<size_t>(n - 1)];
    if (IsEmptyMessage(text)) continue;
    const std::vector<std::string> f = MessageFields(text);
    const size_t count = f.size();
    if (n == 1) {
      if (count < kKv220Message1MinFields) return ParseResult::kShort;
      config.returnType = Int(f, 0);
      config.answerMode = Int(f, 1);
      config.maxFixTime = Int(f, 3);
      config.checkPhoneList = Int(f, 4);
      config.smsProtocol = Int(f, 5);
      config.sosNumbers = {f[6], f[7], f[8]};
      config.identity.trackerName = f[9];
      config.timeZoneOn = Int(f, 10) != 0 ? 1 : 0;
      if (!pinEntered) config.identity.simPin = f[13];
      // The minimum is 14 fields, 0 to 13, so the firmware version at 14 is optional and keeps its
      // old value when absent.
      if (count > 14) config.identity.firmwareVersion = f[14];
    } else if (n == 2) {
      if (count < kKv220Message2MinFields) return ParseResult::kShort;
      for (size_t i = 0; i < config.phoneNumbers.size(); ++i) config.phoneNumbers[i] = f[i];
    } else if (n == 3) {
      if (count < kMessage3MinFields) return ParseResult::kShort;
      TakeGprs(f, config.gprs);
    } else if (count >= kMessage4MinFields) {
      config.gprs.server = f[0];
    }
  }
  return ParseResult::kComplete;
}

// Each message stands alone: a short one sets the result to kShort, yet the following ones are
// still taken. A blank message leaves its values untouched and does not count as short.
ParseResult ParseKv310Messages(const std::array<std::string, 4>& messages, Kv310Configuration& config,
                               const std::function<void()>& progressStep) {
  static constexpr size_t kMinFields[] = {kKv310Message1MinFields, kKv310Message2MinFields, kMessage3MinFields,
                                          kMessage4MinFields};
  ParseResult result = ParseResult::kComplete;
  for (size_t i = 0; i < 4; ++i) {
    const std::string text = Trimmed(messages[i]);
    const std::vector<std::string> f = MessageFields(text);
    if (text.empty() || f.size() < kMinFields[i]) {
      if (!text.empty()) result = ParseResult::kShort;
    } else if (i == 0) {
      // WriteKv310 relies on this flag to decide whether defaults are needed, so it is set only
      // when the message had enough fields.
      config.firstMessageRead = true;
      config.smsDefaultReturnOn = Int(f, 0);
      config.maxFixTime = Int(f, 1);
      config.parkingActivationSeconds = Int(f, 2);
      config.parkingIntervalSeconds = Int(f, 3);
      config.parkingReports = Int(f, 4);
      config.sleepRegularHours = Int(f, 5);
      config.sleepAlarmSeconds = Int(f, 6);
      config.sleepReports = Int(f, 7);
      config.identity.trackerName = f[8];
      // Only on or off is kept, because the offset itself is worked out again for writing.
      config.timeZoneOn = Int(f, 9) != 0 ? 1 : 0;
      config.reportMode = Int(f, 10);
      config.reportInterval = Int(f, 11);
      config.reportFormat = Int(f, 12);
      config.reportCount = Int(f, 13);
      // With exactly 14 fields there is no sensitivity, and the one already in `config` stays.
      if (f.size() > 14) config.sensitivity = f[14];
    } else if (i == 1) {
      config.sosNumbers = {f[0], f[1], f[2]};
      config.smsDefaultNumber = f[3];
      config.reportModeNumber = f[4];
      config.parkingNumber = f[5];
      config.sleepingNumber = f[6];
    } else if (i == 2) {
      TakeGprs(f, config.gprs);
    } else {
      config.gprs.server = f[0];
    }
    if (progressStep) progressStep();
  }
  return result;
}

std::array<std::string, 4> FormatKv220Messages(const Kv220Configuration& c, const std::string& timeZoneText) {
  // A placeholder fills an empty PIN, so field 13 is never written blank. The conditional yields a
  // temporary string, which the reference keeps alive to the end of the function.
  const std::string& pin = c.identity.simPin.empty() ? std::string(kKv220PlaceholderPin) : c.identity.simPin;
  const std::string firmware =
      c.identity.firmwareVersion.empty() ? std::string(kKv220PlaceholderFirmware) : c.identity.firmwareVersion;
  std::vector<std::string> phones(c.phoneNumbers.begin(), c.phoneNumbers.end());
  return {
      Join({Num(c.returnType), Num(c.answerMode), "0", Num(c.maxFixTime), Num(c.checkPhoneList), Num(c.smsProtocol),
            c.sosNumbers[0], c.sosNumbers[1], c.sosNumbers[2], c.identity.trackerName, timeZoneText, "30", "", pin,
            firmware}),
      Join(phones),
      FormatGprs(c.gprs),
      Join({c.gprs.server}),
  };
}

// Writes 15 fields, 0 to 14, in message +1 and seven in message +2, in the order
// ParseKv310Messages reads them.
std::array<std::string, 4> FormatKv310Messages(const Kv310Configuration& c, const std::string& timeZoneText) {
  return {
      Join({Num(c.smsDefaultReturnOn), Num(c.maxFixTime), Num(c.parkingActivationSeconds),
            Num(c.parkingIntervalSeconds), Num(c.parkingReports), Num(c.sleepRegularHours), Num(c.sleepAlarmSeconds),
            Num(c.sleepReports), c.identity.trackerName, timeZoneText, Num(c.reportMode), Num(c.reportInterval),
            Num(c.reportFormat), Num(c.reportCount), c.sensitivity}),
      Join({c.sosNumbers[0], c.sosNumbers[1], c.sosNumbers[2], c.smsDefaultNumber, c.reportModeNumber,
            c.parkingNumber, c.sleepingNumber}),
      FormatGprs(c.gprs),
      Join({c.gprs.server}),
  };
}

// A fix time of 0 is taken as "nothing read", which also turns the time zone on. The report
// interval is only ever raised to the minimum, never lowered.
void PrepareKv310Sheet(Kv310Configuration& config) {
  if (config.maxFixTime == 0) {
    config.maxFixTime = kKv310UnreadFixTime;
    config.timeZoneOn = 1;
  }
  config.reportInterval = std::max(config.reportInterval, kKv310MinShownReportInterval);
}

// Leaves the name, numbers, GPRS values and fix time alone; a fix time of 0 is handled afterwards
// by PrepareKv310Sheet.
void ApplyKv310Defaults(Kv310Configuration& config) {
  config.parkingActivationSeconds = 30;
  config.parkingIntervalSeconds = 30;
  config.parkingReports = 0;
  config.sleepRegularHours = 12;
  config.sleepAlarmSeconds = 30;
  config.sleepReports = 0;
  config.sensitivity = "10";
}

}  // namespace norvane::device
