// A tracker whose answer got lost sends its report again, on the same
// connection or after connecting anew: it is answered again, and the report is
// stored once. Fake tracker over loopback, the real GPRS service and intake,
// real databases.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>

#include "gprs/gprs_service.h"
#include "tests/gprs/fake_tracker.h"
#include "tests/tracking/quiet_sink.h"
#include "tests/store/backend_test.h"
#include "tracking/report_intake.h"

namespace norvane::test {
namespace {

constexpr const char* kImei = "356000000000220";
constexpr const char* kAnswer = "$OK!";

std::string Report(const std::string& date) {
  return "$" + std::string(kImei) + ",1,3," + date + ",073000,E12130.1234,N2502.5000,10.5,3.0,100,7,A!";
}

class ResentReportIntakeTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    registry_ = std::make_unique<TrackerRegistry>(pool());
    TrackerRecord tracker;
    tracker.imei = kImei;
    tracker.name = "Driver";
    tracker.trackerType = kTrackerKv220Gprs;
    ASSERT_TRUE(registry_->Add(tracker).ok);
    log_ = std::make_unique<PositionLog>(pool());
    intake_ = std::make_unique<ReportIntake>(*registry_, *log_, sink_, 8, JournalOptions{database().folder() / "journal"});
    service_ = std::make_unique<gprs::GprsService>();
    ASSERT_TRUE(service_->Start(0, intake_.get(), INADDR_LOOPBACK)) << service_->ErrorText();
  }
  void TearDown() override {
    service_.reset();  // stops before the intake it calls goes
    intake_.reset();
    BackendTest::TearDown();
  }

  long long StoredRows() {
    long long rows = 0;
    log_->Query({kImei, LogTimeType::kLocalTime, INT32_MIN, INT64_MAX}, [&](PositionReport&&) { ++rows; });
    return rows;
  }

  QuietSink sink_;
  std::unique_ptr<TrackerRegistry> registry_;
  std::unique_ptr<PositionLog> log_;
  std::unique_ptr<ReportIntake> intake_;
  std::unique_ptr<gprs::GprsService> service_;
};

TEST_P(ResentReportIntakeTest, SameReportTwiceIsAnsweredTwiceAndStoredOnce) {
  struct Case {
    const char* name;
    const char* date;
    bool reconnect;  // the lost answer went with the connection
    long long rows;
  };
  const Case cases[] = {
      {"SameConnection", "120108", false, 1},
      {"NewConnection", "120108", true, 1},
      // No GPS date: nothing tells a resend from a new report, so both are kept.
      {"WithoutGpsDate", "000000", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database().Run("delete from gpslog");
    auto tracker = std::make_unique<FakeTracker>(service_->Port());
    tracker->Send(Report(c.date));
    ASSERT_EQ(tracker->Receive(4), kAnswer);
    if (c.reconnect) tracker = std::make_unique<FakeTracker>(service_->Port());
    tracker->Send(Report(c.date));
    EXPECT_EQ(tracker->Receive(4), kAnswer) << "a resend is answered like the first copy";
    // Answered once durable in the journal; in the database a moment later.
    for (int i = 0; i < 400 && StoredRows() < c.rows; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(StoredRows(), c.rows);
  }
}

NORVANE_ON_BOTH_BACKENDS(ResentReportIntakeTest);

}  // namespace
}  // namespace norvane::test
