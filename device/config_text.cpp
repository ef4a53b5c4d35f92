#include "device/config_text.h"

#include <charconv>
#include <functional>
#include <vector>

#include "device/at_replies.h"

namespace norvane::device {
namespace {

// One key of the text: where it lives in the configuration record C.
template <typename C>
struct Key {
  const char* section;
  std::string name;
  std::function<std::string*(C&)> text;  // set for text values
  std::function<int*(C&)> number;        // set for whole numbers
};

template <typename C>
Key<C> Text(const char* section, std::string name, std::function<std::string*(C&)> field) {
  return {section, std::move(name), std::move(field), nullptr};
}

template <typename C>
Key<C> Number(const char* section, std::string name, std::function<int*(C&)> field) {
  return {section, std::move(name), nullptr, std::move(field)};
}

template <typename C>
void AddIdentityAndGprs(std::vector<Key<C>>& keys, bool tracker) {
  if (tracker) {
    keys.push_back(Text<C>("tracker", "imei", [](C& c) { return &c.identity.imei; }));
    keys.push_back(Text<C>("tracker", "name", [](C& c) { return &c.identity.trackerName; }));
    keys.push_back(Text<C>("tracker", "phone", [](C& c) { return &c.identity.phoneNumber; }));
    keys.push_back(Text<C>("tracker", "prefix", [](C& c) { return &c.identity.prefix; }));
    keys.push_back(Text<C>("tracker", "sim_pin", [](C& c) { return &c.identity.simPin; }));
    keys.push_back(Text<C>("tracker", "firmware", [](C& c) { return &c.identity.firmwareVersion; }));
    return;
  }
  keys.push_back(Text<C>("gprs", "port", [](C& c) { return &c.gprs.port; }));
  keys.push_back(Text<C>("gprs", "apn", [](C& c) { return &c.gprs.apn; }));
  keys.push_back(Text<C>("gprs", "user", [](C& c) { return &c.gprs.user; }));
  keys.push_back(Text<C>("gprs", "password", [](C& c) { return &c.gprs.password; }));
  keys.push_back(Text<C>("gprs", "dns1", [](C& c) { return &c.gprs.dns1; }));
  keys.push_back(Text<C>("gprs", "dns2", [](C& c) { return &c.gprs.dns2; }));
  keys.push_back(Text<C>("gprs", "server", [](C& c) { return &c.gprs.server; }));
}

template <typename C>
void AddSos(std::vector<Key<C>>& keys, const char* section) {
  for (size_t i = 0; i < 3; ++i) {
    keys.push_back(Text<C>(section, "sos" + std::to_string(i + 1), [i](C& c) { return &c.sosNumbers[i]; }));
  }
}

const std::vector<Key<Kv220Configuration>>& Kv220Keys() {
  using C = Kv220Configuration;
  static const std::vector<Key<C>> keys = [] {
    std::vector<Key<C>> k;
    AddIdentityAndGprs(k, true);
    k.push_back(Number<C>("kv220", "return_type", [](C& c) { return &c.returnType; }));
    k.push_back(Number<C>("kv220", "answer_mode", [](C& c) { return &c.answerMode; }));
    k.push_back(Number<C>("kv220", "max_fix_time", [](C& c) { return &c.maxFixTime; }));
    k.push_back(Number<C>("kv220", "check_phone_list", [](C& c) { return &c.checkPhoneList; }));
    k.push_back(Number<C>("kv220", "sms_protocol", [](C& c) { return &c.smsProtocol; }));
    k.push_back(Number<C>("kv220", "time_zone", [](C& c) { return &c.timeZoneOn; }));
    AddSos(k, "kv220");
    for (size_t i = 0; i < 10; ++i) {
      k.push_back(Text<C>("phones", "phone" + std::to_string(i + 1), [i](C& c) { return &c.phoneNumbers[i]; }));
    }
    AddIdentityAndGprs(k, false);
    return k;
  }();
  return keys;
}

const std::vector<Key<Kv310Configuration>>& Kv310Keys() {
  using C = Kv310Configuration;
  static const std::vector<Key<C>> keys = [] {
    std::vector<Key<C>> k;
    AddIdentityAndGprs(k, true);
    k.push_back(Number<C>("kv310", "sms_default_return", [](C& c) { return &c.smsDefaultReturnOn; }));
    k.push_back(Number<C>("kv310", "max_fix_time", [](C& c) { return &c.maxFixTime; }));
    k.push_back(Number<C>("kv310", "time_zone", [](C& c) { return &c.timeZoneOn; }));
    k.push_back(Number<C>("kv310", "report_mode", [](C& c) { return &c.reportMode; }));
    k.push_back(Number<C>("kv310", "report_interval", [](C& c) { return &c.reportInterval; }));
    k.push_back(Number<C>("kv310", "report_format", [](C& c) { return &c.reportFormat; }));
    k.push_back(Number<C>("kv310", "report_count", [](C& c) { return &c.reportCount; }));
    k.push_back(Text<C>("kv310", "sensitivity", [](C& c) { return &c.sensitivity; }));
    k.push_back(Number<C>("parking", "parking_activation", [](C& c) { return &c.parkingActivationSeconds; }));
    k.push_back(Number<C>("parking", "parking_interval", [](C& c) { return &c.parkingIntervalSeconds; }));
    k.push_back(Number<C>("parking", "parking_reports", [](C& c) { return &c.parkingReports; }));
    k.push_back(Number<C>("parking", "sleep_regular_hours", [](C& c) { return &c.sleepRegularHours; }));
    k.push_back(Number<C>("parking", "sleep_alarm_interval", [](C& c) { return &c.sleepAlarmSeconds; }));
    k.push_back(Number<C>("parking", "sleep_reports", [](C& c) { return &c.sleepReports; }));
    AddSos(k, "numbers");
    k.push_back(Text<C>("numbers", "sms_default_number", [](C& c) { return &c.smsDefaultNumber; }));
    k.push_back(Text<C>("numbers", "report_mode_number", [](C& c) { return &c.reportModeNumber; }));
    k.push_back(Text<C>("numbers", "parking_number", [](C& c) { return &c.parkingNumber; }));
    k.push_back(Text<C>("numbers", "sleeping_number", [](C& c) { return &c.sleepingNumber; }));
    AddIdentityAndGprs(k, false);
    return k;
  }();
  return keys;
}

template <typename C>
std::string Render(const std::vector<Key<C>>& keys, const C& config) {
  C values = config;  // the accessors hand out writable fields
  std::string text;
  std::string section;
  for (const Key<C>& key : keys) {
    if (section != key.section) {
      section = key.section;
      text += (text.empty() ? "[" : "\n[") + section + "]\n";
    }
    text += key.name + " = " + (key.text ? *key.text(values) : std::to_string(*key.number(values))) + "\n";
  }
  return text;
}

std::optional<int> WholeNumber(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data() + (!text.empty() && text[0] == '+'), end, value);
  if (error != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

template <typename C>
std::optional<std::string> Apply(const std::vector<Key<C>>& keys, std::string_view text, C& config) {
  C changed = config;
  size_t lineNumber = 0;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = TrimText(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return where + "expected \"key = value\"";
    const std::string name = TrimText(line.substr(0, equals));
    const std::string value = TrimText(line.substr(equals + 1));
    const Key<C>* key = nullptr;
    for (const Key<C>& candidate : keys) {
      if (candidate.name == name) key = &candidate;
    }
    if (!key) return where + "unknown key \"" + name + "\"";
    if (key->text) {
      *key->text(changed) = value;
    } else if (const std::optional<int> number = WholeNumber(value)) {
      *key->number(changed) = *number;
    } else {
      return where + "\"" + name + "\" needs a whole number";
    }
  }
  config = std::move(changed);
  return std::nullopt;
}

}  // namespace

std::string Kv220ConfigText(const Kv220Configuration& config) { return Render(Kv220Keys(), config); }
std::string Kv310ConfigText(const Kv310Configuration& config) { return Render(Kv310Keys(), config); }

std::optional<std::string> ApplyKv220ConfigText(std::string_view text, Kv220Configuration& config) {
  return Apply(Kv220Keys(), text, config);
}

std::optional<std::string> ApplyKv310ConfigText(std::string_view text, Kv310Configuration& config) {
  return Apply(Kv310Keys(), text, config);
}

}  // namespace norvane::device
