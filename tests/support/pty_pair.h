#pragma once
// A pseudo-terminal pair standing in for a USB serial port in tests.
//
// The product opens the terminal side by its path (`terminalPath()`, or a
// "COMn" link to it), exactly as it opens /dev/ttyUSB0; the test or a device
// simulator plays the device on the controller side (`controller()`).
// The pair keeps its own descriptor of the terminal side open, so the
// controller never sees a hang-up between two opens by the product; closing
// the controller (`Unplug`) is what a pulled USB cable looks like to the product.
//
// Both sides start raw (no echo, no line editing, 8N1). Pseudo-terminals
// refuse parity and 7 data bits and have no modem lines.
//
// Thread contract: one owner; `WriteController`/`ReadController` may run on one
// other thread (the simulator) while the owner only reads `terminalPath()`.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace norvane::test {

class PtyPair {
 public:
  PtyPair();  // throws std::runtime_error when no pseudo-terminal can be had
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& terminalPath() const { return terminalPath_; }
  int controller() const { return controller_.load(); }  // -1 after Unplug()

  // Writes every byte to the controller side; false when it is closed or fails.
  bool WriteController(std::string_view bytes);
  // Reads what arrives on the controller side within `timeout` (stops early
  // once anything arrived and `quiet` passed without more). "" on time-out.
  std::string ReadController(std::chrono::milliseconds timeout,
                             std::chrono::milliseconds quiet = std::chrono::milliseconds(50));

  // Closes the controller side: the product's reads and writes then fail.
  void Unplug();

  // Creates `link` as a symbolic link to the terminal side ("COM5" style names).
  void LinkAs(const std::filesystem::path& link) const;

 private:
  std::atomic<int> controller_{-1};  // read by the test while a simulator thread may unplug
  int terminalHeld_ = -1;
  std::string terminalPath_;
};

}  // namespace norvane::test
