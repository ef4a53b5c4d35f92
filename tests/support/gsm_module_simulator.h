#pragma once
// A tracker's GSM module on the controller side of a pseudo-terminal pair:
// answers the AT dialogue of a KV-220 ("OK" after every answer) or a KV-310
// (its firmware adds "p!"), holds the four stored configuration messages,
// deletes and writes them, asks for a SIM PIN when locked, echoes what it is
// sent and splits its answers over several writes as a real module does.
// It can answer late, fall silent, or be unplugged.
//
// Thread contract: the simulator runs its own thread; every public member may
// be called from any thread.
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_pair.h"

namespace norvane::test {

enum class ModuleModel { kKv220, kKv310 };

struct GsmModuleOptions {
  ModuleModel model = ModuleModel::kKv220;
  std::string imei = "353451040123456";
  std::string firmware = "KV-310 V2.07 (2012/05/21)";
  std::string simPin;  // empty: the SIM is ready; otherwise locked until this PIN is entered
  // The stored messages "+1" to "+4" (nothing: the slot holds no message).
  std::array<std::optional<std::string>, 4> messages;
  bool echo = true;
  size_t pieceBytes = 5;  // answers are written in pieces of this size
  std::chrono::milliseconds replyDelay{0};
  // Commands (as sent, without the carriage return) that are never answered.
  std::vector<std::string> ignored;
  // A raw answer to use instead of the usual one, by command.
  std::vector<std::pair<std::string, std::string>> overrides;
  // After answering this command line the simulator reads nothing more,
  // leaving the line to another simulator (the KV-310's loader taking over).
  std::string handOverAfter;
};

class GsmModuleSimulator {
 public:
  GsmModuleSimulator(PtyPair& pty, GsmModuleOptions options);
  ~GsmModuleSimulator();
  GsmModuleSimulator(const GsmModuleSimulator&) = delete;
  GsmModuleSimulator& operator=(const GsmModuleSimulator&) = delete;

  std::array<std::optional<std::string>, 4> messages() const;
  std::vector<std::string> commands() const;  // every command line received, in order
  bool simUnlocked() const;
  std::string firmwarePin() const;  // the PIN given with kv+cpin (KV-310)
  int restarts() const;             // times at^sjra started the application (KV-220)
  void SetSilent(bool silent);      // stops (or resumes) answering anything
  bool handedOver() const;          // `handOverAfter` was answered
  // Closes the controller side from the simulator's own thread: a pulled cable.
  void Unplug();

 private:
  void Run();
  void HandleByte(char c);
  void HandleCommand(const std::string& line);
  void StoreText(const std::string& text);
  void Answer(const std::string& body);
  void Send(const std::string& bytes);
  std::string Terminator() const;

  PtyPair& pty_;
  GsmModuleOptions options_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> unplug_{false};
  std::atomic<bool> silent_{false};
  std::atomic<bool> handedOver_{false};

  mutable std::mutex mutex_;  // everything below
  std::array<std::optional<std::string>, 4> messages_;
  std::vector<std::string> commands_;
  bool unlocked_ = false;
  std::string firmwarePin_;
  int restarts_ = 0;
  std::string line_;
  bool textMode_ = false;  // collecting a message text after the "> " prompt
  int textSlot_ = 0;
  std::string text_;

  std::thread thread_;
};

}  // namespace norvane::test
