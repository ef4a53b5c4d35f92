#pragma once
// PostgreSQL's text form of a one-dimensional array ("{"a","b",NULL}"), for
// passing a column of many rows as one parameter that `unnest` or `any`
// turns back into values: one statement of one plan then does the work of a
// thousand single-row statements, each a round trip to the server.
//
// Thread contract: a value, used by one thread at a time.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace norvane {

class PgArrayText {
 public:
  // Every text element is quoted, so that commas, braces, spaces at either
  // end or the word NULL stay text.
  void AddText(std::string_view text);
  void AddNumber(int64_t value);
  void AddNull();
  // The array, closed; the builder is empty afterwards.
  std::string Take();

 private:
  void BeginElement();

  std::string text_ = "{";
};

// "select unnest(?::text[]), unnest(?::bigint[])": the rows of array
// parameters of equal length, one column per array, for an insert. Each
// unnest in the select list hands its rows straight to the insert; the
// equivalent `select * from unnest(?, ?)` first copies every row into a
// tuple store and reads it back, a quarter of the server's time per row.
std::string PgUnnestSelect(std::span<const std::string_view> elementTypes);

}  // namespace norvane
