#include "store/sqlite_report_writer.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "store/cg_odbc_ex.h"
#include "store/gpslog_insert.h"
#include "store/report_key.h"

namespace norvane {
namespace {
// What SQLite's automatic checkpoint does by default: a passive one past 1,000 pages.
constexpr int kAutoCheckpointFrames = 1000;
constexpr int64_t kWalFrameHeaderBytes = 24;
constexpr std::chrono::milliseconds kWalTruncateWait{200};
}  // namespace

SqliteReportWriter::SqliteReportWriter(std::filesystem::path database, std::chrono::milliseconds busyTimeout)
    : database_(std::move(database)), busyTimeout_(busyTimeout) {}

SqliteReportWriter::~SqliteReportWriter() { Close(); }

void SqliteReportWriter::InsertBatch(GpslogRows reports, const std::optional<JournalMark>& progress) {
  if (!connection_) Open();
  // The write lock from the start: a deferred transaction that meets another
  // writer only at its first insert cannot wait for it.
  Run("begin immediate");
  try {
    // Rounded down to full groups: were a statement to hold 8 rows, 21 reports would give 16, so
    // two grouped inserts and then five single ones.
    const size_t whole = reports.size() / kGpslogRowsPerStatement * kGpslogRowsPerStatement;
    for (size_t done = 0; done < whole; done += kGpslogRowsPerStatement) {
      InsertRows(reports.subspan(done, kGpslogRowsPerStatement), insertMany_);
    }
    for (size_t done = whole; done < reports.size(); ++done) InsertRows(reports.subspan(done, 1), insertOne_);
    if (progress) {
      // Bound without a copy: the caller's mark outlives the Step below, which reads it.
      sqlite3_bind_text(writeProgress_, 1, progress->journalId.data(), static_cast<int>(progress->journalId.size()),
                        SQLITE_STATIC);
      sqlite3_bind_int64(writeProgress_, 2, static_cast<sqlite3_int64>(progress->lastSequence));
      Step(writeProgress_);
    }
    Run("commit");
  } catch (const CGOdbcEx&) {
    Close();  // closing rolls back what the transaction did
    throw;
  }
}

void SqliteReportWriter::Open() {
  try {
    const int opened =
        sqlite3_open_v2(database_.c_str(), &connection_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) Fail(opened);
    sqlite3_busy_timeout(connection_, static_cast<int>(busyTimeout_.count()));
    // WAL is the file's own setting. FULL, not the driver connections'
    // NORMAL: the intake removes journal segments once their reports are
    // committed, so a commit must be on the disk, not only in the log that a
    // power loss can take back. One sync per batch.
    Run("pragma synchronous = full");
    Run("pragma temp_store = memory");
    // Every text is cut to its column before it is bound (FitGpslogColumn),
    // so gpslog's length checks hold by construction; evaluating them cost
    // about a fifth of SQLite's own time per row. Only this connection skips them.
    Run("pragma ignore_check_constraints = on");
    frameBytes_ = PageSize() + kWalFrameHeaderBytes;
    sqlite3_wal_hook(connection_, AfterCommit, this);
    const GpslogKey key = KeyOfGpslog();
    insertMany_ = Prepare(GpslogInsertStatement(kGpslogRowsPerStatement, key));
    insertOne_ = Prepare(GpslogInsertStatement(1, key));
    writeProgress_ = Prepare(kWriteJournalProgressSql);
  } catch (const CGOdbcEx&) {
    Close();
    throw;
  }
}

int SqliteReportWriter::AfterCommit(void* writer, sqlite3* connection, const char* database, int frames) {
  const auto* self = static_cast<const SqliteReportWriter*>(writer);
  // A passive checkpoint copies the log back into the file but starts it over
  // only at a moment when nobody reads; another process that reads without
  // pause (a client counting every tracker's rows under full load) left none,
  // and the log grew by 180 MB a second until the disk was full. Past the
  // bound the checkpoint waits a little for the reads under way and empties
  // the log; a longer read (an export) keeps it until a later batch, and
  // holds up each batch by no more than that little.
  if (frames * self->frameBytes_ >= static_cast<int64_t>(kSqliteWalBoundBytes)) {
    sqlite3_busy_timeout(connection, static_cast<int>(kWalTruncateWait.count()));
    sqlite3_wal_checkpoint_v2(connection, database, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(connection, static_cast<int>(self->busyTimeout_.count()));
  } else if (frames >= kAutoCheckpointFrames) {
    sqlite3_wal_checkpoint_v2(connection, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

int64_t SqliteReportWriter::QueryNumber(const char* sql, int64_t otherwise) {
  sqlite3_stmt* statement = Prepare(sql);
  const int64_t number = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : otherwise;
  sqlite3_finalize(statement);
  return number;
}

int64_t SqliteReportWriter::PageSize() { return QueryNumber("pragma page_size", 4096); }

GpslogKey SqliteReportWriter::KeyOfGpslog() {
  return QueryNumber(GpslogKeyInGpsIndexQuery().c_str(), 0) > 0 ? GpslogKey::kInGpsIndex : GpslogKey::kOwnIndex;
}

// Works from a half-open state too, since SQLite ignores null here. Statements go first:
// sqlite3_close refuses a connection that still has some.
void SqliteReportWriter::Close() {
  for (sqlite3_stmt** statement : {&insertMany_, &insertOne_, &writeProgress_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  sqlite3_close(connection_);
  connection_ = nullptr;
}

void SqliteReportWriter::Run(const char* sql) {
  const int result = sqlite3_exec(connection_, sql, nullptr, nullptr, nullptr);
  if (result != SQLITE_OK) Fail(result);
}

sqlite3_stmt* SqliteReportWriter::Prepare(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  // The length counts the terminating zero, which spares SQLite a copy of the text.
  const int result = sqlite3_prepare_v3(connection_, sql.c_str(), static_cast<int>(sql.size() + 1),
                                        SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (result != SQLITE_OK) Fail(result);
  return statement;
}

// Parameters are numbered straight through, each report's columns followed by its key: with 16
// columns, the first report takes 1 to 17 and the second starts at 18. `reports` must fill the
// statement's rows exactly, as a parameter left unbound counts as NULL.
void SqliteReportWriter::InsertRows(GpslogRows reports, sqlite3_stmt* statement) {
  // SQLite reads bound texts only in the step: the texts made to fit and the
  // keys live until then.
  std::string scratch[kGpslogRowsPerStatement][std::size(kGpslogReportColumns)];
  std::optional<std::string> keys[kGpslogRowsPerStatement];
  int parameter = 1;
  for (size_t r = 0; r < reports.size(); ++r) {
    const PositionReport& report = *reports[r];
    for (size_t i = 0; i < std::size(kGpslogReportColumns); ++i, ++parameter) {
      const GpslogReportColumn& column = kGpslogReportColumns[i];
      if (column.text) {
        const std::string_view text = FitGpslogColumn(report.*column.text, column.maxCharacters, scratch[r][i]);
        sqlite3_bind_text(statement, parameter, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      } else {
        sqlite3_bind_int64(statement, parameter, report.*column.time);
      }
    }
    keys[r] = ReportKey(report);
    if (keys[r]) sqlite3_bind_text(statement, parameter, keys[r]->data(), static_cast<int>(keys[r]->size()), SQLITE_STATIC);
    else sqlite3_bind_text(statement, parameter, "", 0, SQLITE_STATIC);
    ++parameter;
  }
  Step(statement);
}

// Resets and unbinds before looking at the result, so that a failed statement, too, keeps no
// pointers to the caller's texts.
void SqliteReportWriter::Step(sqlite3_stmt* statement) {
  const int result = sqlite3_step(statement);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (result != SQLITE_DONE) Fail(result);
}

// Keeps the low byte, the primary code: 2067, a unique constraint, becomes 19. The message must be
// read before the caller's catch closes the connection.
void SqliteReportWriter::Fail(int result) {
  // The driver's wording, so that a log line reads the same whichever path failed.
  const int code = result & 0xff;
  const std::string text = connection_ ? sqlite3_errmsg(connection_) : sqlite3_errstr(result);
  throw CGOdbcEx(CGOdbcEx::kOdbcFailure, code,
                 "Error:=" + std::to_string(code) + "\nSql state:=HY000\n" + text + " (" + std::to_string(code) + ")");
}

}  // namespace norvane
