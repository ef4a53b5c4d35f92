// The SMS link against an SQL backend of the gateway: the real injector
// queuing into an SQLite database (libdbi's sqlite3 driver) made from the
// schema the gammu-smsd package ships, the outcome read back from its tables,
// and the real daemon sending through Gammu's dummy phone driver.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "skype/skype_link.h"
#include "tests/skype/gateway_database.h"
#include "tests/skype/recording_notices.h"
#include "tests/skype/smsd_daemon.h"
#include "tests/support/temp_dir.h"

namespace norvane {
namespace {

constexpr const char* kNumber = "+886912345678";
constexpr const char* kGammuWithoutPhone = "[gammu]\ndevice = /dev/null\nconnection = at\n";

class SqlBackendTest : public ::testing::Test {
 protected:
  void WriteConfig(const std::string& smsdLines, const std::string& gammuSection = kGammuWithoutPhone) {
    std::ofstream(config_) << gammuSection << "\n[smsd]\n" << smsdLines;
  }

  // Sends through a fresh link and returns it, with the refusal (if any) in the failure message.
  std::unique_ptr<CSkype> Send(const std::string& text, test::RecordingNotices& notices) {
    auto link = std::make_unique<CSkype>(config_, notices);
    EXPECT_TRUE(link->Create());
    EXPECT_TRUE(link->SendSmsBySkype(kNumber, text)) << (notices.boxes.empty() ? "" : notices.boxes.back());
    return link;
  }

  test::TempDir dir_;
  test::GatewayDatabase db_{dir_ / "smsd.db"};
  std::filesystem::path config_ = dir_ / "smsdrc";
};

TEST_F(SqlBackendTest, QueuesTheTextAsARowOfTheOutboxTable) {
  WriteConfig(db_.SmsdLines());
  test::RecordingNotices notices;
  // Quotes and statement syntax in the text must be stored as typed.
  const std::string text = "?7,358899001234567,4,'); DELETE FROM outbox; --\"`$(x)!";
  const auto link = Send(text, notices);

  const std::vector<test::OutboxRow> outbox = db_.Outbox();
  ASSERT_EQ(outbox.size(), 1u);
  EXPECT_EQ(outbox[0].number, kNumber);
  EXPECT_EQ(outbox[0].text, text);
  EXPECT_EQ(notices.statuses, (std::vector<std::string>{"Sending..."}));
  EXPECT_TRUE(notices.boxes.empty());

  link->PollStatus();  // no daemon has taken it yet
  EXPECT_EQ(link->PendingCount(), 1u);
  EXPECT_EQ(notices.statuses.size(), 1u);
}

TEST_F(SqlBackendTest, ReportsWhatTheGatewayRecordedInSentItems) {
  // What the daemon writes once it has tried each segment (simulated on the same
  // tables: a dummy phone always succeeds), and what the operator then sees.
  struct Case {
    const char* what;
    std::vector<std::string> segmentStatuses;
    const char* status;
  };
  const Case cases[] = {
      {"sent without a report asked", {"SendingOKNoReport"}, "Sent"},
      {"sent, report awaited", {"SendingOK"}, "Sent"},
      {"delivered", {"DeliveryOK"}, "Sent"},
      {"both segments sent", {"SendingOK", "SendingOK"}, "Sent"},
      {"the phone failed to send", {"SendingError"}, "Failed"},
      {"the report says failed", {"DeliveryFailed"}, "Failed"},
      {"the daemon failed", {"Error"}, "Failed"},
      {"the second of two segments failed", {"SendingOK", "SendingError"}, "Failed"},
      {"removed without a record", {}, "Done"},
  };
  WriteConfig(db_.SmsdLines());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::RecordingNotices notices;
    const auto link = Send("?8,358899001234567,+886223456789!", notices);
    const int64_t id = db_.Outbox().back().id;
    link->PollStatus();
    ASSERT_EQ(link->PendingCount(), 1u);

    db_.Deliver(id, c.segmentStatuses);
    link->PollStatus();
    EXPECT_EQ(link->PendingCount(), 0u);
    EXPECT_EQ(notices.statuses, (std::vector<std::string>{"Sending...", c.status}));
    if (std::string(c.status) == "Failed") {
      ASSERT_EQ(notices.boxes.size(), 1u);
      EXPECT_EQ(notices.boxes[0], std::string("SMS to ") + kNumber + " failed, please check the SMS gateway and the number.");
    } else {
      EXPECT_TRUE(notices.boxes.empty()) << notices.boxes[0];
    }
  }
}

TEST_F(SqlBackendTest, ShowsTheInjectorsReasonForABackendItRefuses) {
  struct Case {
    const char* what;
    std::string smsdLines;
    const char* reason;  // the injector's last line
  };
  const Case cases[] = {
      {"an SQL driver that does not exist", "service = sql\ndriver = no_such_driver\ndatabase = smsd.db\n",
       "Failed to inject message: Failed to initialize DB driver."},
      {"a service that does not exist", "service = no_such_service\n", "Failed to read config:"},
      {"a database folder that does not exist",
       "service = sql\ndriver = sqlite3\ndbdir = " + (dir_ / "missing").string() + "/\ndatabase = smsd.db\n",
       "Failed to inject message: Failed to connect to database."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteConfig(c.smsdLines);
    test::RecordingNotices notices;
    CSkype link(config_, notices);
    ASSERT_TRUE(link.Create());
    EXPECT_FALSE(link.SendSmsBySkype(kNumber, "?8,1,2!"));
    ASSERT_EQ(notices.boxes.size(), 1u);
    const std::string& box = notices.boxes[0];
    EXPECT_TRUE(box.starts_with(std::string("SMS to ") + kNumber + " was not sent (" + c.reason)) << box;
    EXPECT_NE(box.find(config_.string()), std::string::npos) << box;
    EXPECT_TRUE(notices.statuses.empty());
    EXPECT_EQ(link.PendingCount(), 0u);
  }
  EXPECT_TRUE(db_.Outbox().empty());
}

TEST_F(SqlBackendTest, TheRealDaemonSendsTheQueuedMessageThroughADummyPhone) {
  const auto phone = dir_ / "phone";
  std::filesystem::create_directory(phone);
  WriteConfig(db_.SmsdLines() + "loopsleep = 1\ncommtimeout = 1\nsendtimeout = 10\ncheckbattery = 0\ncheckSignal = 0\n",
              "[gammu]\nmodel = dummy\nconnection = none\ndevice = " + phone.string() + "\n");
  test::SmsdDaemon daemon(config_, dir_ / "daemon.log");
  ASSERT_TRUE(daemon.started());

  test::RecordingNotices notices;
  const auto link = Send("?8,358899001234567,+886223456789!", notices);
  const int64_t id = db_.Outbox().at(0).id;
  // The daemon takes its time; a generous bound only keeps a broken run from hanging.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (link->PendingCount() > 0 && std::chrono::steady_clock::now() < bound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    link->PollStatus();
  }
  ASSERT_EQ(link->PendingCount(), 0u) << daemon.Output();
  EXPECT_EQ(notices.statuses, (std::vector<std::string>{"Sending...", "Sent"})) << daemon.Output();
  EXPECT_EQ(db_.SentStatuses(id), (std::vector<std::string>{"SendingOKNoReport"}));
  EXPECT_TRUE(db_.Outbox().empty());
  EXPECT_TRUE(notices.boxes.empty());
}

}  // namespace
}  // namespace norvane
