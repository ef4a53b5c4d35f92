#pragma once
// Reads exported files back with other programs, so the tests check what
// those programs make of them: xmllint against the public GPX 1.1 schema,
// GDAL's ogrinfo, and Python's csv module.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace norvane::test {

// RunProgram takes a path; env finds the tool on PATH as a shell would.
inline ProgramResult RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/env");
  return RunProgram(args);
}

// xmllint --schema with the GPX 1.1 schema kept beside these tests.
inline ProgramResult ValidateGpx(const std::filesystem::path& file) {
  return RunTool({"xmllint", "--noout", "--schema", NORVANE_GPX_XSD_PATH, file.string()});
}

// ogrinfo's listing of one layer of the file ("tracks", "track_points").
inline ProgramResult OgrLayer(const std::filesystem::path& file, const std::string& layer) {
  return RunTool({"ogrinfo", "-ro", "-q", file.string(), layer});
}

// The rows of a CSV file as Python's csv module reads it (UTF-8, newline='').
inline std::vector<std::vector<std::string>> PythonCsvRows(const std::filesystem::path& file) {
  // Fields and rows come back separated by control characters no test field holds.
  static const char* kScript =
      "import csv, sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
      "    for row in csv.reader(f, strict=True):\n"
      "        sys.stdout.write('\\x1f'.join(row) + '\\x1e')\n";
  const ProgramResult run = RunTool({"python3", "-c", kScript, file.string()});
  std::vector<std::vector<std::string>> rows;
  if (run.exitCode != 0) return {{"python3 failed: " + run.output}};
  std::vector<std::string> row(1);
  for (char c : run.output) {
    if (c == '\x1f') {
      row.emplace_back();
    } else if (c == '\x1e') {
      rows.push_back(std::move(row));
      row.assign(1, "");
    } else {
      row.back() += c;
    }
  }
  return rows;
}

}  // namespace norvane::test
