// One tracker's day (about 8,640 reports) out of 10 million, found and paged
// through the store layer, against the same query in the sqlite3 shell on the
// same file.
//
//   store_query_bench [--db FILE] [--rows N] [--repeat R]
// The file is generated once (by the sqlite3 shell, in one transaction, indexes
// built afterwards) and reused by later runs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "store/data_source.h"
#include "store/odbc_statement.h"
#include "store/position_log.h"
#include "store/query_pages.h"
#include "tests/store/test_data_source.h"

// Times one tracker's day on one SQLite file twice: in this process through ConnectionPool,
// PositionLog and QueryPages, and in a sqlite3 child process. main registers the data source,
// opens it, refills gpslog when its row count differs from the one asked for, then times the store
// side and after it the shell side. RunShell carries both the fill script and the timed queries.
// The ratio means something only while main's LogRange and QueryText keep the same tracker and
// bounds.
extern char** environ;

namespace {

constexpr long long kDefaultRows = 10000000;
constexpr int kTrackers = 1157;  // 10 million rows give each about 8,640: one report every 10 s for a day
constexpr int32_t kBaseTime = 1214550000;
constexpr int32_t kSecondsPerDay = 86400;
constexpr int kDefaultRepeat = 20;
// Must stay what Generate's printf pattern gives for i % kTrackers == 0: the prefix 356000000
// followed by 000000.
constexpr const char* kImei = "356000000000000";  // tracker 0

class PrintingNotice : public norvane::DataStoreNotice {
 public:
  void ShowError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

// Runs the sqlite3 shell on `db` with `script` as its input; returns its output.
std::string RunShell(const std::string& db, const std::string& script) {
  // A writable array, because mkstemp puts the chosen name in place of the X's.
  char scriptPath[] = "/tmp/norvane-bench-XXXXXX";
  const int scriptFd = mkstemp(scriptPath);
  if (scriptFd < 0) return {};
  if (write(scriptFd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) return {};
  close(scriptFd);
  const std::string outputPath = std::string(scriptPath) + ".out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, scriptPath, O_RDONLY, 0);
  // Output goes to a file and not a pipe, so the parent can wait for the shell to end before it
  // reads, however much the shell prints.
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> words = {"sqlite3", "-batch", db};
  std::vector<char*> argv;
  // argv points into the strings of `words`, so that vector must stay unchanged until the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // If the shell can't be started the result is empty text, which ShellSeconds reports as -1.
  if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream output(outputPath);
  std::stringstream text;
  text << output.rdbuf();
  unlink(scriptPath);
  unlink(outputPath.c_str());
  return text.str();
}

long long RowCount(norvane::ConnectionPool& pool) {
  auto connection = pool.Acquire();
  auto statement = connection->CreateStatement();
  statement->Execute("select count(*) from gpslog");
  // A failed bind or an empty result counts as 0 rows, so main sees a mismatch and fills the
  // table.
  return statement->Bind() && statement->FetchFirst() ? std::stoll(statement->GetValue(0)) : 0;
}

void Generate(const std::string& db, long long rows) {
  std::printf("generating %lld rows in %s ...\n", rows, db.c_str());
  std::fflush(stdout);
  std::ostringstream script;
  script << "pragma synchronous=off;\n"
            "drop index if exists gpslog_imei_receive;\ndrop index if exists gpslog_imei_gps_key;\n"
            "delete from gpslog;\nbegin;\n"
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < "
         << rows - 1
         << ")\n"
            "insert into gpslog (imei, source_tel, receive_date, receive_time, receive_time_long, gps_pos_lat,"
            " gps_pos_lon, gps_time_long, gps_date, gps_time, gps_status, gps_altitude, gps_speed, gps_direciton,"
            " gps_number, message_status)\n"
            "select printf('356000000%06d', i % "
         << kTrackers << "), '', '2008/06/27', '13:05:09', " << kBaseTime << " + (i / " << kTrackers
         << ") * 10, '25.04167', '121.50833', " << kBaseTime << " + (i / " << kTrackers
         << ") * 10, '2008/06/27', '05:05:09', 'GPS 3D Fix', '35.2', '18.50', '271', '7', '1.2' from n;\n"
            "commit;\n"
            "create index gpslog_imei_receive on gpslog (imei, receive_time_long);\n"
            "create unique index gpslog_imei_gps_key on gpslog (imei, gps_time_long, report_key);\n";
  RunShell(db, script.str());
}

std::string QueryText() {
  // Both bounds are exclusive, hence the - 1 to take in the report at kBaseTime itself. Steps 0 to
  // 8639 fall inside, 8,640 reports; with the default rows tracker 0 has steps up to 8643, and the
  // last four stay out.
  return "select * from gpslog where imei = '" + std::string(kImei) + "' and receive_time_long > " +
         std::to_string(kBaseTime - 1) + " and receive_time_long < " + std::to_string(kBaseTime + kSecondsPerDay) +
         " order by receive_time_long asc;\n";
}

double ShellSeconds(const std::string& db, int repeat) {
  std::string script = ".timer on\n";
  // .once diverts just the next statement's rows, so the timer lines still reach the output that
  // is parsed below.
  for (int i = 0; i < repeat; ++i) script += ".once /dev/null\n" + QueryText();
  const std::string output = RunShell(db, script);
  std::vector<double> runs;
  for (size_t at = output.find("real "); at != std::string::npos; at = output.find("real ", at + 1)) {
    // Skips the five characters of "real "; stod then stops at the first character after the
    // number.
    runs.push_back(std::stod(output.substr(at + 5)));
  }
  if (runs.empty()) return -1;
  std::sort(runs.begin(), runs.end());
  // With an even count this is the upper of the two middle values: of 20 runs, the eleventh
  // smallest. main takes its own median the same way.
  return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string db = "/tmp/norvane-bench-10m.db";
  long long rows = kDefaultRows;
  int repeat = kDefaultRepeat;
  // Options are read as name and value pairs; a last word without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--db")) db = argv[i + 1];
    if (!std::strcmp(argv[i], "--rows")) rows = std::atoll(argv[i + 1]);
    // At least one run, so that main's median has an element to read.
    if (!std::strcmp(argv[i], "--repeat")) repeat = std::max(1, std::atoi(argv[i + 1]));
  }
  norvane::test::UseTestOdbcIni();
  PrintingNotice notice;
  if (!norvane::RegisterDataSource("KV310BENCH", db, "benchmark", notice)) return 1;
  norvane::ConnectionPool pool(norvane::OpenDataStore("KV310BENCH", notice));
  // Any difference rebuilds the table, so a smaller --rows on a large file replaces its contents.
  if (RowCount(pool) != rows) Generate(db, rows);
  std::printf("rows in gpslog: %lld\n", RowCount(pool));

  norvane::PositionLog log(pool);
  const norvane::LogRange range{kImei, norvane::LogTimeType::kLocalTime, kBaseTime - 1, kBaseTime + kSecondsPerDay};
  std::vector<double> runs;
  size_t found = 0;
  for (int r = 0; r < repeat + 1; ++r) {  // the first run warms the page cache for both sides
    const auto start = std::chrono::steady_clock::now();
    norvane::QueryPages pages;
    log.Query(range, [&](norvane::PositionReport&& report) { pages.Append(std::move(report)); });
    pages.Finish();
    // The empty loop is part of the measured work: it shows each page in turn until ShowPage
    // reports there is none.
    for (int page = 0; pages.ShowPage(page); ++page) {
    }
    // Run 0 is left out, so `repeat` + 1 passes leave `repeat` timings.
    if (r > 0) runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    found = pages.totalRecords();
  }
  std::sort(runs.begin(), runs.end());
  const double ours = runs[runs.size() / 2];
  const double shell = ShellSeconds(db, repeat);
  std::printf("one tracker's day: %zu reports\n", found);
  std::printf("store layer (query + pages of 200), median of %d: %.1f ms\n", repeat, ours * 1e3);
  std::printf("sqlite3 shell, same query, median of %d: %.1f ms\n", repeat, shell * 1e3);
  if (shell > 0) std::printf("ratio store/shell: %.2f\n", ours / shell);
  return 0;
}
