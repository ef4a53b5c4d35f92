/*
 * Turns a tracker's type, icon index and list position into the texts and image names shown for
 * it. The lookups read constant tables and keep no state, so the pointers they return stay valid
 * for the whole run. Input out of range has an answer too: another type reads as KV-310, and a
 * late position takes the last style.
 */
#include "store/tracker_record.h"

#include <algorithm>
#include <array>

namespace norvane {
namespace {

// Trackers store an index into this list, so its order must stay: a stored 3 means ferry.png.
constexpr std::array<const char*, 10> kIconFiles = {
    "bus.png",    "cabs.png",   "cycling.png", "ferry.png", "helicopter.png", "horsebackriding.png",
    "plane.png",  "police.png", "woman.png",   "wheel_chair_accessible.png"};

struct TrackStyle {
  const char* colour;
  const char* dotImage;
};
// Positions past the last entry keep the last style.
constexpr std::array<TrackStyle, 5> kTrackStyles = {{{"#FF0000", "Dot1.png"},
                                                     {"#00FF00", "Dot2.png"},
                                                     {"#0000FF", "Dot3.png"},
                                                     {"#00FFFF", "Dot4.png"},
                                                     {"#FF00FF", "Dot5.png"}}};

// Position 2 gives the third style; position 7 is cut to 4, the last.
const TrackStyle& StyleAt(size_t position) { return kTrackStyles[std::min(position, kTrackStyles.size() - 1)]; }

}  // namespace

const char* TrackerTypeSuffix(int32_t trackerType) {
  switch (trackerType) {
    case kTrackerKv220Gprs: return "(KV-220-GPRS)";
    case kTrackerKv220Sms: return "(KV-220-SMS)";
    default: return "(KV-310)";
  }
}

const char* TrackerModelName(int32_t trackerType) {
  switch (trackerType) {
    case kTrackerKv220Gprs: return "VenTrix KV-220-GPRS";
    case kTrackerKv220Sms: return "VenTrix KV-220-SMS";
    default: return "VenTrix KV-310";
  }
}

const char* IconFile(int32_t icon) {
  if (icon < 0 || static_cast<size_t>(icon) >= kIconFiles.size()) return "";
  return kIconFiles[static_cast<size_t>(icon)];
}

const char* TrackColour(size_t position) { return StyleAt(position).colour; }
const char* TrackDotImage(size_t position) { return StyleAt(position).dotImage; }

}  // namespace norvane
