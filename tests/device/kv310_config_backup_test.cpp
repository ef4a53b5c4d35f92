// The configuration backup's file: its name from what the tracker reported,
// and its writing into a folder of the real file system.
#include "device/kv310_config_backup.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace norvane::device {
namespace {

// These tests build backup names from awkward tracker values and write backups into temporary
// folders, then read back the text, the path and the permission bits. A value is first reduced to
// a safe name part, then joined with a local time, and the writer turns folder, name and text into
// an outcome that holds a path on success or an error on failure. A name already in use leads to a
// numbered one, so the order of the writes decides which file gets which suffix.
unsigned ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::tm Local(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// Characters other than ASCII letters and digits are dropped, not replaced, so "3534/5104" closes
// up to "35345104". If nothing remains the part is "unknown", and a long value is cut to 32
// characters.
TEST(Kv310ConfigBackupName, OnlyLettersAndDigitsOfTheTrackersValuesReachTheName) {
  const struct {
    // A std::string keeps its length, so the row with a NUL inside holds all five bytes. Its
    // literal is split because "\034" would be read as one octal escape.
    std::string value;
    std::string part;
  } cases[] = {
      {"353451040123456", "353451040123456"},
      {"", "unknown"},
      {"..", "unknown"},
      {"/", "unknown"},
      {"../../etc/passwd", "etcpasswd"},
      {"3534/5104", "35345104"},
      {" 35345 \r\n", "35345"},
      {"IMEI:abc-DEF_9", "IMEIabcDEF9"},
      {"\xc3\xa9\xef\xbc\x93", "unknown"},  // letters and digits beyond ASCII
      {std::string("12\0" "34", 5), "1234"},
      {std::string(40, '7'), std::string(32, '7')},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNamePart(c.value), c.part) << '"' << c.value << '"';

  EXPECT_EQ(Kv310BackupFileName("353451040123456", Local(2026, 12, 13, 15, 30, 0)),
            "kv310-353451040123456-20261213-153000.ini");
  // Single-digit parts are padded with zeros, which keeps the date and time at a fixed width.
  EXPECT_EQ(Kv310BackupFileName("", Local(2027, 1, 2, 3, 4, 5)), "kv310-unknown-20270102-030405.ini");
  EXPECT_EQ(Kv310BackupFileName("../x", Local(2027, 1, 2, 3, 4, 5)), "kv310-x-20270102-030405.ini");
}

TEST(Kv310ConfigBackupFile, IsCreatedPrivateInAMissingFolderAndNeverReplacesAnother) {
  test::TempDir dir;
  const test::ScopedUmask wide(0);  // what the mode is must not depend on the umask
  // None of these three levels exists yet, so the writer has to create the parents too.
  const std::filesystem::path folder = dir / "data" / "Norvane" / "Backups";
  const std::string name = "kv310-353451040123456-20261213-153000.ini";

  const ConfigBackupOutcome first = WriteConfigBackup(folder, name, "sim_pin = 1234\n");
  ASSERT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(first.path, folder / name);
  EXPECT_EQ(test::FileText(first.path), "sim_pin = 1234\n");
  EXPECT_EQ(ModeOf(first.path), 0600u);
  EXPECT_EQ(ModeOf(folder), 0700u);

  // The same name again: the number goes before the extension and counts from 2, and the first
  // file keeps its text.
  const ConfigBackupOutcome second = WriteConfigBackup(folder, name, "sim_pin = 5678\n");
  const ConfigBackupOutcome third = WriteConfigBackup(folder, name, "sim_pin = 9012\n");
  ASSERT_TRUE(second.ok()) << second.error;
  ASSERT_TRUE(third.ok()) << third.error;
  EXPECT_EQ(second.path, folder / "kv310-353451040123456-20261213-153000-2.ini");
  EXPECT_EQ(third.path, folder / "kv310-353451040123456-20261213-153000-3.ini");
  EXPECT_EQ(test::FileText(first.path), "sim_pin = 1234\n");
  EXPECT_EQ(test::FileText(second.path), "sim_pin = 5678\n");
  EXPECT_EQ(ModeOf(third.path), 0600u);

  // Nothing written aside is left behind.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    ++files;
  }
  // Three writes, three entries: the count also catches a leftover whose name has no leading dot.
  EXPECT_EQ(files, 3u);
}

TEST(Kv310ConfigBackupFile, SaveNamesTheFileAfterTheImeiInTheGivenFolder) {
  test::TempDir dir;
  const ConfigBackupOutcome saved = SaveKv310ConfigBackup({"35/../345", "model = kv310\n"}, dir.path());
  ASSERT_TRUE(saved.ok()) << saved.error;
  EXPECT_EQ(saved.path.parent_path(), dir.path());
  // rfind with position 0 can match at the start alone, so this is a prefix test. The rest of the
  // name depends on the clock and is left open.
  EXPECT_EQ(saved.path.filename().string().rfind("kv310-35345-", 0), 0u) << saved.path;
  EXPECT_EQ(saved.path.extension(), ".ini");
  EXPECT_EQ(test::FileText(saved.path), "model = kv310\n");
}

TEST(Kv310ConfigBackupFile, FolderThatCannotBeMadeIsExplained) {
  test::TempDir dir;
  // The temporary stream is destroyed at the end of the statement, so the text is on file before
  // the first attempt.
  std::ofstream(dir / "Backups") << "in the way";
  // Both cases expect this same path, even when the wanted folder is the one below it: the error
  // names what blocks the way.
  const std::string inTheWay = (dir / "Backups").string() + " is a file, not a folder";
  const struct {
    const char* label;
    std::filesystem::path folder;
  } cases[] = {
      {"a file is the folder", dir / "Backups"},
      {"a file is above the folder", dir / "Backups" / "More"},
  };
  for (const auto& c : cases) {
    const ConfigBackupOutcome outcome = WriteConfigBackup(c.folder, "kv310-1-20261213-153000.ini", "text\n");
    EXPECT_FALSE(outcome.ok()) << c.label;
    EXPECT_TRUE(outcome.path.empty()) << c.label;
    EXPECT_EQ(outcome.error.rfind("cannot write the configuration backup to " +
                                      (c.folder / "kv310-1-20261213-153000.ini").string() + ": ",
                                  0),
              0u)
        << outcome.error;
    EXPECT_NE(outcome.error.find(inTheWay), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("then try again"), std::string::npos) << outcome.error;
  }
  // Failed attempts must leave the blocking file as it was.
  EXPECT_EQ(test::FileText(dir / "Backups"), "in the way");
}

}  // namespace
}  // namespace norvane::device
