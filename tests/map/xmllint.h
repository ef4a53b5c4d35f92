#pragma once
// Reads a written file back with the system's XML parser (xmllint), so the
// tests check that other programs can read what the writer produced.
#include <cstdio>
#include <filesystem>
#include <string>

namespace norvane::test {

struct XmllintResult {
  int exitCode = -1;
  std::string output;
};

// Runs xmllint with `arguments` (already quoted) followed by the file.
inline XmllintResult RunXmllint(const std::string& arguments, const std::filesystem::path& file) {
  const std::string command = "xmllint " + arguments + " '" + file.string() + "' 2>&1";
  XmllintResult result;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
  const int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The value of an XPath expression over the file, as xmllint prints it (without its line end).
inline std::string XPathValue(const std::filesystem::path& file, const std::string& expression) {
  XmllintResult result = RunXmllint("--noout --xpath \"" + expression + "\"", file);
  if (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
  return result.output;
}

}  // namespace norvane::test
