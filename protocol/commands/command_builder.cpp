/*
 * Appends each field with its comma in front, so the code given to the constructor carries none
 * and an empty literal still holds a field's place.
 */
#include "protocol/commands/command_builder.h"

namespace norvane::commands {

std::string CommandFieldProblem(std::string_view label, std::string_view value) {
  if (value.find_first_of(",!$") == std::string_view::npos) return {};
  return std::string(label) + " must not contain \",\", \"!\" or \"$\": please correct it.";
}

CommandBuilder& CommandBuilder::Text(std::string_view label, std::string_view value) {
  const std::string problem = CommandFieldProblem(label, value);
  // Thrown before anything is appended, so text_ keeps its earlier fields.
  if (!problem.empty()) throw CommandTextError(problem);
  return Literal(value);
}

CommandBuilder& CommandBuilder::Number(long long value) { return Literal(std::to_string(value)); }

CommandBuilder& CommandBuilder::Literal(std::string_view literal) {
  text_ += ',';
  text_ += literal;
  return *this;
}

}  // namespace norvane::commands
