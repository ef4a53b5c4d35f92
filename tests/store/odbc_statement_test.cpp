// The ODBC layer against real databases: binding by SQL type, values as text,
// column lookup, misuse codes, error texts and bound parameters.
#include "store/odbc_statement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "store/cg_odbc_ex.h"
#include "store/odbc_connection.h"
#include "tests/store/backend_test.h"

namespace norvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs OdbcStatement and OdbcConnection against a real database on each backend. Every test starts
// with an empty probe table, one open connection and one statement, and reads in the order
// Execute, Bind, FetchFirst, FetchNext, then takes values as text by index or name. Rows are added
// through separate statements, so statement_ stays free for the query under test. Failures are
// checked by the kind, code and text of the CGOdbcEx thrown.
class OdbcStatementTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip in the base SetUp returns only from that function, so without this check the code
    // below would go on without a database.
    if (IsSkipped()) return;
    database().Run("create table probe (name varchar(50), amount decimal(12,5), count_value integer)");
    connection_.Connect(database().source().name, "", "");
    statement_ = connection_.CreateStatement();
  }
  // The statement goes before the connection it was made from. This also runs after a skipped
  // SetUp, when statement_ is null and connection_ was never connected.
  void TearDown() override {
    statement_.reset();
    connection_.Disconnect();
    BackendTest::TearDown();
  }

  // Uses a statement of its own, so a result open on statement_ is not disturbed. The parameters
  // fill the question marks in order, and amount stays null.
  void Insert(const SqlParams& params) {
    connection_.CreateStatement()->Execute("insert into probe (name, count_value) values (?, ?)", params);
  }

  // Declared before statement_, so that it is destroyed after it.
  OdbcConnection connection_;
  std::unique_ptr<OdbcStatement> statement_;
};

TEST_P(OdbcStatementTest, NullTextReadsAsEmptyAndNamesIgnoreCase) {
  database().Run("insert into probe (name, amount, count_value) values (null, null, 7)");
  statement_->Execute("select name, amount, count_value from probe");
  ASSERT_TRUE(statement_->Bind());
  ASSERT_TRUE(statement_->FetchFirst());
  EXPECT_EQ(statement_->GetColumnIndex("NAME"), 0);
  EXPECT_EQ(statement_->GetColumnIndex("Count_Value"), 2);
  // An unknown name gives -1 here, while GetValue with an unknown name throws.
  EXPECT_EQ(statement_->GetColumnIndex("missing"), -1);
  // Null and empty text both read as "", so only IsNull tells them apart.
  EXPECT_TRUE(statement_->IsNull(0));
  EXPECT_EQ(statement_->GetValue("Name"), "");
  EXPECT_EQ(statement_->GetValue("AMOUNT"), "");
  EXPECT_FALSE(statement_->IsNull(2));
  EXPECT_EQ(statement_->GetValue("count_value"), "7");
  EXPECT_FALSE(statement_->FetchNext());
  EXPECT_FALSE(statement_->FetchNext()) << "fetching past the end stays false and does not throw";
}

TEST_P(OdbcStatementTest, MisuseCodes) {
  Insert({std::string("a"), 1});
  statement_->Execute("select name, count_value from probe");
  ASSERT_TRUE(statement_->Bind());
  ASSERT_TRUE(statement_->FetchFirst());
  // The query has two columns, so 0 and 1 are valid and 2 is the first index out of range.
  struct Case {
    const char* what;
    std::function<void()> call;
    int32_t code;
  } cases[] = {
      {"index == column count", [&] { statement_->GetValue(2); }, CGOdbcEx::kColumnIndexOutOfRange},
      {"negative index", [&] { statement_->GetValue(-1); }, CGOdbcEx::kColumnIndexOutOfRange},
      {"IsNull out of range", [&] { statement_->IsNull(2); }, CGOdbcEx::kColumnIndexOutOfRange},
      {"unknown name", [&] { statement_->GetValue("nothing"); }, CGOdbcEx::kNoSuchColumn},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // Reached only when the call did not throw. It records the failure and lets the remaining
      // cases run.
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const CGOdbcEx& e) {
      EXPECT_EQ(e.kind(), CGOdbcEx::kMisuse) << c.what;
      EXPECT_EQ(e.code(), c.code) << c.what;
      // Misuse is found before any driver is asked, so there is no driver text to carry.
      EXPECT_EQ(e.message(), "") << c.what;
    }
  }
}

TEST_P(OdbcStatementTest, NumbersReadAsText) {
  database().Run("create table numbers (exact decimal(12,5), approximate double precision)");
  // Seven decimals are more than decimal(12,5) holds: PostgreSQL rounds 25.0416667 to 25.04167,
  // while SQLite does not enforce the declared scale.
  database().Run("insert into numbers (exact, approximate) values (25.0416667, -121.5083333)");
  statement_->Execute("select exact, approximate from numbers");
  ASSERT_TRUE(statement_->Bind());
  ASSERT_TRUE(statement_->FetchFirst());
  if (GetParam() == Backend::kPostgres) {
    EXPECT_EQ(statement_->GetValue("exact"), "25.04167") << "five decimal digits, as the column declares";
  } else {
    // The SQLite driver reports no decimal digits: the value comes in full, never rounded to 25.
    EXPECT_EQ(statement_->GetValue("exact"), "25.0416667");
  }
  EXPECT_EQ(statement_->GetValue("approximate"), "-121.5083333");
}

TEST_P(OdbcStatementTest, CountIsReadAsText) {
  for (int i = 0; i < 3; ++i) Insert({std::string("row"), i});
  statement_->Execute("select count(*) from probe");
  ASSERT_TRUE(statement_->Bind());
  ASSERT_TRUE(statement_->FetchFirst());
  // Read by index, as the name of an unnamed count column differs between databases.
  EXPECT_EQ(statement_->GetValue(0), "3");
}

TEST_P(OdbcStatementTest, FetchFirstGoesBackToTheFirstRow) {
  for (int i = 1; i <= 3; ++i) Insert({"row" + std::to_string(i), i});
  statement_->Execute("select name from probe order by count_value");
  ASSERT_TRUE(statement_->Bind());
  ASSERT_TRUE(statement_->FetchFirst());
  ASSERT_TRUE(statement_->FetchNext());
  EXPECT_EQ(statement_->GetValue(0), "row2");
  // The cursor is on row2 by now, so this has to move backwards and not just fetch the next row.
  ASSERT_TRUE(statement_->FetchFirst());
  EXPECT_EQ(statement_->GetValue(0), "row1");
}

TEST_P(OdbcStatementTest, ParametersKeepHostileTextUnchanged) {
  const std::string texts[] = {
      "O'Brien",  "a'; drop table probe; --", "back\\slash\\", "100% _match_", "Zoë 台北 🚗",
      "",         "\"double\" and 'single'",  "tab\there",
  };
  // count_value holds the position in texts, so ordering by it returns the rows in array order and
  // row can index the array.
  for (size_t i = 0; i < std::size(texts); ++i) Insert({texts[i], static_cast<int32_t>(i)});
  statement_->Execute("select name from probe where count_value >= ? order by count_value", {int32_t{0}});
  ASSERT_TRUE(statement_->Bind());
  size_t row = 0;
  for (bool more = statement_->FetchFirst(); more; more = statement_->FetchNext(), ++row) {
    // Stops before texts is read past its end if too many rows come back; the check after the loop
    // catches too few.
    ASSERT_LT(row, std::size(texts));
    EXPECT_EQ(statement_->GetValue("name"), texts[row]);
  }
  EXPECT_EQ(row, std::size(texts));
  // A text parameter is compared as a value, never as a pattern or SQL.
  statement_->Execute("select count(*) from probe where name = ?", {std::string("100% _match_")});
  ASSERT_TRUE(statement_->Bind());
  ASSERT_TRUE(statement_->FetchFirst());
  EXPECT_EQ(statement_->GetValue(0), "1");
}

TEST_P(OdbcStatementTest, LongTextIsReadInPieces) {
  database().Run("create table notes (body text)");
  std::string body;
  // Every line ends with a two-byte character before the line break, so a piece of the text may
  // end in the middle of a character and must still join up unchanged.
  for (int i = 0; body.size() < 10000; ++i) body += "line " + std::to_string(i) + " ü\n";
  connection_.CreateStatement()->Execute("insert into notes (body) values (?)", {body});
  database().Run("insert into notes (body) values (null)");
  // PostgreSQL sorts nulls last and SQLite sorts them first, so the loop accepts the two rows in
  // either order and notes which it saw.
  statement_->Execute("select body from notes order by body");
  ASSERT_TRUE(statement_->Bind());
  bool sawNull = false;
  bool sawBody = false;
  for (bool more = statement_->FetchFirst(); more; more = statement_->FetchNext()) {
    if (statement_->IsNull(0)) {
      sawNull = true;
      EXPECT_EQ(statement_->GetValue(0), "");
    } else {
      sawBody = true;
      EXPECT_EQ(statement_->GetValue(0), body);
      EXPECT_EQ(statement_->GetValue(0), body) << "a second read gives the same text";
    }
  }
  EXPECT_TRUE(sawNull);
  EXPECT_TRUE(sawBody);
}

TEST_P(OdbcStatementTest, BadStatementThrowsTheStatementErrorText) {
  try {
    statement_->Execute("select name from no_such_table");
    FAIL() << "no exception";
  } catch (const CGOdbcEx& e) {
    EXPECT_EQ(e.kind(), CGOdbcEx::kOdbcFailure);
    EXPECT_THAT(e.message(), StartsWith("Error:=" + std::to_string(e.code()) + "\nSql state:="));
    EXPECT_THAT(e.message(), HasSubstr("no_such_table"));
    // The connection's user can still ask for the text after the exception: LastError keeps the
    // same one.
    EXPECT_EQ(statement_->LastError(), e.message());
  }
}

TEST_P(OdbcStatementTest, SearchedDeleteOfNoRowsIsNotAnError) {
  // An ODBC 3 driver may answer a delete that matches nothing with SQL_NO_DATA instead of success;
  // Execute has to take that as zero rows.
  statement_->Execute("delete from probe where count_value = ?", {int32_t{42}});
  EXPECT_EQ(statement_->AffectedRows(), 0);
}

TEST_P(OdbcStatementTest, ResultlessStatementBindsNothing) {
  statement_->Execute("delete from probe");
  EXPECT_FALSE(statement_->Bind());
}

TEST_P(OdbcStatementTest, RolledBackTransactionLeavesNothing) {
  connection_.BeginTransaction();
  // Insert makes its statement from connection_, so the row belongs to the open transaction.
  Insert({std::string("gone"), 1});
  connection_.Rollback();
  EXPECT_FALSE(connection_.InTransaction());
  Insert({std::string("kept"), 2});  // back in autocommit
  // A second connection sees only committed rows, so finding "kept" shows that the insert after
  // the rollback was committed by itself.
  OdbcConnection other;
  other.Connect(database().source().name, "", "");
  auto check = other.CreateStatement();
  check->Execute("select name from probe");
  ASSERT_TRUE(check->Bind());
  ASSERT_TRUE(check->FetchFirst());
  EXPECT_EQ(check->GetValue(0), "kept");
  EXPECT_FALSE(check->FetchNext());
}

NORVANE_ON_BOTH_BACKENDS(OdbcStatementTest);

TEST(OdbcConnectionTest, UnknownDataSourceThrowsTheConnectionErrorText) {
  UseTestOdbcIni();
  // Makes sure the name is missing even if something defined it earlier.
  RemoveTestDataSource("NO_SUCH_DSN");
  OdbcConnection connection;
  try {
    connection.Connect("NO_SUCH_DSN", "", "");
    FAIL() << "no exception";
  } catch (const CGOdbcEx& e) {
    EXPECT_EQ(e.kind(), CGOdbcEx::kOdbcFailure);
    // IM002 is the driver manager's state for a data source it cannot find. Connection errors
    // begin with "Error = ", statement errors with "Error:=".
    EXPECT_THAT(e.message(), StartsWith("Error = " + std::to_string(e.code()) + "\nSQL state = IM002\n"));
    EXPECT_EQ(connection.LastError(), e.message());
  }
  // A failed Connect leaves the object usable: it reports no connection and an unknown driver.
  EXPECT_FALSE(connection.IsConnected());
  EXPECT_EQ(connection.DriverName(), "unknown");
}

}  // namespace
}  // namespace norvane::test
