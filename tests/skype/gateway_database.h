#pragma once
// An SQL backend of the SMS gateway for a test: an SQLite file in a temporary
// folder with the tables made by the schema file the gammu-smsd package ships,
// read and written over ODBC. Deliver() does to the tables what the daemon
// does once it has handled a message, for outcomes a dummy phone cannot give.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/odbc_connection.h"

namespace norvane::test {

inline constexpr const char* kSmsdSqliteSchema = "/usr/share/doc/gammu-smsd/examples/sqlite.sql";

struct OutboxRow {
  int64_t id = 0;
  std::string number;
  std::string text;
};

class GatewayDatabase {
 public:
  // Creates `file` with the shipped schema (through the sqlite3 program, as an administrator would).
  explicit GatewayDatabase(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_; }
  // The [smsd] lines that point the gateway at this file through libdbi's sqlite3 driver.
  std::string SmsdLines() const;

  std::vector<OutboxRow> Outbox();
  std::vector<std::string> SentStatuses(int64_t id);
  // Queues a message as the injector would (for sources read without the injector).
  int64_t Queue(const std::string& number, const std::string& text);
  // The daemon's move: one sentitems row per segment with its status, then the outbox row goes.
  void Deliver(int64_t id, const std::vector<std::string>& segmentStatuses);

 private:
  std::vector<std::string> Column(const std::string& sql, int64_t id);

  std::filesystem::path file_;
  OdbcConnection connection_;
};

}  // namespace norvane::test
