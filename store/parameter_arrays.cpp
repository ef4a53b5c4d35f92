/*
 * Stores a batch column by column, one buffer per column and one length per row, in the layout
 * OdbcStatement::ExecuteArrays binds without copying.
 */
#include "store/parameter_arrays.h"

#include <algorithm>
#include <cstring>

namespace norvane {

size_t ParameterArrays::AddText(size_t maxBytes) {
  Column column;
  column.text = true;
  column.width = std::max<size_t>(maxBytes, 1);
  // Slots have a fixed width: in a 10-byte column, row 3 starts at byte 30.
  column.texts.resize(rows_ * column.width);
  column.lengths.resize(rows_);
  columns_.push_back(std::move(column));
  return columns_.size() - 1;
}

size_t ParameterArrays::AddNumber() {
  Column column;
  column.numbers.resize(rows_);
  column.lengths.resize(rows_);
  columns_.push_back(std::move(column));
  return columns_.size() - 1;
}

void ParameterArrays::SetText(size_t column, size_t row, std::string_view text) {
  Column& target = columns_.at(column);
  const size_t bytes = std::min(text.size(), target.width);
  std::memcpy(target.texts.data() + row * target.width, text.data(), bytes);
  target.lengths.at(row) = static_cast<int64_t>(bytes);
}

void ParameterArrays::SetNumber(size_t column, size_t row, int64_t value) {
  Column& target = columns_.at(column);
  target.numbers.at(row) = value;
  // For a number the length only has to differ from SQL_NULL_DATA.
  target.lengths.at(row) = 0;
}

}  // namespace norvane
