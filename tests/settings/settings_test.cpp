/*
 * Checks that settings survive a trip through a registry-style text file, and that bad or missing
 * values fall back to defaults one by one. Each test points XDG_CONFIG_HOME at a fresh temporary
 * folder, so LoadSettings(), SaveSettings() and RegistryKey all meet in the same file there. Some
 * tests go in through one of these and out through another, which pins down the stored form as
 * well as the values handed back. The environment must therefore be set before any of them is
 * called, which the fixture's members see to.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/registry_key.h"
#include "tests/support/temp_dir.h"

namespace norvane {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  // The order of the members matters: the folder must exist before the variable and the path are
  // derived from it, and destruction in reverse order removes it last.
  test::TempDir dir_;
  test::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.path().string()};
  std::filesystem::path file_ = dir_ / "Ostrel/Norvane.reg";
};

// Loading is not read-only here: with no file present, it returns the defaults and also writes
// them out.
TEST_F(SettingsTest, FirstStartCreatesTheKeyWithDefaults) {
  ASSERT_FALSE(std::filesystem::exists(file_));
  const Settings s = LoadSettings();
  EXPECT_EQ(s.port, 5000);
  EXPECT_EQ(s.timeZone, 8);
  EXPECT_EQ(s.telPrefix, "+886");
  EXPECT_EQ(s.telNumber, "");
  EXPECT_EQ(s.kvPort, 3u);
  EXPECT_EQ(s.googleMapLat, "25.039");
  EXPECT_EQ(s.googleMapLon, "121.543");
  EXPECT_EQ(s.googleScale, "3");
  EXPECT_EQ(s.mapSource, 0);
  EXPECT_FALSE(s.autoGprs);
  EXPECT_FALSE(s.autoSkype);
  EXPECT_FALSE(s.consoleMode);
  EXPECT_EQ(s.reportFormat, 0u);
  EXPECT_EQ(s.ftpUser, "qorvadelum");
  EXPECT_EQ(s.ftpPassword, "qorvadelum4715");

  ASSERT_TRUE(std::filesystem::exists(file_));
  struct stat info {};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  // The mask drops the file-type bits that st_mode also carries, leaving only the permissions to
  // compare with owner read and write.
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the key holds the FTP password";

  RegistryKey key;
  key.Connect(RegistryRoot::kCurrentUser);
  ASSERT_TRUE(key.Open(kSettingsKeyPath));
  // Reads the stored value directly, since the zone is kept as a double although Settings hands
  // out a whole number.
  double zone = 0;
  ASSERT_TRUE(key.ReadDouble("TIMEZONE", zone));
  EXPECT_EQ(zone, 8.0);
}

TEST_F(SettingsTest, SavedValuesComeBack) {
  Settings s;
  s.port = 4321;
  s.timeZone = -5;
  // Quotes and a backslash are the characters that the quoted strings of the file format must
  // escape, so this value would come back damaged if either direction missed one.
  s.telNumber = "0912 \"345\" \\678";
  s.googleMapLat = "-33.86";
  s.autoGprs = true;
  s.reportFormat = 1;
  s.kvPort = 12;
  s.mapSource = 1;
  s.consoleMode = true;
  s.mbtilesFile = "/srv/maps/region.mbtiles";
  ASSERT_TRUE(SaveSettings(s));

  const Settings back = LoadSettings();
  EXPECT_EQ(back.port, 4321);
  EXPECT_EQ(back.timeZone, -5);
  EXPECT_EQ(back.telNumber, s.telNumber);
  EXPECT_EQ(back.googleMapLat, "-33.86");
  EXPECT_TRUE(back.autoGprs);
  EXPECT_EQ(back.reportFormat, 1u);
  EXPECT_EQ(back.kvPort, 12u);
  EXPECT_EQ(back.mapSource, 1);
  EXPECT_TRUE(back.consoleMode);
  EXPECT_EQ(back.mbtilesFile, s.mbtilesFile);

  RegistryKey key;
  key.Connect(RegistryRoot::kCurrentUser);
  ASSERT_TRUE(key.Open(kSettingsKeyPath));
  double zone = 0;
  ASSERT_TRUE(key.ReadDouble("TIMEZONE", zone));
  EXPECT_EQ(zone, -5.0);
}

TEST_F(SettingsTest, UnreadableValuesKeepTheirDefaults) {
  std::filesystem::create_directories(file_.parent_path());
  // One good line stands among the bad ones, so the test shows that each value fails alone: the
  // prefix is taken while its neighbours keep their defaults. TELPERFIX is the spelling the file
  // uses for telPrefix.
  std::ofstream(file_) << "garbage line\n"
                          "\"PORT\"=\"not a dword\"\n"
                          "\"TIMEZONE\"=hex:00,00,00,00,00,00,f8,7f\n"  // NaN
                          "\"TELPERFIX\"=\"+44\"\n"
                          "\"KVPort\"=dword:0000000\n";                  // too short
  const Settings s = LoadSettings();
  EXPECT_EQ(s.port, 5000);
  EXPECT_EQ(s.timeZone, 8);
  EXPECT_EQ(s.telPrefix, "+44");
  EXPECT_EQ(s.kvPort, 3u);
}

TEST_F(SettingsTest, TimeZoneIsTruncatedAndRangeChecked) {
  RegistryKey key;
  key.Connect(RegistryRoot::kCurrentUser);
  ASSERT_TRUE(key.Create(kSettingsKeyPath));
  // The fraction is cut towards zero, so -3.5 gives -3 where rounding down would give -4. 13 and
  // -12 are accepted, while 14 falls back to the default 8. For 1e300 the range must be tested
  // before the conversion, because converting a double that does not fit an int is undefined
  // behaviour.
  const std::pair<double, int> cases[] = {{5.9, 5}, {-3.5, -3}, {13.0, 13}, {-12.0, -12}, {14.0, 8}, {1e300, 8}};
  for (const auto& [stored, expected] : cases) {
    ASSERT_TRUE(key.WriteDouble("TIMEZONE", stored));
    EXPECT_EQ(LoadSettings().timeZone, expected) << stored;
  }
}

TEST_F(SettingsTest, RegistryKeyTypesAndErrors) {
  RegistryKey key;
  key.Connect(RegistryRoot::kCurrentUser);
  EXPECT_EQ(key.RootName(), "HKEY_CURRENT_USER");
  EXPECT_FALSE(key.Open("SOFTWARE\\Ostrel\\Missing"));
  EXPECT_EQ(key.LastError(), ENOENT);
  // A ".." in the key path is refused, because key paths become file paths and it could lead out
  // of the settings folder.
  EXPECT_FALSE(key.Create("SOFTWARE\\..\\Escape"));
  EXPECT_EQ(key.LastError(), EINVAL);
  ASSERT_TRUE(key.Create("SOFTWARE\\Ostrel\\Test"));
  // The leading SOFTWARE is dropped, the middle parts become folders and the last part becomes the
  // file name with .reg added.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Ostrel/Test.reg"));

  ASSERT_TRUE(key.WriteDword("D", 0xDEADBEEF));
  ASSERT_TRUE(key.WriteString("S", "line\nnext"));
  ASSERT_TRUE(key.WriteBinary("B", {1, 2, 255}));
  EXPECT_FALSE(key.WriteDword("", 1));
  EXPECT_EQ(key.LastError(), EINVAL);

  // A second object opens the same path, so the values read below must have gone through the
  // stored key and not just the first object's memory.
  RegistryKey again;
  again.Connect(RegistryRoot::kCurrentUser);
  ASSERT_TRUE(again.Open("SOFTWARE\\Ostrel\\Test"));
  uint32_t d = 0;
  std::string s;
  std::vector<uint8_t> b;
  EXPECT_TRUE(again.ReadDword("D", d));
  EXPECT_EQ(d, 0xDEADBEEF);
  EXPECT_TRUE(again.ReadString("S", s));
  EXPECT_EQ(s, "line\nnext");
  EXPECT_TRUE(again.ReadBinary("B", b));
  EXPECT_EQ(b, (std::vector<uint8_t>{1, 2, 255}));
  // A value of another type is told apart from a missing one: EILSEQ here, ENOENT for the unknown
  // name below.
  EXPECT_FALSE(again.ReadDword("S", d));
  EXPECT_EQ(again.LastError(), EILSEQ);
  EXPECT_FALSE(again.ReadString("Nope", s));
  EXPECT_EQ(again.LastError(), ENOENT);

  RegistryKey other;
  EXPECT_FALSE(other.Connect(RegistryRoot::kUsers));
  EXPECT_EQ(other.RootName(), "HKEY_USERS");
}

// Saves twice so that both creating the file and replacing it are covered. The count is needed as
// well, since the loop alone would also pass on an empty folder.
TEST_F(SettingsTest, WritesLeaveNoTemporaryFiles) {
  Settings s;
  ASSERT_TRUE(SaveSettings(s));
  ASSERT_TRUE(SaveSettings(s));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "Norvane.reg");
  }
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace norvane
