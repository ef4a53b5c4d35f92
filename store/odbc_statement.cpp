#include "store/odbc_statement.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

#include "platform/named_thread.h"
#include "platform/number_text.h"
#include "store/cg_odbc_ex.h"
#include "store/odbc_diagnostic.h"

namespace norvane {
namespace {

// The header keeps lengths as int64_t so that it need not include the ODBC headers. Their
// addresses go to the driver as SQLLEN pointers, which works only while both are the same type.
static_assert(std::is_same_v<SQLLEN, int64_t>, "indicators are kept as int64_t");

constexpr SQLSMALLINT kColumnNameBufferBytes = 260;
// Includes the terminating zero the driver writes, so a full piece carries 4095 bytes of text.
constexpr SQLLEN kLongDataPieceBytes = 4096;
constexpr SQLLEN kDefaultTextBufferBytes = 128;
// Text columns are sized in characters; UTF-8 needs up to four bytes for one.
constexpr uint64_t kMaxBytesPerCharacter = 4;
// Wider text columns are read piecewise like long data instead of bound.
constexpr uint64_t kMaxBoundTextCharacters = 8000;
constexpr size_t kBufferAlignment = 8;

SQLHSTMT Stmt(void* handle) { return static_cast<SQLHSTMT>(handle); }

// SQL_NO_DATA is not among the good results: the fetches use that to end their loops, and the
// execute paths test for it separately.
bool IsOk(SQLRETURN result) { return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO; }

// How one result column is fetched: the C type asked of the driver, the size of its slot in the
// data block, and whether it is left unbound. Long data has a bufferLength of 0 and so takes no
// room in the block.
struct BindingChoice {
  SQLSMALLINT cType;
  SQLLEN bufferLength;
  bool longData;
};

BindingChoice ChooseBinding(SQLSMALLINT sqlType, uint64_t columnSize) {
  switch (sqlType) {
    case SQL_INTEGER: case SQL_SMALLINT: case SQL_TINYINT: case SQL_BIT:
      return {SQL_C_LONG, 4, false};
    case SQL_BIGINT:
      return {SQL_C_SBIGINT, 8, false};
    case SQL_NUMERIC: case SQL_DECIMAL: case SQL_FLOAT: case SQL_REAL: case SQL_DOUBLE:
      return {SQL_C_DOUBLE, 8, false};
    case SQL_DATE: case SQL_TYPE_DATE:
      return {SQL_C_TYPE_DATE, static_cast<SQLLEN>(sizeof(SQL_DATE_STRUCT)), false};
    case SQL_TIMESTAMP: case SQL_TYPE_TIMESTAMP:
      return {SQL_C_TYPE_TIMESTAMP, static_cast<SQLLEN>(sizeof(SQL_TIMESTAMP_STRUCT)), false};
    case SQL_CHAR: case SQL_VARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
      // Some drivers report size 0 when a text has no fixed limit, so no buffer size can be
      // derived from it.
      if (columnSize == 0 || columnSize > kMaxBoundTextCharacters) return {SQL_C_CHAR, 0, true};
      // The extra byte is for the terminating zero: a VARCHAR(50) gets 50 * 4 + 1 = 201 bytes.
      return {SQL_C_CHAR, static_cast<SQLLEN>(columnSize * kMaxBytesPerCharacter + 1), false};
    case SQL_BINARY: case SQL_VARBINARY:
      return {SQL_C_BINARY, static_cast<SQLLEN>(std::max<uint64_t>(columnSize, 1)), false};
    case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR: case -401:
      return {SQL_C_CHAR, 0, true};
    case SQL_LONGVARBINARY: case -402:
      return {SQL_C_BINARY, 0, true};
    case SQL_GUID:
      return {SQL_C_GUID, 16, false};
    default:
      return {SQL_C_CHAR, kDefaultTextBufferBytes, false};
  }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The size test must come first, since std::equal reads as many characters from b as a has. Only
  // A to Z are folded, so other bytes must match exactly and the locale plays no part.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string DateText(const SQL_DATE_STRUCT& date) {
  return FormatPadded(date.year, 4) + "-" + FormatPadded(date.month, 2) + "-" + FormatPadded(date.day, 2);
}

std::string GuidText(const SQLGUID& guid) {
  std::array<char, 40> text{};
  // The text takes 36 characters and a terminating zero, which fits the 40 bytes. The first two
  // bytes of Data4 form the fourth group: 0x0A and 0x1B give (0x0A << 8) | 0x1B, written as 0A1B.
  std::snprintf(text.data(), text.size(), "%08X-%04X-%04X-%04X-%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2,
                guid.Data3, (guid.Data4[0] << 8) | guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text.data();
}

// Fixed point with the column's decimal digits. A floating column whose driver
// reports no digits (SQLite) is shown in full rather than rounded to an integer.
std::string DoubleText(double value, SQLSMALLINT sqlType, SQLSMALLINT decimalDigits) {
  const bool approximate = sqlType == SQL_FLOAT || sqlType == SQL_REAL || sqlType == SQL_DOUBLE;
  if (approximate && decimalDigits <= 0) {
    std::array<char, 32> text{};
    // to_chars without a precision writes the shortest text that reads back as the same double, so
    // 0.1 stays "0.1"; very large or small values may come out with an exponent. That text is at
    // most 24 characters long.
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? std::string(text.data(), end) : FormatFixed(value, 6);
  }
  // Exact types come here even with 0 digits, where a whole number is what the column holds. A
  // negative digit count is taken as 0.
  return FormatFixed(value, std::max<int>(decimalDigits, 0));
}

}  // namespace

OdbcStatement::OdbcStatement(void* connectionHandle) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  // When the allocation fails there is no statement handle to ask, so the reason is read from the
  // connection.
  if (!IsOk(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(connectionHandle), &statement))) {
    const OdbcDiagnostic diagnostic = ReadOdbcDiagnostic(SQL_HANDLE_DBC, connectionHandle);
    lastError_ = "Error:=" + std::to_string(diagnostic.nativeError) + "\nSql state:=" + diagnostic.state + "\n" +
                 diagnostic.message;
    throw CGOdbcEx(CGOdbcEx::kOdbcFailure, diagnostic.nativeError, lastError_);
  }
  statement_ = statement;
  // Calls have to block until they are done: CheckExecuted would take SQL_STILL_EXECUTING for a
  // failure.
  SQLSetStmtAttr(statement, SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(SQL_ASYNC_ENABLE_OFF), 0);
  // A static cursor lets FetchFirst go back to the first row.
  SQLSetStmtAttr(statement, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
  // One row per fetch, because each column has a single slot and a single indicator.
  SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
}

OdbcStatement::~OdbcStatement() {
  SQLFreeStmt(Stmt(statement_), SQL_CLOSE);
  SQLFreeHandle(SQL_HANDLE_STMT, statement_);
}

// Must be the first call after the one that failed, as the next ODBC call on the handle discards
// its diagnostics. The layout matters too: ClassifyOdbcFailure searches a message for "Sql
// state:=" and takes the five characters after it.
void OdbcStatement::ThrowStatementError() {
  const OdbcDiagnostic diagnostic = ReadOdbcDiagnostic(SQL_HANDLE_STMT, statement_);
  lastError_ = "Error:=" + std::to_string(diagnostic.nativeError) + "\nSql state:=" + diagnostic.state + "\n" +
               diagnostic.message;
  throw CGOdbcEx(CGOdbcEx::kOdbcFailure, diagnostic.nativeError, lastError_);
}

void OdbcStatement::CheckExecuted(short result) {
  // SQL_NO_DATA: a searched delete or update that matched no row.
  if (!IsOk(result) && result != SQL_NO_DATA) ThrowStatementError();
  lastError_.clear();
}

// columns_ doubles as the mark of an open result: Bind() fills it and this empties it, so a second
// call does nothing.
void OdbcStatement::CloseResult() {
  // Closing a statement that has no result makes the SQLite driver prepare it
  // again on the next execution; only a fetched result needs closing.
  if (columns_.empty()) return;
  SQLFreeStmt(Stmt(statement_), SQL_CLOSE);
  columns_.clear();
  dataBlock_.clear();
}

// Binds by address, not by value: the driver reads the texts and numbers out of `params` during
// the execution, so `params` has to stay alive and unchanged until then. Both callers execute
// before they return.
void OdbcStatement::BindParameters(const SqlParams& params) {
  CloseResult();
  SQLFreeStmt(Stmt(statement_), SQL_RESET_PARAMS);
  // Sized once before the loop, because growing it later would move indicators whose addresses the
  // driver already holds. The 0 left for integers only says that they are not null.
  paramIndicators_.assign(params.size(), 0);
  for (size_t i = 0; i < params.size(); ++i) {
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN result;
    if (const auto* text = std::get_if<std::string>(&params[i])) {
      paramIndicators_[i] = static_cast<SQLLEN>(text->size());
      // The declared column size is at least 1 because drivers may refuse a VARCHAR of size 0; the
      // indicator still gives the true length, so an empty text is stored as empty.
      result = SQLBindParameter(Stmt(statement_), number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                std::max<SQLULEN>(text->size(), 1), 0, const_cast<char*>(text->data()),
                                static_cast<SQLLEN>(text->size()), &paramIndicators_[i]);
    } else if (const auto* wide = std::get_if<int64_t>(&params[i])) {
      result = SQLBindParameter(Stmt(statement_), number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                const_cast<int64_t*>(wide), 0, &paramIndicators_[i]);
    } else {
      result = SQLBindParameter(Stmt(statement_), number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                const_cast<int32_t*>(&std::get<int32_t>(params[i])), 0, &paramIndicators_[i]);
    }
    if (!IsOk(result)) ThrowStatementError();
  }
}

short OdbcStatement::RunTimed(const std::function<short()>& call) {
  if (queryTimeoutMs_ == 0) return call();
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread watcher = NamedThread("nv-sql-timeout", [&] {
    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, std::chrono::milliseconds(queryTimeoutMs_), [&] { return done; })) {
      SQLCancel(Stmt(statement_));  // the running call then fails with HY008
    }
  });
  const short result = call();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_one();
  watcher.join();
  return result;
}

void OdbcStatement::Execute(std::string_view sql, const SqlParams& params) {
  BindParameters(params);
  // A string_view need not end in a zero, but SQL_NTS makes the driver look for one.
  const std::string text(sql);
  CheckExecuted(RunTimed([&] {
    return SQLExecDirect(Stmt(statement_), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
  }));
}

void OdbcStatement::Prepare(std::string_view sql) {
  SQLFreeStmt(Stmt(statement_), SQL_CLOSE);
  const std::string text(sql);
  if (!IsOk(SQLPrepare(Stmt(statement_), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS))) {
    ThrowStatementError();
  }
}

// Needs an earlier Prepare on this statement. Parameters are bound anew for each run, so their
// number and types may differ between runs as long as they fit the markers.
void OdbcStatement::ExecutePrepared(const SqlParams& params) {
  BindParameters(params);
  CheckExecuted(RunTimed([&] { return SQLExecute(Stmt(statement_)); }));
}

long long OdbcStatement::AffectedRows() {
  SQLLEN rows = -1;
  if (!IsOk(SQLRowCount(Stmt(statement_), &rows))) return -1;
  return rows;
}

// Works in two passes. The first describes the columns and adds up their slots; the second binds
// them once the block has its final size. Binding in the first pass would leave the driver with
// addresses that move as the block grows. For the same reason columns_ must not be resized while
// bound, as it holds the indicators.
bool OdbcStatement::Bind() {
  columns_.clear();
  dataBlock_.clear();
  SQLSMALLINT count = 0;
  if (!IsOk(SQLNumResultCols(Stmt(statement_), &count))) ThrowStatementError();
  if (count < 1) return false;

  columns_.resize(static_cast<size_t>(count));
  size_t blockSize = 0;
  for (SQLSMALLINT i = 0; i < count; ++i) {
    Column& column = columns_[static_cast<size_t>(i)];
    SQLCHAR name[kColumnNameBufferBytes] = {};
    SQLSMALLINT nameLength = 0;
    SQLULEN size = 0;
    if (!IsOk(SQLDescribeCol(Stmt(statement_), static_cast<SQLUSMALLINT>(i + 1), name, kColumnNameBufferBytes,
                             &nameLength, &column.sqlType, &size, &column.decimalDigits, &column.nullable))) {
      ThrowStatementError();
    }
    column.name = reinterpret_cast<const char*>(name);
    column.columnSize = size;
    const BindingChoice choice = ChooseBinding(column.sqlType, size);
    column.cType = choice.cType;
    column.bufferLength = choice.bufferLength;
    column.longData = choice.longData;
    // Each buffer starts aligned, so drivers may store numbers in place.
    blockSize = (blockSize + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    column.offset = blockSize;
    blockSize += static_cast<size_t>(column.bufferLength);
  }
  dataBlock_.assign(blockSize, 0);
  for (SQLSMALLINT i = 0; i < count; ++i) {
    Column& column = columns_[static_cast<size_t>(i)];
    // Left unbound on purpose; ReadLongData gets these with SQLGetData.
    if (column.longData) continue;
    if (!IsOk(SQLBindCol(Stmt(statement_), static_cast<SQLUSMALLINT>(i + 1), column.cType,
                         dataBlock_.data() + column.offset, column.bufferLength, &column.indicator))) {
      ThrowStatementError();
    }
  }
  return true;
}

// Forgets the values of the row being left, so that the next row's are read afresh. shrink_to_fit
// asks for the memory back, which keeps one huge value from being held for the rest of the result.
void OdbcStatement::ReleaseLongData() {
  for (Column& column : columns_) {
    column.longValue.clear();
    column.longValue.shrink_to_fit();
    column.longValueRead = false;
  }
}

bool OdbcStatement::Fetch(uint16_t orientation) {
  ReleaseLongData();
  return IsOk(SQLFetchScroll(Stmt(statement_), static_cast<SQLSMALLINT>(orientation), 0));
}

bool OdbcStatement::FetchFirst() { return Fetch(SQL_FETCH_FIRST); }
bool OdbcStatement::FetchNext() { return Fetch(SQL_FETCH_NEXT); }

// Call it after an execution. A null becomes an empty text and keeps its place, so the list has
// one entry per fetched row.
std::vector<std::string> OdbcStatement::FirstColumnValues() {
  std::vector<std::string> values;
  if (!Bind()) return values;
  for (bool more = FetchFirst(); more; more = FetchNext()) values.push_back(GetValue(0));
  return values;
}

int OdbcStatement::GetColumnIndex(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (EqualsIgnoringCase(columns_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// Before Bind(), or after CloseResult(), there are no columns and every index is refused.
const OdbcStatement::Column& OdbcStatement::ColumnAt(int index) const {
  if (index < 0 || index >= ColumnCount()) {
    throw CGOdbcEx(CGOdbcEx::kMisuse, CGOdbcEx::kColumnIndexOutOfRange, "");
  }
  return columns_[static_cast<size_t>(index)];
}

bool OdbcStatement::IsNull(int index) {
  // The indicator of an unbound column is known only after reading it. The value is kept, so a
  // GetValue that follows does not read it again.
  if (ColumnAt(index).longData) ReadLongData(index);
  return ColumnAt(index).indicator == SQL_NULL_DATA;
}

// Reads the current row's value at most once, because SQLGetData does not hand out the same data a
// second time.
void OdbcStatement::ReadLongData(int index) {
  Column& column = columns_[static_cast<size_t>(index)];
  if (column.longValueRead) return;
  column.longValueRead = true;
  column.longValue.clear();
  column.indicator = SQL_NULL_DATA;  // stays null when the driver has no data at all
  std::array<char, kLongDataPieceBytes> piece{};
  for (;;) {
    SQLLEN length = 0;
    const SQLRETURN result = SQLGetData(Stmt(statement_), static_cast<SQLUSMALLINT>(index + 1), SQL_C_CHAR,
                                        piece.data(), kLongDataPieceBytes, &length);
    if (result == SQL_NO_DATA) break;
    if (!IsOk(result)) ThrowStatementError();
    if (length == SQL_NULL_DATA) break;
    // `length` is what was left before this call, not what the piece holds, and may be unknown. A
    // text of 10000 bytes reports 10000, 5905 and 1810: the first two pieces add 4095 bytes each,
    // the last adds 1810.
    const bool whole = length != SQL_NO_TOTAL && length < kLongDataPieceBytes;
    column.longValue.append(piece.data(), whole ? static_cast<size_t>(length) : piece.size() - 1);
    // Replaces the null mark set above, so an empty text ends with 0 and is not taken for null.
    column.indicator = static_cast<SQLLEN>(column.longValue.size());
    if (result == SQL_SUCCESS) break;  // the last piece
  }
}

std::string OdbcStatement::GetValue(int index) {
  const Column& column = ColumnAt(index);
  if (column.longData) {
    if (column.cType != SQL_C_CHAR) throw CGOdbcEx(CGOdbcEx::kMisuse, CGOdbcEx::kUnsupportedColumnType, "");
    ReadLongData(index);
    return column.longValue;
  }
  if (column.indicator == SQL_NULL_DATA) return {};
  const unsigned char* data = dataBlock_.data() + column.offset;
  switch (column.cType) {
    case SQL_C_CHAR: {
      // The indicator is the full length even when the driver had to cut the value, so it is
      // limited to what the slot holds: 300 bytes in a 128-byte slot give 127. A negative
      // indicator, used for an unknown length, gives an empty text.
      const auto length = std::min<SQLLEN>(column.indicator, column.bufferLength - 1);
      return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(std::max<SQLLEN>(length, 0)));
    }
    case SQL_C_LONG: {
      int32_t value = 0;
      // Copied out, as the block is raw bytes and reading it through an int32_t pointer would
      // break the aliasing rules. The other types below do the same.
      std::memcpy(&value, data, sizeof value);
      return std::to_string(value);
    }
    case SQL_C_SBIGINT: {
      int64_t value = 0;
      std::memcpy(&value, data, sizeof value);
      return std::to_string(value);
    }
    case SQL_C_DOUBLE: {
      double value = 0;
      std::memcpy(&value, data, sizeof value);
      return DoubleText(value, column.sqlType, column.decimalDigits);
    }
    case SQL_C_TYPE_DATE: {
      SQL_DATE_STRUCT date{};
      std::memcpy(&date, data, sizeof date);
      return DateText(date);
    }
    case SQL_C_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT stamp{};
      std::memcpy(&stamp, data, sizeof stamp);
      // Fractions of a second are dropped: 12:30:05.75 ends in "12:30:05".
      return DateText({stamp.year, stamp.month, stamp.day}) + " " + FormatPadded(stamp.hour, 2) + ":" +
             FormatPadded(stamp.minute, 2) + ":" + FormatPadded(stamp.second, 2);
    }
    case SQL_C_GUID: {
      SQLGUID guid{};
      std::memcpy(&guid, data, sizeof guid);
      return GuidText(guid);
    }
    default:
      throw CGOdbcEx(CGOdbcEx::kMisuse, CGOdbcEx::kUnsupportedColumnType, "");
  }
}

std::string OdbcStatement::GetValue(std::string_view name) {
  const int index = GetColumnIndex(name);
  if (index < 0) throw CGOdbcEx(CGOdbcEx::kMisuse, CGOdbcEx::kNoSuchColumn, "");
  return GetValue(index);
}

void OdbcStatement::Cancel() {
  if (!IsOk(SQLCancel(Stmt(statement_)))) ThrowStatementError();
}

}  // namespace norvane
