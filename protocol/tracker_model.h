#pragma once
// The tracker models and the rules that differ between them. A model code the
// program does not know is a KV-310 everywhere: shown, given menus, answered
// and sent commands as one.
//
// Thread contract: pure functions.
#include <cstdint>
#include <string>

namespace norvane {

// Model code kept in users.trackertype.
enum TrackerType : int32_t {
  kTrackerKv220Gprs = 0,
  kTrackerKv220Sms = 1,
  kTrackerKv310 = 2,  // and every unknown code
};

inline bool IsKv310(int32_t trackerType) { return trackerType != kTrackerKv220Gprs && trackerType != kTrackerKv220Sms; }

inline constexpr const char* kAckText = "$OK!";
inline constexpr const char* kAckTextKv310 = "$OK!\n";

// The acknowledgement of a stored report: a KV-310 reads lines, a KV-220 does not.
inline const char* AcknowledgementText(int32_t trackerType) { return IsKv310(trackerType) ? kAckTextKv310 : kAckText; }

// A GPRS command as the model reads it: a KV-310 needs the line feed.
inline std::string GprsCommandLine(std::string text, int32_t trackerType) {
  if (IsKv310(trackerType)) text += '\n';
  return text;
}

}  // namespace norvane
