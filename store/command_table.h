#pragma once
// GPRS commands as stored, tracked objects (table commands): whoever queues a
// command (the desktop, norvane-cli, another node) writes a row; the process
// that holds the tracker's connection delivers it and moves its state on:
//
//   queued -> sent -> answered (the tracker's next report after it)
//   queued -> expired (its time to live ran out first)
//   queued -> cancelled (by the operator, or replaced by a newer command:
//                        a tracker keeps one command waiting)
//
// A state only ever moves on from the state a change expects, so two
// processes racing for one command cannot both deliver or cancel it.
//
// Thread contract: any thread; each call takes its own pooled connection.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/connection_pool.h"
#include "store/odbc_connection.h"

namespace norvane {

enum class CommandState { kQueued, kSent, kAnswered, kExpired, kCancelled };

// "queued", "sent", "answered", "expired", "cancelled": the stored texts.
const char* CommandStateText(CommandState state);

struct StoredCommand {
  int64_t id = 0;
  std::string imei;
  std::string text;  // as the operator gave it, without the KV-310's line feed
  int32_t kind = 0;  // the GPRS report mode 0..3; 2 stops the connection
  std::string origin;  // "desktop", "cli", ...
  CommandState state = CommandState::kQueued;
  int64_t created = 0;  // seconds since the epoch
  int64_t sent = 0;     // 0 until sent
  int64_t expires = 0;
};

// Creates the table and its index where they are missing.
void EnsureCommandTable(OdbcConnection& connection);

class CommandTable {
 public:
  explicit CommandTable(ConnectionPool& pool);

  // Stores a queued command created at `now` that expires `ttlSeconds` later;
  // returns it with its id.
  StoredCommand Add(const std::string& imei, const std::string& text, int32_t kind, const std::string& origin,
                    int64_t ttlSeconds, int64_t now);
  std::optional<StoredCommand> Find(int64_t id);
  // Every queued command, oldest first.
  std::vector<StoredCommand> Queued();
  // The newest `limit` commands, of the tracker with `imei` or (empty) of all, newest first.
  std::vector<StoredCommand> Recent(const std::string& imei, size_t limit);
  // Moves command `id` from state `from` to `to`, stamping `now` as its sent
  // time when `to` is kSent. False when it was no longer in `from`.
  bool Move(int64_t id, CommandState from, CommandState to, int64_t now);
  // Queued commands whose expiry time is not after `now` become expired; returns how many.
  size_t ExpireDue(int64_t now);

  ConnectionPool& pool() { return pool_; }

 private:
  ConnectionPool& pool_;
};

}  // namespace norvane
