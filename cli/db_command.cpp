// norvane-cli db backup|restore: a consistent copy of the tracking database
// taken while the desktop or norvane-server keeps writing, and putting one
// back while nothing runs. On PostgreSQL both belong to its own tools; the
// command says which, with the arguments for the configured server.
#include <algorithm>
#include <cctype>
#include <string_view>
#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "cli/cli_command.h"
#include "cli/db_retention_command.h"
#include "cli/db_status_command.h"
#include "cli/store_cli_support.h"
#include "platform/xdg_paths.h"
#include "settings/settings.h"
#include "store/data_source.h"
#include "store/database_copy.h"

namespace norvane::cli {
namespace {

constexpr const char* kDbUsage =
    "usage:\n"
    "  norvane-cli db backup FILE [--force]   copy the database into FILE while Norvane runs\n"
    "  norvane-cli db restore FILE            replace the database by FILE (stop every Norvane program first)\n"
    "  norvane-cli db retention [DAYS]        show, or set, the days of history kept (0 = for ever)\n"
    "  norvane-cli db retention DAYS|default --tracker NAME\n"
    "                                         one tracker's own days, or back to the setting for all\n"
    "  norvane-cli db status [--all]          where the database is, its size, rows per tracker, what retention\n"
    "                                         removes and what waits in the report journal; the 20 trackers with\n"
    "                                         the most rows, or every one with --all\n"
    "An existing FILE is replaced only with --force. On PostgreSQL the command names the pg_dump or\n"
    "pg_restore command to run instead.\n";

// The SQLite file behind the configured data source; empty when it is on another driver.
std::filesystem::path ConfiguredSqliteFile(const std::string& dataSource) {
  if (std::filesystem::path file = SqliteFileOfDataSource(dataSource); !file.empty()) return file;
  // Not registered yet (no program has run): the default data source will be the embedded file.
  if (dataSource == kDefaultDataSourceName && DriverOfDataSource(dataSource).empty()) {
    return DataFolder() / kDatabaseFileName;
  }
  return {};
}

// `word` as the shell takes it back unchanged: quoted unless it is plain.
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || std::string_view("._/:=@+-,").find(static_cast<char>(c)) != std::string_view::npos;
  });
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The PostgreSQL tool's command line for the server a psqlODBC data source names.
std::string PostgresCommand(const std::string& dataSource, const std::string& tool, const std::string& file) {
  std::string command = tool;
  if (tool == "pg_dump") command += " --format=custom " + ShellWord("--file=" + file);
  for (const auto& [key, option] : {std::pair{"Servername", "--host="}, {"Port", "--port="}, {"Username", "--username="}}) {
    const std::string value = DataSourceValue(dataSource, key);
    if (!value.empty()) command += " " + ShellWord(option + value);
  }
  const std::string database = DataSourceValue(dataSource, "Database");
  if (tool == "pg_restore") {
    command += " --clean --if-exists " + ShellWord("--dbname=" + database) + " " + ShellWord(file);
  } else {
    command += " " + ShellWord(database);
  }
  return command;
}

int Refer(const std::string& dataSource, const std::string& tool, const std::string& file, std::ostream& err) {
  err << "norvane-cli db: the database (data source " << dataSource << ") is not the embedded SQLite file; use "
      << "PostgreSQL's own tool:\n  " << PostgresCommand(dataSource, tool, file) << "\n";
  return 1;
}

int Report(const DatabaseCopyResult& result, const char* command, std::ostream& out, std::ostream& err) {
  if (!result.ok) {
    err << "norvane-cli db " << command << ": " << result.message << "\n";
    return 1;
  }
  out << result.message << "\n";
  return 0;
}

int RunBackup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunReportingErrors("db backup", err, [&] {
    const ParsedOptions options = ParseOptions(args, {}, {"--force"});
    if (options.positional.size() != 1) throw std::invalid_argument("give the backup file: db backup FILE [--force]");
    const std::string& file = options.positional.front();
    const Settings settings = LoadSettings();
    if (ConfiguredSqliteFile(settings.databaseDsn).empty()) return Refer(settings.databaseDsn, "pg_dump", file, err);
    const std::unique_ptr<ConnectionPool> pool = OpenStoreForCli(err);
    PooledConnection connection = pool->Acquire();
    return Report(BackupSqliteDatabase(*connection, file, options.flags.count("--force") != 0), "backup", out, err);
  });
}

int RunRestore(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunReportingErrors("db restore", err, [&] {
    const ParsedOptions options = ParseOptions(args, {}, {});
    if (options.positional.size() != 1) throw std::invalid_argument("give the backup file: db restore FILE");
    const std::string& file = options.positional.front();
    const Settings settings = LoadSettings();
    const std::filesystem::path database = ConfiguredSqliteFile(settings.databaseDsn);
    if (database.empty()) return Refer(settings.databaseDsn, "pg_restore", file, err);
    // The store is not opened here: opening it would hold the database in use.
    return Report(RestoreSqliteDatabase(file, database), "restore", out, err);
  });
}

int RunDb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? err : out) << kDbUsage;
    return args.empty() ? 2 : 0;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "backup") return RunBackup(rest, out, err);
  if (args[0] == "restore") return RunRestore(rest, out, err);
  if (args[0] == "retention") return RunRetention(rest, out, err);
  if (args[0] == "status") return RunStatus(rest, out, err);
  err << "norvane-cli db: unknown subcommand '" << args[0] << "' (see norvane-cli db --help)\n";
  return 2;
}

}  // namespace

extern const CliCommand kDbCommand;
const CliCommand kDbCommand = {"db", "back up and restore the tracking database, and set how long it keeps history", RunDb};

}  // namespace norvane::cli
