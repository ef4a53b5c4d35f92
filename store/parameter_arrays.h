#pragma once
// Column-wise parameter arrays: the values of many rows for one statement,
// executed with a single SQLExecute (OdbcStatement::ExecuteArrays). A batch
// of reports then costs one parse and one binding of each column, instead
// of a parse and a binding of every value per few rows.
//
// Thread contract: one thread at a time.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace norvane {

class ParameterArrays {
 public:
  // Room for `rows` rows.
  explicit ParameterArrays(size_t rows) : rows_(rows) {}

  // Adds a VARCHAR column whose values take at most `maxBytes` bytes; returns its index.
  size_t AddText(size_t maxBytes);
  // Adds a BIGINT column; returns its index.
  size_t AddNumber();

  // The caller cuts `text` to the column's bytes (at a character boundary);
  // longer text is cut here at the byte.
  void SetText(size_t column, size_t row, std::string_view text);
  void SetNumber(size_t column, size_t row, int64_t value);

  size_t Rows() const { return rows_; }

 private:
  friend class OdbcStatement;
  struct Column {
    bool text = false;
    size_t width = 0;            // bytes per value (text)
    std::vector<char> texts;     // rows × width
    std::vector<int64_t> numbers;
    std::vector<int64_t> lengths;  // SQLLEN: each value's bytes
  };

  size_t rows_;
  std::vector<Column> columns_;
};

}  // namespace norvane
