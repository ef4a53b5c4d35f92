#pragma once
// Typed, named values under a key path: the program's stand-in for the
// per-user registry. A key is one small text file; values keep their type
// (DWORD, string, binary), so an 8-byte double stays exact.
//
//   HKEY_CURRENT_USER\SOFTWARE\Ostrel\Norvane -> $XDG_CONFIG_HOME/Ostrel/Norvane.reg
//   HKEY_LOCAL_MACHINE\SOFTWARE\...           -> $XDG_CONFIG_DIRS (first entry, /etc/xdg)/...
//
// Every write replaces the file atomically (temporary file, fsync, rename), so
// a crash leaves either the old or the new key, never half of one. Files are
// created readable by their owner only: keys may hold account passwords.
//
// Thread contract: an object is used by one thread at a time.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

enum class RegistryRoot { kLocalMachine, kClassesRoot, kUsers, kCurrentUser };

class RegistryKey {
 public:
  RegistryKey() = default;

  // Chooses the root; the name of an unsupported root is still given by RootName().
  bool Connect(RegistryRoot root);
  // Opens an existing key; closes the open one first.
  bool Open(std::string_view path);
  // Opens the key, creating an empty one when it does not exist; closes the open one first.
  bool Create(std::string_view path);
  void Close();
  bool IsOpen() const { return open_; }

  bool ReadDword(std::string_view name, uint32_t& value);
  bool ReadDouble(std::string_view name, double& value);
  bool ReadString(std::string_view name, std::string& value);
  bool ReadBinary(std::string_view name, std::vector<uint8_t>& value);

  bool WriteDword(std::string_view name, uint32_t value);
  bool WriteDouble(std::string_view name, double value);
  bool WriteString(std::string_view name, std::string_view value);
  bool WriteBinary(std::string_view name, const std::vector<uint8_t>& value);

  // errno-style code of the last failed operation (EINVAL for a missing name
  // or path, ENOENT for a missing key or value, EILSEQ for a value of another type).
  int LastError() const { return lastError_; }
  std::string RootName() const;
  // The file that holds the open key (empty when none is open).
  const std::filesystem::path& FilePath() const { return file_; }

 private:
  enum class Type { kDword, kString, kBinary };
  struct Value {
    Type type;
    std::string text;            // kString
    std::vector<uint8_t> bytes;  // kDword (4, little-endian) and kBinary
  };

  bool Locate(std::string_view path, std::filesystem::path& file);
  bool Load();
  bool Store();
  const Value* Find(std::string_view name, Type type);
  bool Put(std::string_view name, Value value);
  bool Fail(int error);

  RegistryRoot root_ = RegistryRoot::kCurrentUser;
  bool open_ = false;
  std::filesystem::path file_;
  std::map<std::string, Value, std::less<>> values_;
  int lastError_ = 0;
};

}  // namespace norvane
