// Owner-only folders and files, made so from the start and whatever the umask.
#include "platform/private_paths.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace norvane {
namespace {

// The permission bits, to compare with octal modes.
unsigned Mode(const std::filesystem::path& path) {
  // The mask covers the set-ID and sticky bits as well as rwx, so a stray one of those would also
  // break the comparison with 0700 or 0600.
  return static_cast<unsigned>(std::filesystem::status(path).permissions() & std::filesystem::perms::mask);
}

// The umask belongs to the whole process, so the fixture puts the old one back for the tests that
// follow.
class PrivatePathsTest : public ::testing::Test {
 protected:
  PrivatePathsTest() : oldMask_(::umask(0)) {}  // the widest umask: nothing is taken away
  ~PrivatePathsTest() override { ::umask(oldMask_); }

  test::TempDir dir_;
  mode_t oldMask_;
};

// With umask 0, a mode of 0700 or 0600 can come only from the functions under test. The
// intermediate folders are checked too, not just the deepest.
TEST_F(PrivatePathsTest, CreatesEveryMissingFolderForTheOwnerOnly) {
  const auto deep = dir_ / "a" / "b" / "c";
  ASSERT_TRUE(CreatePrivateFolders(deep));
  for (const auto& folder : {dir_ / "a", dir_ / "a" / "b", deep}) EXPECT_EQ(Mode(folder), 0700u) << folder;
  EXPECT_TRUE(CreatePrivateFolders(deep));  // already there

  ASSERT_TRUE(CreatePrivateFile(deep / "db"));
  EXPECT_EQ(Mode(deep / "db"), 0600u);
  EXPECT_EQ(std::filesystem::file_size(deep / "db"), 0u);
}

// True means that the path is there, not that it is private: an existing folder keeps 0755 and an
// existing file keeps 0604 and its content. Only the new "inner" gets 0700.
TEST_F(PrivatePathsTest, LeavesWhatExistsAsItIs) {
  std::filesystem::create_directory(dir_ / "shared");
  ::chmod((dir_ / "shared").c_str(), 0755);
  std::ofstream(dir_ / "shared" / "db") << "data";
  ::chmod((dir_ / "shared" / "db").c_str(), 0604);

  ASSERT_TRUE(CreatePrivateFolders(dir_ / "shared" / "inner"));
  EXPECT_EQ(Mode(dir_ / "shared"), 0755u);
  EXPECT_EQ(Mode(dir_ / "shared" / "inner"), 0700u);
  ASSERT_TRUE(CreatePrivateFile(dir_ / "shared" / "db"));
  EXPECT_EQ(Mode(dir_ / "shared" / "db"), 0604u);
  std::ifstream in(dir_ / "shared" / "db");
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "data");
}

// A file is no substitute for a folder, either as the target or as a parent. CreatePrivateFile
// does not create a missing parent folder.
TEST_F(PrivatePathsTest, FailsWhereAFileStandsInTheWay) {
  std::ofstream(dir_ / "file") << "x";
  EXPECT_FALSE(CreatePrivateFolders(dir_ / "file"));
  EXPECT_FALSE(CreatePrivateFolders(dir_ / "file" / "below"));
  EXPECT_FALSE(CreatePrivateFile(dir_ / "missing" / "db"));
}

}  // namespace
}  // namespace norvane
