#pragma once
// The shared field splitter of report decoding and the device dialogues.
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

struct SplitOptions {
  int maxCount = 0;         // > 0: stop once this many fields are held
  bool trim = false;        // trim white space off both ends of each field
  bool escapes = false;     // a backslash is dropped and the next character taken literally
  bool quotes = false;      // a double quote opens a field that ends at the next double quote
  bool keepEmpty = false;   // keep empty fields (and a last empty one after a trailing delimiter)
};

// Splits `text` at any character of `delimiters` into `fields` (cleared first).
// Returns the number of fields.
int SplitFields(std::string_view text, std::string_view delimiters, std::vector<std::string>& fields,
                const SplitOptions& options = {});

}  // namespace norvane
