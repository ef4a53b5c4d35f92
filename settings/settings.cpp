/*
 * Moves the Settings struct to and from one registry key of the current user. LoadSettings starts
 * from the struct's defaults and lets each value it can read replace its field, then corrects a
 * command lifetime of zero. SaveSettings and a first start both write through WriteAll. A new
 * setting therefore needs a line in LoadSettings and one in WriteAll, under the same value name.
 */
#include "settings/settings.h"

#include <cmath>

#include "platform/registry_key.h"
#include "platform/xdg_paths.h"

namespace norvane {
namespace {

constexpr int kMinTimeZone = -12;
constexpr int kMaxTimeZone = 13;

void ReadText(RegistryKey& key, const char* name, std::string& value) { key.ReadString(name, value); }

// The stored value has 32 bits, so a 16-bit field keeps the low half: 70000 becomes 4464.
template <typename Number>
void ReadNumber(RegistryKey& key, const char* name, Number& value) {
  uint32_t raw = 0;
  if (key.ReadDword(name, raw)) value = static_cast<Number>(raw);
}

// Any nonzero number counts as true; WriteAll stores 1 or 0.
void ReadFlag(RegistryKey& key, const char* name, bool& value) {
  uint32_t raw = 0;
  if (key.ReadDword(name, raw)) value = raw != 0;
}

void ReadTimeZone(RegistryKey& key, int& value) {
  double raw = 0;
  // Truncating a NaN or a huge double is undefined; such a value keeps the default.
  if (key.ReadDouble("TIMEZONE", raw) && std::isfinite(raw) && raw >= kMinTimeZone - 1 && raw <= kMaxTimeZone + 1) {
    const int hours = static_cast<int>(raw);
    if (hours >= kMinTimeZone && hours <= kMaxTimeZone) value = hours;
  }
}

// The chain stops at the first failed write and returns false; values before it are already
// stored, those after it keep their old content. MAPPATH is left out on purpose of its read-only
// role.
bool WriteAll(RegistryKey& key, const Settings& s) {
  return key.WriteDword("MAPSOURCE", s.mapSource) && key.WriteString("GOOGLEMAPLON", s.googleMapLon) &&
         key.WriteString("GOOGLEMAPLAT", s.googleMapLat) && key.WriteString("GOOGLESCALE", s.googleScale) &&
         key.WriteDouble("TIMEZONE", static_cast<double>(s.timeZone)) && key.WriteDword("PORT", s.port) &&
         key.WriteDword("AUTOGPRS", s.autoGprs ? 1 : 0) && key.WriteDword("AUTOSKYPE", s.autoSkype ? 1 : 0) &&
         key.WriteDword("REPORTFORMAT", s.reportFormat) && key.WriteString("TELPERFIX", s.telPrefix) &&
         key.WriteString("TELNUMBER", s.telNumber) && key.WriteDword("KVPort", s.kvPort) &&
         key.WriteString("COMDEVICE", s.comDevice) && key.WriteString("FTPHOST", s.ftpHost) &&
         key.WriteDword("FTPPORT", s.ftpPort) && key.WriteString("FTPUSER", s.ftpUser) &&
         key.WriteString("FTPPASSWORD", s.ftpPassword) && key.WriteString("TILESERVER", s.tileServer) &&
         key.WriteString("MBTILES", s.mbtilesFile) &&
         key.WriteString("SMSDCONFIG", s.smsdConfig) && key.WriteString("DATABASEDSN", s.databaseDsn) &&
         key.WriteDword("JOURNALMAXMB", s.journalMaxMb) && key.WriteDword("COMMANDTTL", s.commandTtlSeconds) &&
         key.WriteDword("CONSOLEMODE", s.consoleMode ? 1 : 0);
}

}  // namespace

Settings LoadSettings() {
  Settings s;
  // Set before the key is opened, so that a first start, which returns early, has a map folder
  // too.
  s.mapPath = (ProgramFolder() / "Maps").string() + "/";
  RegistryKey key;
  key.Connect(RegistryRoot::kCurrentUser);
  if (!key.Open(kSettingsKeyPath)) {
    // A failure to create or fill the key is not reported: the caller gets the defaults either
    // way.
    if (key.Create(kSettingsKeyPath)) WriteAll(key, s);
    return s;
  }
  ReadText(key, "MAPPATH", s.mapPath);
  ReadNumber(key, "MAPSOURCE", s.mapSource);
  ReadText(key, "GOOGLEMAPLAT", s.googleMapLat);
  ReadText(key, "GOOGLEMAPLON", s.googleMapLon);
  ReadText(key, "GOOGLESCALE", s.googleScale);
  ReadNumber(key, "PORT", s.port);
  ReadFlag(key, "AUTOGPRS", s.autoGprs);
  ReadFlag(key, "AUTOSKYPE", s.autoSkype);
  ReadNumber(key, "REPORTFORMAT", s.reportFormat);
  ReadTimeZone(key, s.timeZone);
  ReadText(key, "TELPERFIX", s.telPrefix);
  ReadText(key, "TELNUMBER", s.telNumber);
  ReadNumber(key, "KVPort", s.kvPort);
  ReadText(key, "COMDEVICE", s.comDevice);
  ReadText(key, "FTPHOST", s.ftpHost);
  ReadNumber(key, "FTPPORT", s.ftpPort);
  ReadText(key, "FTPUSER", s.ftpUser);
  ReadText(key, "FTPPASSWORD", s.ftpPassword);
  ReadText(key, "TILESERVER", s.tileServer);
  ReadText(key, "MBTILES", s.mbtilesFile);
  ReadText(key, "SMSDCONFIG", s.smsdConfig);
  ReadText(key, "DATABASEDSN", s.databaseDsn);
  ReadNumber(key, "JOURNALMAXMB", s.journalMaxMb);
  ReadNumber(key, "COMMANDTTL", s.commandTtlSeconds);
  ReadFlag(key, "CONSOLEMODE", s.consoleMode);
  // A command that expires at once could never be sent.
  if (s.commandTtlSeconds == 0) s.commandTtlSeconds = Settings{}.commandTtlSeconds;
  return s;
}

// Uses Create where LoadSettings tries Open first, so saving does not depend on the key being
// there already.
bool SaveSettings(const Settings& settings) {
  RegistryKey key;
  key.Connect(RegistryRoot::kCurrentUser);
  return key.Create(kSettingsKeyPath) && WriteAll(key, settings);
}

}  // namespace norvane
