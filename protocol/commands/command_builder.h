#pragma once
// Builds one command text: a code ("$1", "?7"), comma-separated fields and the
// closing "!". Commas end a field and "!" or "$" end or start a command on the
// tracker, so a text field holding one of them would change what the tracker
// reads; such a field is refused with CommandTextError instead of being sent.
//
// Thread contract: a plain value, used by one thread at a time.
#include <stdexcept>
#include <string>
#include <string_view>

namespace norvane::commands {

class CommandTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Empty when `value` may stand in a command field, else the message that says why not.
std::string CommandFieldProblem(std::string_view label, std::string_view value);

class CommandBuilder {
 public:
  explicit CommandBuilder(std::string_view code) : text_(code) {}

  // A text field typed by the operator or stored with a tracker; `label`
  // names it in the refusal message. Throws CommandTextError.
  CommandBuilder& Text(std::string_view label, std::string_view value);
  CommandBuilder& Number(long long value);
  // A fixed part of the grammar ("C", "in", or "" for a field left empty).
  CommandBuilder& Literal(std::string_view literal);

  std::string Finish() const { return text_ + "!"; }

 private:
  std::string text_;
};

}  // namespace norvane::commands
