#include "skype/smsd_config.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace norvane {
namespace {

std::string Trim(std::string text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
  return text;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::optional<SmsdFolders> ParseSmsdFolders(const std::string& configText) {
  std::istringstream lines(configText);
  std::string line;
  bool inSmsd = false;
  std::string service;
  std::string outbox;
  std::string sent;
  std::string error;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      inSmsd = Lower(line) == "[smsd]";
      continue;
    }
    const size_t equals = line.find('=');
    if (!inSmsd || equals == std::string::npos) continue;
    const std::string key = Lower(Trim(line.substr(0, equals)));
    const std::string value = Trim(line.substr(equals + 1));
    if (key == "service") service = Lower(value);
    if (key == "outboxpath") outbox = value;
    if (key == "sentsmspath") sent = value;
    if (key == "errorsmspath") error = value;
  }
  if (outbox.empty() || (!service.empty() && service != "files")) return std::nullopt;
  SmsdFolders folders;
  folders.outbox = outbox;
  folders.sent = sent.empty() ? folders.outbox : std::filesystem::path(sent);
  folders.error = error.empty() ? folders.sent : std::filesystem::path(error);
  return folders;
}

std::optional<SmsdFolders> ReadSmsdFolders(const std::filesystem::path& configFile) {
  std::ifstream in(configFile);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return ParseSmsdFolders(text.str());
}

}  // namespace norvane
