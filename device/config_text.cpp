/*
 * Turns a tracker's configuration into INI-style text, applies such text to a record and lists the
 * differences, all from one table of keys per model. Each table entry pairs a key name with an
 * accessor into the record, so printing, applying and comparing work from the same list. Render
 * walks the table in order. Apply goes the other way: it takes the text line by line, looks each
 * name up in the table and fills a copy, which replaces the record only when no line had a
 * problem. Diff runs Apply on a copy of the tracker's record and then compares both records key by
 * key.
 */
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
  // Matters for printing only: Render writes a heading whenever this differs from the previous
  // key's, so the keys of one section have to stand together in the table or the heading appears
  // twice.
  const char* section;
  // Has to be unique in the whole table, not just within its section, because Apply looks keys up
  // by name alone and would take the last match.
  std::string name;
  // Exactly one of the two accessors is set. ValueOf and Apply test this one and call the other
  // when it is empty; a key with neither would throw std::bad_function_call.
  std::function<std::string*(C&)> text;  // set for text values
  std::function<int*(C&)> number;        // set for whole numbers
};

// Callers have to spell out C, as in Text<C>(...), because it cannot be deduced from a lambda
// passed for a std::function.
template <typename C>
Key<C> Text(const char* section, std::string name, std::function<std::string*(C&)> field) {
  return {section, std::move(name), std::move(field), nullptr};
}

template <typename C>
Key<C> Number(const char* section, std::string name, std::function<int*(C&)> field) {
  return {section, std::move(name), nullptr, std::move(field)};
}

// Adds one of two groups per call, so that a table can open with the [tracker] keys and close with
// the [gprs] keys, with the model's own sections between them. It works for both records because
// they name these members alike.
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
    // The index is captured by value because the accessor outlives the loop. Names count from 1
    // and the array from 0: i = 0 gives "sos1" for sosNumbers[0].
    keys.push_back(Text<C>(section, "sos" + std::to_string(i + 1), [i](C& c) { return &c.sosNumbers[i]; }));
  }
}

// The table is built on the first call. Initialisation of a local static happens once even when
// several threads arrive together, and the table is const afterwards, which keeps the public
// functions usable from any thread. The order of the push_back calls is the order of the printed
// text and of the differences.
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

// firstMessageRead has no key here, so it is neither printed nor compared, and applying a text
// leaves it as it was.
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
    // A text key although its value is a number: Apply stores it as typed and Diff compares the
    // characters, so "05" and "5" differ here, while for a number key both would read as 5.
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

// Render writes this number and Apply refuses a format line with a different one, so raising it
// shuts out texts saved before.
constexpr int kFormat = 1;
constexpr const char* kModelKey = "model";
constexpr const char* kFormatKey = "format";

struct ModelName {
  TrackerModel model;
  const char* key;      // as the text writes it
  const char* display;  // as the user knows it
};
constexpr ModelName kModelNames[] = {{TrackerModel::kKv220, "kv220", "KV-220"}, {TrackerModel::kKv310, "kv310", "KV-310"}};

// Relies on the order of kModelNames, with the KV-220 first; a model added to the enumeration
// would come out as the KV-310 until this is extended.
const ModelName& NameOf(TrackerModel model) {
  return model == TrackerModel::kKv220 ? kModelNames[0] : kModelNames[1];
}

template <typename C>
std::string ValueOf(const Key<C>& key, const C& config) {
  C& values = const_cast<C&>(config);  // the accessors hand out writable fields; nothing is written
  return key.text ? *key.text(values) : std::to_string(*key.number(values));
}

template <typename C>
std::string Render(const std::vector<Key<C>>& keys, TrackerModel model, const C& config) {
  std::string text = std::string("[file]\n") + kModelKey + " = " + NameOf(model).key + "\n" + kFormatKey + " = " +
                     std::to_string(kFormat) + "\n";
  // Starts empty, so the first key differs from it and gets its heading.
  std::string section;
  for (const Key<C>& key : keys) {
    if (section != key.section) {
      section = key.section;
      text += "\n[" + section + "]\n";
    }
    text += key.name + " = " + ValueOf(key, config) + "\n";
  }
  return text;
}

// Reads the entire string as a decimal int, or gives nothing. std::from_chars does not accept a
// leading plus, so one is stepped over: "+8" gives 8. "12x" fails because reading stops before the
// end, and a number too large for int fails with an error code.
std::optional<int> WholeNumber(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data() + (!text.empty() && text[0] == '+'), end, value);
  if (error != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

// Calls `line` with each "key = value" line of `text` (comments, blank lines
// and section lines skipped); stops at the first problem, which it returns.
template <typename Line>
std::optional<std::string> ForEachLine(std::string_view text, Line line) {
  size_t lineNumber = 0;
  // The bound is inclusive so that start can reach text.size() after a final newline; that round
  // sees an empty line and skips it. Setting start to end + 1 then ends the loop, also when the
  // last line has no newline.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string trimmed = TrimText(text.substr(start, end - start));
    start = end + 1;
    // Counted before the skipping below, so that problems give the line number an editor shows,
    // with comments and blank lines included.
    ++lineNumber;
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';' || trimmed[0] == '[') continue;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    // The first equals sign splits the line, so a value may contain more of them: "apn = a=b"
    // gives the value "a=b".
    const size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return where + "expected \"key = value\"";
    if (std::optional<std::string> problem =
            line(TrimText(trimmed.substr(0, equals)), TrimText(trimmed.substr(equals + 1)))) {
      return where + *problem;
    }
  }
  return std::nullopt;
}

// The match is exact and case-sensitive: "kv310" is known, "KV310" is not. On a problem the
// caller's model is left untouched.
std::optional<std::string> CheckModelLine(const std::string& value, std::optional<TrackerModel>& model) {
  for (const ModelName& name : kModelNames) {
    if (value == name.key) {
      model = name.model;
      return std::nullopt;
    }
  }
  return "unknown model \"" + value + "\": kv310 or kv220";
}

// Works on a copy, so a problem on a late line does not leave the earlier ones applied. When a key
// is given twice, the later line wins.
template <typename C>
std::optional<std::string> Apply(const std::vector<Key<C>>& keys, TrackerModel model, std::string_view text, C& config) {
  C changed = config;
  const std::optional<std::string> problem = ForEachLine(text, [&](const std::string& name, const std::string& value)
                                                                   -> std::optional<std::string> {
    if (name == kModelKey) {
      std::optional<TrackerModel> named;
      if (std::optional<std::string> bad = CheckModelLine(value, named)) return bad;
      // named holds a value here, because CheckModelLine either sets it or returns a problem.
      if (*named != model) return OtherModelRefusal(*named, model);
      return std::nullopt;
    }
    if (name == kFormatKey) {
      // An unreadable number is refused too: an empty optional compares unequal to kFormat.
      if (WholeNumber(value) != kFormat) {
        return "format \"" + value + "\" is not one this Norvane reads (" + std::to_string(kFormat) + ")";
      }
      return std::nullopt;
    }
    const Key<C>* key = nullptr;
    for (const Key<C>& candidate : keys) {
      if (candidate.name == name) key = &candidate;
    }
    if (!key) return "unknown key \"" + name + "\"";
    // An empty value clears a text field, but is refused for a number because WholeNumber gives
    // nothing for it.
    if (key->text) {
      *key->text(changed) = value;
    } else if (const std::optional<int> number = WholeNumber(value)) {
      *key->number(changed) = *number;
    } else {
      return "\"" + name + "\" needs a whole number";
    }
    return std::nullopt;
  });
  if (problem) return problem;
  config = std::move(changed);
  return std::nullopt;
}

// Starting from a copy of the tracker's record makes keys missing from the text compare equal.
// Success leaves the caller's problem string untouched, so it has to be empty beforehand for an
// empty result to mean that nothing differs.
template <typename C>
std::vector<ConfigDifference> Diff(const std::vector<Key<C>>& keys, TrackerModel model, std::string_view text,
                                   const C& tracker, std::string& problem) {
  C fromFile = tracker;
  if (std::optional<std::string> bad = Apply(keys, model, text, fromFile)) {
    problem = *bad;
    return {};
  }
  std::vector<ConfigDifference> differences;
  for (const Key<C>& key : keys) {
    std::string fileValue = ValueOf(key, fromFile);
    std::string trackerValue = ValueOf(key, tracker);
    if (fileValue != trackerValue) differences.push_back({key.name, std::move(fileValue), std::move(trackerValue)});
  }
  return differences;
}

}  // namespace

std::string Kv220ConfigText(const Kv220Configuration& config) {
  return Render(Kv220Keys(), TrackerModel::kKv220, config);
}
std::string Kv310ConfigText(const Kv310Configuration& config) {
  return Render(Kv310Keys(), TrackerModel::kKv310, config);
}

std::optional<std::string> ApplyKv220ConfigText(std::string_view text, Kv220Configuration& config) {
  return Apply(Kv220Keys(), TrackerModel::kKv220, text, config);
}

std::optional<std::string> ApplyKv310ConfigText(std::string_view text, Kv310Configuration& config) {
  return Apply(Kv310Keys(), TrackerModel::kKv310, text, config);
}

std::string OtherModelRefusal(TrackerModel fileModel, TrackerModel target) {
  return std::string("this file is for a ") + NameOf(fileModel).display + ", not a " + NameOf(target).display;
}

// Looks at model lines only, so unknown keys pass, though a line without an equals sign still ends
// the search with a problem. A model found before that point is returned all the same, so callers
// need to look at both results.
std::optional<TrackerModel> ConfigTextModel(std::string_view text, std::string& problem) {
  std::optional<TrackerModel> model;
  if (std::optional<std::string> bad = ForEachLine(text, [&](const std::string& name, const std::string& value) {
        return name == kModelKey ? CheckModelLine(value, model) : std::nullopt;
      })) {
    problem = *bad;
  }
  return model;
}

std::vector<ConfigDifference> DiffKv220ConfigText(std::string_view text, const Kv220Configuration& tracker,
                                                  std::string& problem) {
  return Diff(Kv220Keys(), TrackerModel::kKv220, text, tracker, problem);
}

std::vector<ConfigDifference> DiffKv310ConfigText(std::string_view text, const Kv310Configuration& tracker,
                                                  std::string& problem) {
  return Diff(Kv310Keys(), TrackerModel::kKv310, text, tracker, problem);
}

}  // namespace norvane::device
