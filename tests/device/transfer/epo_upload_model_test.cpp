/*
 * Checks the upload model's starting state and its path for a file chosen by the operator, with no
 * FTP server running. StartUpload returns the file's unit count, or 0 with an error status, and
 * the recorded notices show what the operator was told.
 */
#include "device/transfer/epo_upload_model.h"

#include <gtest/gtest.h>

#include "tests/device/transfer/epo_test_files.h"
#include "tests/device/transfer/recording_notices.h"
#include "tests/support/temp_dir.h"

namespace norvane::transfer {
namespace {

TEST(EpoUploadModelTest, StartsOnTheServerWithTheRememberedPort) {
  Settings settings;
  settings.kvPort = 7;
  test::RecordingNotices notices;
  EpoUploadModel model(settings, notices, "/nonexistent");
  EXPECT_EQ(model.source(), EpoSource::kServer);
  EXPECT_FALSE(model.pathEnabled());
  EXPECT_EQ(model.comPort(), 7);
  model.setSource(EpoSource::kFile);
  EXPECT_TRUE(model.pathEnabled());
}

TEST(EpoUploadModelTest, ChosenFileIsCheckedWithoutAnyDownload) {
  test::TempDir dir;
  test::WriteEpoFile(dir / "good.epo", 6000);
  test::WriteEpoFile(dir / "bad.epo", 1000);
  test::RecordingNotices notices;
  Settings settings;
  EpoUploadModel model(settings, notices, dir / "Download");
  model.setSource(EpoSource::kFile);

  const struct {
    // 6000 / 180 = 33.3, rounded up to 34; 1000 is no multiple of the 60-byte record.
    const char* name;
    uint32_t units;
  } cases[] = {{"good.epo", 34}, {"bad.epo", 0}, {"missing.epo", 0}, {"", 0}};
  for (const auto& c : cases) {
    // The recorder is shared by all cases, so an earlier error would otherwise count against this
    // one.
    notices.statuses.clear();
    // Joining an empty name would give the folder itself, not the empty path this case needs.
    model.setFilePath(c.name[0] ? dir / c.name : std::filesystem::path());
    EXPECT_EQ(model.StartUpload(), c.units) << c.name;
    if (c.units == 0) {
      EXPECT_EQ(notices.statuses, std::vector<std::string>{kEpoFileErrorStatus}) << c.name;
    } else {
      EXPECT_TRUE(notices.statuses.empty());
      EXPECT_EQ(model.checkedFile(), dir / c.name);
    }
  }
  EXPECT_TRUE(notices.messages.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "Download")) << "a chosen file needs no download folder";
}

}  // namespace
}  // namespace norvane::transfer
