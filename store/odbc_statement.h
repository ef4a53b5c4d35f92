#pragma once
// One ODBC statement: executes one SQL text with bound parameters, binds every
// result column by its SQL type and hands values back as text.
//
// Values never go into the SQL text: every statement of Norvane passes them as
// parameters ("?"), so quotes, semicolons or backslashes in a tracker's name are
// stored as they are and cannot change what the statement does.
//
// Thread contract: one thread at a time, like its connection. Cancel() may be
// called from another thread while Execute runs (that is what the time-out does).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>


namespace norvane {

// One bound parameter: a text (VARCHAR), a 32-bit integer (INTEGER) or a
// 64-bit integer (BIGINT: times in seconds, which outgrow 32 bits in 2038).
using SqlParam = std::variant<std::string, int32_t, int64_t>;
using SqlParams = std::vector<SqlParam>;

class OdbcStatement {
 public:
  explicit OdbcStatement(void* connectionHandle);  // SQLHDBC
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  // Runs `sql` once with `params` for its "?" markers. Throws CGOdbcEx with the
  // text "Error:=%i\nSql state:=%s\n%s" on failure.
  void Execute(std::string_view sql, const SqlParams& params = {});

  // Prepares `sql` once, then runs it as often as wanted with fresh parameters
  // (the cheap path for storing reports one after another).
  void Prepare(std::string_view sql);
  void ExecutePrepared(const SqlParams& params);

  // Rows changed by the last insert/update/delete, -1 when the driver cannot say.
  long long AffectedRows();

  // Describes and binds the result columns; false when the result has none.
  bool Bind();
  // True while there is a row; false at the end of the data (never throws for that).
  bool FetchFirst();
  bool FetchNext();

  // Binds the result and reads the first column of every row as GetValue does;
  // empty when the result has no rows or no columns.
  std::vector<std::string> FirstColumnValues();

  // Ends the result before its last row is fetched. A SQLite read still open
  // on a connection keeps its autocommit writes from committing.
  void CloseResult();

  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  // Index of the first column named `name` ignoring ASCII case, or -1.
  int GetColumnIndex(std::string_view name) const;
  // Misuse code 2 for an index outside the columns.
  bool IsNull(int index);
  // The value as text: empty for null, "%i" for integers, fixed point with the
  // column's decimal digits for numbers, the C locale's date/time for dates.
  // Misuse code 2 (index), 3 (unknown name), 1 (a binary column).
  std::string GetValue(int index);
  std::string GetValue(std::string_view name);

  void Cancel();
  // 0 (the default) means no time-out; otherwise Execute cancels the statement
  // when it has run this long.
  void SetQueryTimeoutMs(uint32_t timeoutMs) { queryTimeoutMs_ = timeoutMs; }
  const std::string& LastError() const { return lastError_; }

 private:
  struct Column {
    std::string name;
    int16_t sqlType = 0;
    uint64_t columnSize = 0;
    int16_t decimalDigits = 0;
    int16_t nullable = 0;
    int16_t cType = 0;
    bool longData = false;
    int64_t bufferLength = 0;
    size_t offset = 0;
    int64_t indicator = 0;       // SQL_NULL_DATA (-1) for null
    std::string longValue;       // the row's long data once read
    bool longValueRead = false;
  };

  [[noreturn]] void ThrowStatementError();
  void CheckExecuted(short result);
  void BindParameters(const SqlParams& params);
  // Runs one ODBC call, cancelling it from a watcher thread after the time-out.
  short RunTimed(const std::function<short()>& call);
  bool Fetch(uint16_t orientation);
  void ReleaseLongData();
  const Column& ColumnAt(int index) const;
  void ReadLongData(int index);

  void* statement_ = nullptr;  // SQLHSTMT
  std::string lastError_;
  std::vector<Column> columns_;
  std::vector<unsigned char> dataBlock_;
  std::vector<int64_t> paramIndicators_;
  uint32_t queryTimeoutMs_ = 0;
};

}  // namespace norvane
