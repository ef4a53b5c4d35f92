/*
 * Decides whether a setup sheet may close, returning the message of the first check that fails.
 * Each sheet check tests the fields its report mode needs, then the identity fields, and last
 * looks for characters that would break the stored messages. The order of the checks therefore
 * decides which message the user sees when several values are wrong. The two mode functions
 * translate between combo positions and the mode numbers kept in the configuration.
 */
#include "device/sheet_checks.h"

#include <initializer_list>
#include <utility>

#include "platform/number_text.h"

namespace norvane::device {
namespace {

// Blank fields are reported before the port is parsed, so an empty port gets the blank message and
// not the range one. Both limits are allowed: 1024 and 5000 pass, 1023 and 5001 do not.
std::optional<std::string> CheckGprs(const GprsSettings& gprs) {
  if (gprs.port.empty() || gprs.apn.empty() || gprs.server.empty()) return kGprsBlankMessage;
  const int port = ParseLeadingInt(gprs.port);
  if (port < kGprsPortMin || port > kGprsPortMax) return kGprsPortRangeMessage;
  return std::nullopt;
}

// The empty test must come first, since front() on an empty string is undefined.
bool ValidPrefix(const std::string& prefix) { return !prefix.empty() && prefix.front() == '+'; }

// Every value travels as a comma-ended field of a stored message: a comma or
// line break inside one would move every later field to the wrong position.
std::optional<std::string> CheckSeparators(std::initializer_list<std::pair<const char*, const std::string*>> fields) {
  for (const auto& [label, value] : fields) {
    // \x1a is the Ctrl-Z that ends a message text while it is being stored; inside a value it
    // would cut the message off there.
    if (value->find_first_of(",\r\n\x1a") != std::string::npos) {
      return std::string("\"") + label + "\" must not contain commas or line breaks.";
    }
  }
  return std::nullopt;
}

std::optional<std::string> CheckSharedSeparators(const TrackerIdentity& id, const GprsSettings& gprs,
                                                 const std::array<std::string, 3>& sos) {
  return CheckSeparators({{"Tracker name :", &id.trackerName},
                          {"SIM PIN code :", &id.simPin},
                          {"SOS Number1 :", &sos[0]},
                          {"SOS Number2 :", &sos[1]},
                          {"SOS Number3 :", &sos[2]},
                          {"GPRS Port :", &gprs.port},
                          {"GPRS APN :", &gprs.apn},
                          {"GPRS user name :", &gprs.user},
                          {"GPRS user password :", &gprs.password},
                          {"GPRS_dns1 :", &gprs.dns1},
                          {"GPRS_dns2 :", &gprs.dns2},
                          {"GPRS Server IP address or Domain name:", &gprs.server}});
}

}  // namespace

std::optional<std::string> CheckKv220Sheet(const Kv220Configuration& c) {
  // GPRS values are required only for return type 0, but their separators are checked for every
  // type, because they are written in any case.
  if (c.returnType == 0) {
    if (auto failed = CheckGprs(c.gprs)) return failed;
  }
  if (c.identity.phoneNumber.empty()) return kReturnPhoneMessage;
  if (!ValidPrefix(c.identity.prefix)) return kCountryCodeMessage;
  if (c.identity.trackerName.empty()) return kTrackerNameBlankMessage;
  if (auto failed = CheckSharedSeparators(c.identity, c.gprs, c.sosNumbers)) return failed;
  static constexpr const char* kPhoneLabels[] = {"Phone Number1 :", "Phone Number2 :", "Phone Number3 :",
                                                 "Phone Number4 :", "Phone Number5 :", "Phone Number6 :",
                                                 "Phone Number7 :", "Phone Number8 :", "Phone Number9 :",
                                                 "Phone Number10 :"};
  // The labels are indexed in step with phoneNumbers, so a longer list of numbers needs more
  // labels too.
  for (size_t i = 0; i < c.phoneNumbers.size(); ++i) {
    if (auto failed = CheckSeparators({{kPhoneLabels[i], &c.phoneNumbers[i]}})) return failed;
  }
  return CheckSeparators({{"Firmware Version :", &c.identity.firmwareVersion}});
}

std::optional<std::string> CheckKv310Sheet(const Kv310Configuration& c) {
  // Modes 0 and 1 need a number to report to, modes 2, 8 and 9 need a server; any other mode needs
  // neither.
  if (c.reportMode == 0 || c.reportMode == 1) {
    if (c.reportModeNumber.empty()) return kReturnPhoneMessage;
  } else if (c.reportMode == 2 || c.reportMode == 8 || c.reportMode == 9) {
    if (auto failed = CheckGprs(c.gprs)) return failed;
  }
  if (!ValidPrefix(c.identity.prefix)) return kCountryCodeMessage;
  if (c.identity.trackerName.empty()) return kTrackerNameBlankMessage;
  if (c.identity.phoneNumber.empty()) return kPhoneBlankMessage;
  // The sensitivity is kept as text, so its range is tested on the parsed number and its
  // separators on the text itself further down.
  const int sensitivity = ParseLeadingInt(c.sensitivity);
  if (sensitivity < kSensitivityMin || sensitivity > kSensitivityMax) return kSensitivityMessage;
  if (auto failed = CheckSharedSeparators(c.identity, c.gprs, c.sosNumbers)) return failed;
  return CheckSeparators({{"Sensitivity :", &c.sensitivity},
                          {"SMS default return phone number :", &c.smsDefaultNumber},
                          {"Return phone number :", &c.reportModeNumber},
                          {"Parking mode return phone number :", &c.parkingNumber},
                          {"Sleeping mode return phone number :", &c.sleepingNumber}});
}

// An item outside the list, such as the -1 that Kv310ItemOfReportMode gives for an unknown mode,
// becomes mode 0.
int Kv310ReportModeOfItem(int item) {
  if (item < 0 || item >= static_cast<int>(kKv310ReportModes.size())) return 0;
  return kKv310ReportModes[static_cast<size_t>(item)];
}

int Kv310ItemOfReportMode(int mode) {
  for (size_t i = 0; i < kKv310ReportModes.size(); ++i) {
    if (kKv310ReportModes[i] == mode) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace norvane::device
