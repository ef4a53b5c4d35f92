// The COM port scan over real pseudo-terminals ("COMn" links in a folder)
// with the GSM-module simulator answering on some of them.
#include "serial/com_port_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/gsm_module_simulator.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace norvane::serial {
namespace {

using namespace std::chrono_literals;
using test::GsmModuleOptions;
using test::GsmModuleSimulator;
using test::ModuleModel;
using test::PtyPair;
using test::TempDir;

constexpr std::chrono::milliseconds kProbe{400};

class RecordingListener : public ScanListener {
 public:
  void AddLine(const std::string& line) override { lines.push_back(line); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void DispatchPending() override { ++dispatches; }
  bool CancelRequested() override { return cancelAfterLines >= 0 && static_cast<int>(lines.size()) >= cancelAfterLines; }

  std::vector<std::string> lines;
  std::vector<std::string> messages;
  int dispatches = 0;
  int cancelAfterLines = -1;
};

class ComPortScanTest : public ::testing::Test {
 protected:
  // A pseudo-terminal linked as COM`port`, with a module on it unless `options` is empty.
  void Plug(unsigned port, std::optional<GsmModuleOptions> options) {
    ptys_.push_back(std::make_unique<PtyPair>());
    ptys_.back()->LinkAs(dir_ / ("COM" + std::to_string(port)));
    if (options) modules_.push_back(std::make_unique<GsmModuleSimulator>(*ptys_.back(), *options));
  }
  LineOpener Opener() const { return TermiosLineOpener((dir_.path() / "COM{port}").string()); }

  TempDir dir_;
  std::vector<std::unique_ptr<PtyPair>> ptys_;
  std::vector<std::unique_ptr<GsmModuleSimulator>> modules_;
};

TEST(ComPortScanOrder, PreferredPortFirstThenOneToTwentyWithoutIt) {
  const std::vector<unsigned> order = ScanPortOrder(5);
  ASSERT_EQ(order.size(), 20u);
  EXPECT_EQ(std::vector<unsigned>(order.begin(), order.begin() + 6), (std::vector<unsigned>{5, 1, 2, 3, 4, 6}));
  EXPECT_EQ(order.back(), 20u);
  EXPECT_EQ(ScanPortOrder(42).size(), 21u);  // a preferred port outside 1 to 20 is an extra one
  EXPECT_EQ(ScanPortOrder(42).front(), 42u);
  EXPECT_EQ(ScanResultPort(std::nullopt), 3u);
  EXPECT_EQ(ScanResultPort(12u), 12u);
}

TEST_F(ComPortScanTest, FindsTheModuleAfterPortsThatAreMissingOrSilent) {
  GsmModuleOptions silent;
  silent.ignored = {"4", "at+cmgf=1"};
  Plug(1, silent);
  Plug(3, GsmModuleOptions{});  // a KV-220 answers "OK" with its echo and line breaks around it
  RecordingListener listener;
  const auto found = ScanComPorts(Opener(), 5, ScanVariant::kTwoProbes, listener, kProbe);
  ASSERT_EQ(found, std::optional<unsigned>(3));
  EXPECT_EQ(listener.lines, (std::vector<std::string>{"COM Port : 5 Not Find", "COM Port : 1 Not Find",
                                                      "COM Port : 2 Not Find", "COM Port : 3 Find"}));
  EXPECT_EQ(listener.messages, std::vector<std::string>{"COM Port : 3 Find"});
  EXPECT_EQ(listener.dispatches, 4);
}

TEST_F(ComPortScanTest, TwoProbeVariantTriesTheRamProbeFirst) {
  GsmModuleOptions kv310;
  kv310.model = ModuleModel::kKv310;
  Plug(2, kv310);
  RecordingListener listener;
  ASSERT_EQ(ScanComPorts(Opener(), 2, ScanVariant::kTwoProbes, listener, kProbe), std::optional<unsigned>(2));
  EXPECT_EQ(modules_.front()->commands(), std::vector<std::string>{"4"});  // answered, so no second probe
}

TEST_F(ComPortScanTest, NoModuleAnywhereListsEveryPortAndSaysSo) {
  RecordingListener listener;
  EXPECT_EQ(ScanComPorts(Opener(), 3, ScanVariant::kCmgfOnly, listener, kProbe), std::nullopt);
  ASSERT_EQ(listener.lines.size(), 20u);
  EXPECT_EQ(listener.lines.front(), "COM Port : 3 Not Find");
  EXPECT_EQ(listener.messages, std::vector<std::string>{kScanNoDeviceMessage});
  EXPECT_EQ(listener.dispatches, 0);  // variant 1 does not pump between ports
}

TEST_F(ComPortScanTest, ModuleAnsweringAfterTheProbeTimeIsNotFound) {
  GsmModuleOptions late;
  late.replyDelay = kProbe * 3;
  Plug(4, late);
  RecordingListener listener;
  EXPECT_EQ(ScanComPorts(Opener(), 4, ScanVariant::kCmgfOnly, listener, kProbe), std::nullopt);
  EXPECT_EQ(listener.lines.front(), "COM Port : 4 Not Find");
}

TEST_F(ComPortScanTest, BusyPortCountsAsNotFound) {
  Plug(6, GsmModuleOptions{});
  SerialPort holder(Opener());
  ASSERT_TRUE(holder.OpenPort(nullptr, 512, 6, 115200, 'N', 8, 1, kEventRxChar));
  RecordingListener listener;
  EXPECT_EQ(ScanComPorts(Opener(), 6, ScanVariant::kCmgfOnly, listener, kProbe), std::nullopt);
  EXPECT_EQ(listener.lines.front(), "COM Port : 6 Not Find");
}

TEST_F(ComPortScanTest, CancelStopsBeforeTheNextPort) {
  Plug(9, GsmModuleOptions{});
  for (ScanVariant variant : {ScanVariant::kTwoProbes, ScanVariant::kCmgfOnly}) {
    RecordingListener listener;
    listener.cancelAfterLines = 2;
    EXPECT_EQ(ScanComPorts(Opener(), 5, variant, listener, kProbe), std::nullopt);
    EXPECT_EQ(listener.lines, (std::vector<std::string>{"COM Port : 5 Not Find", "COM Port : 1 Not Find"}));
    EXPECT_TRUE(listener.messages.empty());
  }
}

}  // namespace
}  // namespace norvane::serial
