/*
 * Turns the text of the gateway's INI-style configuration into one SmsdConfig. ReadSettings()
 * flattens the sections into a map keyed by bracketed section plus key, such as "[smsd]driver",
 * and ParseSmsdConfig() then takes values from it through Setting(), which supplies the defaults.
 * The other entry points wrap that parser: the Read functions load the file first, and the Folders
 * functions keep only the files-backend part.
 */
#include "skype/smsd_config.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace norvane {
namespace {

std::string Trim(std::string text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  // Text made of blanks only is already empty here; rend().base() then equals end(), so this erase
  // does nothing.
  text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
  return text;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// "section.key" (both lower case) -> value, for the sections the link reads.
using Settings = std::map<std::string, std::string>;

Settings ReadSettings(const std::string& configText, bool& hasSmsdSection) {
  std::istringstream lines(configText);
  std::string line;
  std::string section;
  Settings settings;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      // The brackets stay part of the name, so "[SMSD]" becomes "[smsd]" and its keys look like
      // "[smsd]service".
      section = Lower(line);
      hasSmsdSection = hasSmsdSection || section == "[smsd]";
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos || (section != "[smsd]" && section != "[tables]")) continue;
    // Only the first "=" splits, so "Password = a=b" is stored under "[smsd]password" as "a=b". A
    // repeated key overwrites the earlier value.
    settings[section + Lower(Trim(line.substr(0, equals)))] = Trim(line.substr(equals + 1));
  }
  return settings;
}

std::string Setting(const Settings& settings, const std::string& key, const std::string& fallback = {}) {
  const auto found = settings.find(key);
  // A key present with no value counts as unset: "service =" still gives "files".
  return found == settings.end() || found->second.empty() ? fallback : found->second;
}

std::optional<std::string> ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

SmsdConfig ParseSmsdConfig(const std::string& configText) {
  SmsdConfig config;
  const Settings settings = ReadSettings(configText, config.hasSmsdSection);
  const std::string service = Lower(Setting(settings, "[smsd]service", "files"));
  SmsdDatabase& db = config.database;
  db.driver = Lower(Setting(settings, "[smsd]driver"));
  // The older service names each stand for one SQL driver.
  if (service == "mysql") db.driver = "native_mysql";
  if (service == "pgsql") db.driver = "native_pgsql";
  // With "sql" or "dbi" the driver named in the file stands; a service name not listed here or as
  // "files" becomes kOther.
  const bool sql = service == "sql" || service == "mysql" || service == "pgsql" || service == "dbi";
  config.service = service == "files" ? SmsdService::kFiles : sql ? SmsdService::kSql : SmsdService::kOther;

  db.host = Setting(settings, "[smsd]host", Setting(settings, "[smsd]pc"));
  db.user = Setting(settings, "[smsd]user");
  db.password = Setting(settings, "[smsd]password");
  db.database = Setting(settings, "[smsd]database");
  db.dbdir = Setting(settings, "[smsd]dbdir");
  db.outboxTable = Setting(settings, "[tables]outbox", db.outboxTable);
  db.sentItemsTable = Setting(settings, "[tables]sentitems", db.sentItemsTable);

  const std::string outbox = Setting(settings, "[smsd]outboxpath");
  if (config.service == SmsdService::kFiles && config.hasSmsdSection && !outbox.empty()) {
    SmsdFolders folders;
    folders.outbox = outbox;
    // The fallbacks chain: with only outboxpath = /a, sent and error are /a too, and
    // FilesOutcomeSource reports kDone once a message has left. With sentsmspath = /b added, error
    // becomes /b as well.
    folders.sent = Setting(settings, "[smsd]sentsmspath", outbox);
    folders.error = Setting(settings, "[smsd]errorsmspath", folders.sent.string());
    config.folders = folders;
  }
  return config;
}

std::optional<SmsdConfig> ReadSmsdConfig(const std::filesystem::path& configFile) {
  const std::optional<std::string> text = ReadText(configFile);
  if (!text) return std::nullopt;
  return ParseSmsdConfig(*text);
}

std::optional<SmsdFolders> ParseSmsdFolders(const std::string& configText) {
  return ParseSmsdConfig(configText).folders;
}

std::optional<SmsdFolders> ReadSmsdFolders(const std::filesystem::path& configFile) {
  const std::optional<SmsdConfig> config = ReadSmsdConfig(configFile);
  return config ? config->folders : std::nullopt;
}

}  // namespace norvane
