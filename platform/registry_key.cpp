/*
 * Keeps the values of one registry key in a small text file below an XDG configuration folder.
 * Connect chooses the root, Locate maps a key path to its file, and Open loads that file into
 * values_ while Create also makes a missing one. Reads are answered from values_ alone; a write
 * changes it and rewrites the whole file through Store. Values can be read or written only after
 * Open or Create has succeeded. Failures go through Fail, which keeps an errno code in lastError_.
 */
#include "platform/registry_key.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/write_all.h"

namespace norvane {
namespace {

// An empty result means the root has no folder here, which Connect and Locate report as ENOTSUP.
std::filesystem::path RootFolder(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kCurrentUser: {
      if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
      const char* home = std::getenv("HOME");
      return std::filesystem::path(home && *home ? home : "/tmp") / ".config";
    }
    case RegistryRoot::kLocalMachine: {
      std::string dirs = std::getenv("XDG_CONFIG_DIRS") ? std::getenv("XDG_CONFIG_DIRS") : "";
      // The variable is a colon-separated list of which only the first folder is used: "/a:/b"
      // gives "/a". Without a colon, find returns npos and the whole text stays.
      dirs = dirs.substr(0, dirs.find(':'));
      return dirs.empty() ? "/etc/xdg" : dirs;
    }
    case RegistryRoot::kClassesRoot:
    case RegistryRoot::kUsers:
      break;
  }
  return {};
}

// Line breaks have to be escaped because Load reads the file line by line; a raw one would cut the
// value in two.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the closing quote.
bool Unquote(std::string_view text, size_t& pos, std::string& out) {
  if (pos >= text.size() || text[pos] != '"') return false;
  out.clear();
  for (++pos; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\' && pos + 1 < text.size()) {
      c = text[++pos];
      // Undoes Quote: after a backslash, n and r become control characters and any other character
      // stands for itself.
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    } else {
      out += c;
    }
  }
  // No closing quote was found; out may hold part of the text, so callers must drop it.
  return false;
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  size_t i = 0;
  while (i < text.size()) {
    // Each byte needs exactly two digits, so "1,2" is refused while "01,02" passes.
    if (i + 1 >= text.size() || digit(text[i]) < 0 || digit(text[i + 1]) < 0) return false;
    bytes.push_back(static_cast<uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
    i += 2;
    // Checks the separator and steps over it in one go. A comma at the very end is accepted.
    if (i < text.size() && text[i++] != ',') return false;
  }
  return true;
}

// Low byte first on any machine: 0x01020304 becomes 04 03 02 01. Store and ReadDword put the bytes
// together in the same order.
std::vector<uint8_t> DwordBytes(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

}  // namespace

// Returns false so that a caller can record the error and leave in one statement. The methods
// below do not reset lastError_ on success, so it means something only after a failure.
bool RegistryKey::Fail(int error) {
  lastError_ = error;
  return false;
}

bool RegistryKey::Connect(RegistryRoot root) {
  // The loaded values belong to a path under the previous root, so they are dropped before the
  // root changes.
  Close();
  root_ = root;
  return RootFolder(root).empty() ? Fail(ENOTSUP) : true;
}

std::string RegistryKey::RootName() const {
  switch (root_) {
    case RegistryRoot::kLocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::kClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegistryRoot::kUsers: return "HKEY_USERS";
    case RegistryRoot::kCurrentUser: return "HKEY_CURRENT_USER";
  }
  return "Unknown";
}

// Under the chosen base, "SOFTWARE\A\B" becomes A/B.reg. The file need not exist.
bool RegistryKey::Locate(std::string_view path, std::filesystem::path& file) {
  const std::filesystem::path base = RootFolder(root_);
  if (base.empty()) return Fail(ENOTSUP);
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in{std::string(path)};
  while (std::getline(in, part, '\\')) {
    // Leading, doubled and trailing backslashes leave empty parts, which do not count.
    if (part.empty()) continue;
    // A part like ".." would lead out of the base folder, and a slash would add a folder level the
    // key path does not show.
    if (part == "." || part == ".." || part.find('/') != std::string::npos) return Fail(EINVAL);
    parts.push_back(part);
  }
  // The registry's SOFTWARE level has no counterpart in the XDG layout.
  if (!parts.empty() && strcasecmp(parts.front().c_str(), "SOFTWARE") == 0) parts.erase(parts.begin());
  if (parts.empty()) return Fail(EINVAL);
  file = base;
  for (size_t i = 0; i + 1 < parts.size(); ++i) file /= parts[i];
  // The suffix lets a key and its subkeys exist side by side: A is the file A.reg, its subkeys lie
  // in the folder A.
  file /= parts.back() + ".reg";
  return true;
}

bool RegistryKey::Open(std::string_view path) {
  Close();
  std::filesystem::path file;
  if (!Locate(path, file)) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return Fail(ENOENT);
  // Load reads from file_, so it is set first and cleared again on failure, which leaves the key
  // closed.
  file_ = file;
  if (!Load()) {
    file_.clear();
    return false;
  }
  open_ = true;
  return true;
}

bool RegistryKey::Create(std::string_view path) {
  Close();
  std::filesystem::path file;
  if (!Locate(path, file)) return false;
  std::error_code ec;
  // An existing key is opened with its values, not emptied.
  if (std::filesystem::is_regular_file(file, ec)) return Open(path);
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return Fail(ec.value());
  file_ = file;
  // Close has emptied values_, so this writes just the heading line, enough for a later Open to
  // find the key.
  if (!Store()) {
    file_.clear();
    return false;
  }
  open_ = true;
  return true;
}

void RegistryKey::Close() {
  open_ = false;
  file_.clear();
  values_.clear();
}

bool RegistryKey::Load() {
  std::ifstream in(file_, std::ios::binary);
  // The stream need not set errno, and a failure should not be recorded as 0.
  if (!in) return Fail(errno ? errno : EACCES);
  values_.clear();
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t pos = 0;
    std::string name;
    // Skipped lines are not remembered, so the next Store, which writes from values_, drops them
    // from the file.
    if (!Unquote(line, pos, name) || pos >= line.size() || line[pos] != '=') continue;  // comments, junk
    const std::string_view rest = std::string_view(line).substr(pos + 1);
    Value value{Type::kString, {}, {}};
    // 14 is "dword:" plus eight hex digits. Any other length falls to the last branch, where the
    // missing quote makes the line be skipped.
    if (rest.starts_with("dword:") && rest.size() == 14) {
      const uint32_t number = static_cast<uint32_t>(std::strtoul(std::string(rest.substr(6)).c_str(), nullptr, 16));
      value = Value{Type::kDword, {}, DwordBytes(number)};
    } else if (rest.starts_with("hex:")) {
      value.type = Type::kBinary;
      if (!ParseHexBytes(rest.substr(4), value.bytes)) continue;
    } else {
      size_t textPos = 0;
      if (!Unquote(rest, textPos, value.text)) continue;
    }
    // When a name occurs twice, the later line wins.
    values_[name] = std::move(value);
  }
  return true;
}

bool RegistryKey::Store() {
  std::string data = "; Norvane settings: \"name\"=dword:hex, \"name\"=\"text\" or \"name\"=hex:bytes\n";
  for (const auto& [name, value] : values_) {
    data += Quote(name) + "=";
    switch (value.type) {
      case Type::kDword: {
        // Eight digits and the terminating zero. The fixed width matters, as Load takes no shorter
        // number.
        char hex[9];
        const uint32_t number = static_cast<uint32_t>(value.bytes[0]) | static_cast<uint32_t>(value.bytes[1]) << 8 |
                                static_cast<uint32_t>(value.bytes[2]) << 16 | static_cast<uint32_t>(value.bytes[3]) << 24;
        std::snprintf(hex, sizeof hex, "%08x", number);
        data += std::string("dword:") + hex;
        break;
      }
      case Type::kString: data += Quote(value.text); break;
      case Type::kBinary: data += "hex:" + HexBytes(value.bytes); break;
    }
    data += '\n';
  }
  // The new content goes to a temporary file in the same folder and is then renamed over the old
  // one, so a reader finds either the old file or the new one, not half of it. The process id
  // keeps two processes from writing the same temporary file.
  const std::filesystem::path temp = file_.string() + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(errno);
  // Synced before the rename; otherwise a crash could leave the final name on content that never
  // reached the disk.
  const bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
  // Saved at once, since close may overwrite errno.
  const int writeError = errno;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), file_.c_str()) != 0) {
    const int error = written ? errno : writeError;
    ::unlink(temp.c_str());
    return Fail(error);
  }
  // The rename itself is a change to the folder, so the folder is synced as well. A failure here
  // is not reported, as the new file is already in place.
  if (const int dir = ::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// The comma expressions record the error and then yield null. A value of another type counts as a
// failure (EILSEQ) and is not converted. The result points into values_, so callers copy from it
// straight away.
const RegistryKey::Value* RegistryKey::Find(std::string_view name, Type type) {
  if (name.empty()) return Fail(EINVAL), nullptr;
  if (!open_) return Fail(EBADF), nullptr;
  const auto it = values_.find(name);
  if (it == values_.end()) return Fail(ENOENT), nullptr;
  if (it->second.type != type) return Fail(EILSEQ), nullptr;
  return &it->second;
}

bool RegistryKey::Put(std::string_view name, Value value) {
  if (name.empty()) return Fail(EINVAL);
  if (!open_) return Fail(EBADF);
  // Replaces a value of the same name whatever its type was. If Store then fails, the new value
  // stays in memory while the file keeps the old one.
  values_[std::string(name)] = std::move(value);
  return Store();
}

bool RegistryKey::ReadDword(std::string_view name, uint32_t& value) {
  const Value* found = Find(name, Type::kDword);
  if (!found) return false;
  // Indexing four bytes relies on DwordBytes having filled them, as it does in both Load and
  // WriteDword.
  value = static_cast<uint32_t>(found->bytes[0]) | static_cast<uint32_t>(found->bytes[1]) << 8 |
          static_cast<uint32_t>(found->bytes[2]) << 16 | static_cast<uint32_t>(found->bytes[3]) << 24;
  return true;
}

bool RegistryKey::ReadDouble(std::string_view name, double& value) {
  const Value* found = Find(name, Type::kBinary);
  if (!found) return false;
  // A double is stored as plain binary with no mark of its own, so the length is the only check
  // possible here.
  if (found->bytes.size() != sizeof(double)) return Fail(EILSEQ);
  std::memcpy(&value, found->bytes.data(), sizeof(double));
  return true;
}

bool RegistryKey::ReadString(std::string_view name, std::string& value) {
  const Value* found = Find(name, Type::kString);
  if (!found) return false;
  value = found->text;
  return true;
}

bool RegistryKey::ReadBinary(std::string_view name, std::vector<uint8_t>& value) {
  const Value* found = Find(name, Type::kBinary);
  if (!found) return false;
  value = found->bytes;
  return true;
}

bool RegistryKey::WriteDword(std::string_view name, uint32_t value) {
  return Put(name, Value{Type::kDword, {}, DwordBytes(value)});
}

bool RegistryKey::WriteDouble(std::string_view name, double value) {
  std::vector<uint8_t> bytes(sizeof(double));
  // Copies the bytes in the machine's own order, so ReadDouble gets the value back bit for bit,
  // without rounding through text.
  std::memcpy(bytes.data(), &value, sizeof(double));
  return Put(name, Value{Type::kBinary, {}, std::move(bytes)});
}

bool RegistryKey::WriteString(std::string_view name, std::string_view value) {
  return Put(name, Value{Type::kString, std::string(value), {}});
}

bool RegistryKey::WriteBinary(std::string_view name, const std::vector<uint8_t>& value) {
  // An empty vector is stored as "hex:" and loads back as an empty value.
  return Put(name, Value{Type::kBinary, {}, value});
}

}  // namespace norvane
