// Responsiveness of the desktop program under live load: 100 trackers report
// over loopback through the real GPRS service and report intake into the main
// window (map shown, track points on) while a 10 ms heartbeat timer measures
// how long the window's event loop ever went without running. With --console
// the window runs no service: a real norvane-server on the same SQLite
// database takes the reports, and the window follows it as a console.
//
//   desktop_intake_bench [--rate R] [--seconds T] [--trackers N] [--no-track] [--console [--server PATH]]
// (the server's default path is that of the build tree: ../server/norvane-server)
// Prints the longest and the 99th-percentile stall, and checks that every
// report was answered and stored.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/desktop_gprs_service.h"
#include "app/gprs_tool_pane.h"
#include "app/live_intake.h"
#include "app/main_window.h"
#include "app/map_scheme.h"
#include "app/map_view.h"
#include "app/template_folder.h"
#include "app/user_notices.h"
#include "bench/loadgen_report_text.h"
#include "bench/loopback_connection.h"
#include "platform/xdg_paths.h"
#include "tests/store/test_data_source.h"
#include "tests/support/server_process.h"
#include "tracking/console_follower.h"

namespace {

using Clock = std::chrono::steady_clock;
// The timer's period, which is also the normal part of each measured gap; main subtracts it from
// the longest gap to get the stall.
constexpr int kHeartbeatMs = 10;
constexpr int kStartTimeoutMs = 60000;
constexpr int kDrainTimeoutMs = 30000;
// A 15-digit base. Tracker i uses kFirstImei + i when it is registered, when it reports and when
// its rows are counted, so the three places must agree.
constexpr long long kFirstImei = 357700000000000LL;

// Takes the place of message boxes, so none can open and hold up an unattended run. Texts go to
// stderr and into a count that the summary prints; a question is answered No.
class CountingNotices : public norvane::app::UserNotices {
 public:
  void ShowMessage(const QString& text, const QString& caption) override {
    ++shown;
    std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
  }
  bool AskYesNo(const QString&, const QString&) override { return false; }
  int shown = 0;
};

// Sends `rate` reports a second in total, round robin over the trackers, and counts the answers.
void Drive(uint16_t port, int trackers, int rate, int seconds, std::atomic<long long>& sent,
           std::atomic<long long>& answered) {
  // One connection per tracker, held for the whole run: fds[i] belongs to the tracker with IMEI
  // kFirstImei + i.
  std::vector<int> fds;
  for (int i = 0; i < trackers; ++i) fds.push_back(norvane::bench::ConnectLoopback(port));
  const long long total = static_cast<long long>(rate) * seconds;
  const auto start = Clock::now();
  for (long long n = 0; n < total; ++n) {
    // Each report has a due time counted from the start, not from the previous report, so a late
    // one does not delay the rest. At rate 10, report 25 is due after 25 * 1000000 / 10
    // microseconds, or 2.5 s.
    std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / rate));
    const int i = static_cast<int>(n % trackers);
    // The integer division gives the round: with 100 trackers, report 250 is tracker 50 in round
    // 2, so its angle is 0.10. The position therefore changes a little from one round to the next.
    const double angle = static_cast<double>(n / trackers) * 0.05;
    const std::string report = norvane::bench::TrackerReport(
        std::to_string(kFirstImei + i), 2, 25.0 + 0.01 * i + 0.001 * angle, 121.5 + 0.001 * angle, 20.0, 90,
        std::time(nullptr));
    // Only a send that took bytes counts as sent. MSG_NOSIGNAL turns a closed connection into an
    // error return, where SIGPIPE would end the program.
    if (send(fds[static_cast<size_t>(i)], report.data(), report.size(), MSG_NOSIGNAL) > 0) ++sent;
    char buffer[256];
    // Collects whatever has arrived on all sockets without waiting, so reading answers does not
    // upset the send schedule. A socket's loop ends when nothing is waiting or the peer has
    // closed.
    for (int fd : fds) {
      for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
        // Counts '!' characters, not reads, so two answers that arrive in one read count as two.
        // This relies on one '!' per answer.
        answered += std::count(buffer, buffer + got, '!');
      }
    }
  }
  // After the last report, late answers get up to 30 s; the loop ends sooner once the count has
  // caught up with `sent`.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kDrainTimeoutMs);
  while (answered < sent && Clock::now() < deadline) {
    char buffer[256];
    for (int fd : fds) {
      for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
        answered += std::count(buffer, buffer + got, '!');
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Closed only after the wait above, since answers still on their way would be lost with the
  // connection.
  for (int fd : fds) close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  int rate = 10;
  int seconds = 20;
  int trackers = 100;
  bool showTrack = true;
  bool console = false;
  std::string serverPath = (norvane::ProgramFolder() / ".." / "server" / "norvane-server").string();
  // The flags without a value are looked for at every position, the last one included.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--no-track")) showTrack = false;
    if (!std::strcmp(argv[i], "--console")) console = true;
  }
  for (int i = 1; i + 1 < argc; ++i) {  // a flag between the pairs must not shift them
    // atoi gives 0 for text that is not a number. The minimum of 1 keeps Drive from dividing by a
    // zero rate or tracker count.
    if (!std::strcmp(argv[i], "--rate")) rate = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--trackers")) trackers = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--server")) serverPath = argv[i + 1];
  }
  norvane::app::RegisterPageSchemes();
  // Qt needs this attribute set before the application object is created.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);

  norvane::test::TempDir config;
  // Set before the window is built, so that configuration looked up through XDG_CONFIG_HOME comes
  // from the temporary folder and not from the user's own.
  norvane::test::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
  norvane::test::TestDataSource database(norvane::test::Backend::kSqlite);
  norvane::ConnectionPool pool(database.source());
  norvane::TrackerRegistry registry(pool);
  norvane::PositionLog log(pool);
  // Registers the trackers that Drive will report for; the icon numbers repeat from 0 to 9.
  for (int i = 0; i < trackers; ++i) {
    norvane::TrackerRecord tracker;
    tracker.imei = std::to_string(kFirstImei + i);
    tracker.name = "Load " + std::to_string(i);
    tracker.icon = i % 10;
    registry.Add(tracker);
  }
  registry.Load();
  norvane::Settings settings;
  settings.tileServer.clear();
  // Port 0 leaves the choice of a free port to the system, so the number has to be asked of the
  // running service below.
  settings.port = 0;
  settings.consoleMode = console;
  // Stays null when the window runs its own service; the shutdown below tests for that.
  std::unique_ptr<norvane::test::ServerProcess> server;
  if (console) {
    // The server gets the data source name that the window's pool uses, so the reports it stores
    // are the ones the window can follow.
    server = std::make_unique<norvane::test::ServerProcess>(
        serverPath, norvane::test::ServerOptions{{"--dsn", database.source().name},
                                                          {"ODBCINI=" + norvane::test::UseTestOdbcIni()}});
    if (!server->started()) {
      std::fprintf(stderr, "norvane-server did not start:\n%s\n", server->Stderr().c_str());
      return 1;
    }
  }
  CountingNotices notices;
  norvane::app::MainWindow window({settings, registry, log, norvane::app::TemplateFolder(), &notices});
  window.resize(1400, 900);
  window.show();
  QSignalSpy started(&window.map(), &norvane::app::MapView::mapStarted);
  // Waiting runs the event loop, which the map needs in order to start. The load begins only
  // afterwards, so start-up time does not count as a stall.
  if (!started.wait(kStartTimeoutMs)) {
    std::fprintf(stderr, "the map did not start\n");
    return 1;
  }
  window.gprsTool().showTrackBox()->setChecked(showTrack);
  window.StartGprsService();
  // Read after the service was started, because the number is not known before. In console mode
  // the trackers connect to the server process instead.
  const auto port = static_cast<uint16_t>(console ? server->port() : window.gprs().Port());
  // A console must be following the server before the load begins; its status label is the sign.
  // The wait keeps the event loop running.
  if (console && !QTest::qWaitFor(
                     [&] { return window.consoleStatusLabel()->text().startsWith(norvane::kFollowingText); },
                     kStartTimeoutMs)) {
    std::fprintf(stderr, "the console did not find the server: %s\n",
                 qPrintable(window.consoleStatusLabel()->text()));
    return 1;
  }

  std::vector<qint64> gaps;
  std::vector<std::pair<qint64, qint64>> longGaps;  // (ms since the load began, gap)
  QElapsedTimer sinceBeat;
  QElapsedTimer sinceStart;
  sinceBeat.start();
  sinceStart.start();
  QTimer heartbeat;
  heartbeat.setInterval(kHeartbeatMs);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    // restart() returns the time since the last beat and starts the next measurement in one step.
    // An undisturbed loop gives about 10 ms; a blocked one gives a single long gap, because missed
    // beats are not made up.
    gaps.push_back(sinceBeat.restart());
    if (gaps.back() > 10 * kHeartbeatMs) longGaps.emplace_back(sinceStart.elapsed(), gaps.back());
  });
  heartbeat.start();

  std::atomic<long long> sent{0};
  std::atomic<long long> answered{0};
  std::atomic<bool> done{false};
  // The load runs on its own thread, so its sleeps and socket calls do not hold up the event loop
  // being measured. The counters are atomic because both threads use them.
  std::thread driver([&] {
    Drive(port, trackers, rate, seconds, sent, answered);
    done = true;
  });
  while (!done) QTest::qWait(50);
  driver.join();
  // An answered report may not be listed yet, so the window gets up to 30 s to catch up. The
  // heartbeat still runs, so stalls in this phase count too.
  const bool allListed =
      QTest::qWaitFor([&] { return window.intake().shownCount() >= static_cast<uint64_t>(sent.load()); }, kDrainTimeoutMs);
  // Stopped before the service, so that the time taken by the shutdown is not measured.
  heartbeat.stop();
  window.StopGprsService();
  if (server) server->Stop();

  long long stored = 0;
  // Counts the rows in the database itself, as a check apart from the answers and the window's own
  // count.
  for (int i = 0; i < trackers; ++i) {
    log.Query({std::to_string(kFirstImei + i), norvane::LogTimeType::kLocalTime, 0, 2000000000},
              [&](norvane::PositionReport&&) { ++stored; });
  }
  std::vector<qint64> sorted = gaps;
  std::sort(sorted.begin(), sorted.end());
  const qint64 worst = sorted.empty() ? 0 : sorted.back();
  // With 2000 gaps this is index 1980. The index stays below the size for any list that is not
  // empty; a single gap gives index 0.
  const qint64 p99 = sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
  // A longest gap of 130 ms is a stall of 120 ms.
  const qint64 stall = std::max<qint64>(0, worst - kHeartbeatMs);
  std::printf("%s: trackers %d, %d reports/s for %d s: sent %lld, answered %lld, stored %lld, listed %llu\n",
              console ? "console of norvane-server" : "own GPRS service", trackers,
              rate, seconds, sent.load(), answered.load(), stored,
              static_cast<unsigned long long>(window.intake().shownCount()));
  std::printf("event loop: %zu heartbeats of %d ms, longest gap %lld ms (stall %lld ms), 99th percentile %lld ms, "
              "notices %d\n", gaps.size(), kHeartbeatMs, static_cast<long long>(worst), static_cast<long long>(stall),
              static_cast<long long>(p99), notices.shown);
  // This list and the verdict use different limits: a gap of 105 ms is listed, yet its stall of 95
  // ms still passes.
  for (const auto& [at, gap] : longGaps) {
    std::printf("  gap of %lld ms ending %lld ms after the load began\n", static_cast<long long>(gap),
                static_cast<long long>(at));
  }
  // Stored and answered must equal `sent` exactly, so a report stored twice fails the run just as
  // a lost one does.
  const bool ok = stored == sent && answered == sent && allListed && stall <= 100;
  std::printf("%s\n", ok ? "PASS: every report stored, answered and listed, no stall over 100 ms" : "FAIL");
  return ok ? 0 : 1;
}
