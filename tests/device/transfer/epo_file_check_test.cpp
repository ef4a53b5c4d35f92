#include "device/transfer/epo_file_check.h"

#include <gtest/gtest.h>

#include "tests/device/transfer/epo_test_files.h"
#include "tests/support/temp_dir.h"

namespace norvane::transfer {
namespace {

TEST(EpoFileCheckTest, SizesPassOrFail) {
  const struct {
    uint64_t size;
    uint32_t units;
  } cases[] = {
      {0, 0},         // empty
      {60, 1},        // one record is one (partial) unit
      {180, 1},
      {240, 2},
      {1000, 0},      // not whole records
      {268800, 1494}, // the largest file: 1493.33 units rounded up
      {268860, 0},    // one record too many
      {268801, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(EpoUnitCount(c.size), c.units) << c.size;
}

TEST(EpoFileCheckTest, ChecksTheFileOnDisk) {
  test::TempDir dir;
  test::WriteEpoFile(dir / "ok.EPO", 268800);
  test::WriteEpoFile(dir / "odd.EPO", 1000);
  test::WriteEpoFile(dir / "empty.EPO", 0);
  EXPECT_EQ(CheckEpoFile(dir / "ok.EPO"), 1494u);
  EXPECT_EQ(CheckEpoFile(dir / "odd.EPO"), 0u);
  EXPECT_EQ(CheckEpoFile(dir / "empty.EPO"), 0u);
  EXPECT_EQ(CheckEpoFile(dir / "missing.EPO"), 0u);
  EXPECT_EQ(CheckEpoFile(dir.path()), 0u) << "a folder is not a file";
}

}  // namespace
}  // namespace norvane::transfer
