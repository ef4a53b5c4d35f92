// The "Return phone number" dialog's record update against the real registry:
// after sending, the tracker's default return number is stored and loads back.
#include "operator_models/registry_return_number_saver.h"

#include <gtest/gtest.h>

#include "operator_models/setup_report_dialogs.h"
#include "store/tracker_registry.h"
#include "tests/store/backend_test.h"

namespace norvane::test {
namespace {

using commands::CommandTargetOf;

class ReturnNumberSaverTest : public BackendTest {};

TEST_P(ReturnNumberSaverTest, StoresTheDialogsValuesAndKeepsTheRest) {
  TrackerRegistry registry(pool());
  TrackerRecord first;
  first.name = "first";
  first.imei = "358899001234567";
  first.prefix = "+886";
  first.phone = "0912345678";
  first.icon = 4;
  TrackerRecord second = first;
  second.name = "second";
  second.imei = "358899001234568";
  ASSERT_TRUE(registry.Add(first).ok);
  ASSERT_TRUE(registry.Add(second).ok);

  commands::ReturnNumberDialogModel dialog;
  dialog.enableIndex = 1;
  dialog.defaultNumber = "+886955555555";
  commands::RegistryReturnNumberSaver saver(registry);
  dialog.AfterSend(CommandTargetOf(*registry.FindByImei(second.imei)), saver);
  EXPECT_EQ(saver.lastMessage(), "");

  TrackerRegistry reloaded(pool());
  reloaded.Load();
  const auto stored = reloaded.FindByImei(second.imei);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->enableDefault, 1);
  EXPECT_EQ(stored->defaultNumber, "+886955555555");
  EXPECT_EQ(stored->name, "second");
  EXPECT_EQ(stored->icon, 4);
  EXPECT_EQ(reloaded.FindByImei(first.imei)->defaultNumber, "");
  EXPECT_EQ(reloaded.Snapshot()[1].imei, second.imei);  // keeps its place in the list
  const commands::CommandTarget target = CommandTargetOf(*stored);
  EXPECT_EQ(target.defaultNumber, "+886955555555");
  EXPECT_EQ(target.prefix, "+886");

  // A tracker deleted meanwhile is left alone.
  saver.SaveReturnNumber("000000000000000", 1, "x");
  EXPECT_EQ(registry.Size(), 2u);
}

NORVANE_ON_BOTH_BACKENDS(ReturnNumberSaverTest);

}  // namespace
}  // namespace norvane::test
