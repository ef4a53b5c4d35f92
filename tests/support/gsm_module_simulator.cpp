/*
 * Plays the module's end of a serial dialogue so that a test can talk to it as to hardware. Run
 * polls the controller side and feeds HandleByte, which gathers either a command line ended by a
 * carriage return or a message text ended by Ctrl-Z; HandleCommand and StoreText then act on it
 * and reply through Answer or Send. Messages, recorded commands, PIN state and the restart count
 * are shared with the test's threads under mutex_, while the line and text being gathered are
 * touched by the simulator thread alone.
 */
#include "tests/support/gsm_module_simulator.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace norvane::test {
namespace {

constexpr int kPollSliceMs = 20;
constexpr char kCtrlZ = 0x1a;
constexpr char kEscape = 0x1b;

std::string Header(int n) {
  const std::string number = std::to_string(n);
  return "^SMGL: " + number + ",\"STO UNSENT\",\"+" + number + "\",,";
}

// The slot number of "+3" or "\"+3\"": 0 when it is not 1 to 4.
int SlotOf(const std::string& address) {
  // Quotes and the plus sign are skipped; "+12" collects two digits and so gives 0 instead of slot
  // 1 or 2.
  std::string digits;
  for (char c : address) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const int slot = digits.size() == 1 ? digits[0] - '0' : 0;
  return slot >= 1 && slot <= 4 ? slot : 0;
}

}  // namespace

GsmModuleSimulator::GsmModuleSimulator(PtyPair& pty, GsmModuleOptions options)
    : pty_(pty), options_(std::move(options)) {
  // The shared state is set before the thread starts, so no lock is needed here.
  messages_ = options_.messages;
  unlocked_ = options_.simPin.empty();
  thread_ = std::thread(&GsmModuleSimulator::Run, this);
}

GsmModuleSimulator::~GsmModuleSimulator() {
  stop_ = true;
  thread_.join();
}

std::array<std::optional<std::string>, 4> GsmModuleSimulator::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<std::string> GsmModuleSimulator::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

bool GsmModuleSimulator::simUnlocked() const {
  std::lock_guard lock(mutex_);
  return unlocked_;
}

std::string GsmModuleSimulator::firmwarePin() const {
  std::lock_guard lock(mutex_);
  return firmwarePin_;
}

int GsmModuleSimulator::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

void GsmModuleSimulator::SetSilent(bool silent) { silent_ = silent; }

bool GsmModuleSimulator::handedOver() const { return handedOver_; }

void GsmModuleSimulator::Unplug() {
  // The simulator thread does the closing on its next turn, so the descriptor is not closed in the
  // middle of its own poll or read; the wait ends when controller() turns negative or the
  // simulator is stopping.
  unplug_ = true;
  while (pty_.controller() >= 0 && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void GsmModuleSimulator::Run() {
  while (!stop_) {
    if (unplug_) {
      pty_.Unplug();
      return;
    }
    // After the handover the bytes stay unread for the other simulator, but stop_ and unplug_ are
    // still watched.
    if (handedOver_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollSliceMs));
      continue;
    }
    pollfd pfd{pty_.controller(), POLLIN, 0};
    if (::poll(&pfd, 1, kPollSliceMs) <= 0 || (pfd.revents & POLLIN) == 0) continue;
    char buffer[256];
    const ssize_t n = ::read(pty_.controller(), buffer, sizeof buffer);
    for (ssize_t i = 0; i < n && !handedOver_; ++i) HandleByte(buffer[i]);
  }
}

void GsmModuleSimulator::HandleByte(char c) {
  // Carriage returns and line feeds belong to the text here; only Ctrl-Z stores it and only Escape
  // drops it.
  if (textMode_) {
    if (options_.echo && c != kCtrlZ) Send(std::string(1, c));
    if (c == kEscape) {
      textMode_ = false;
      text_.clear();
    } else if (c == kCtrlZ) {
      textMode_ = false;
      StoreText(text_);
      text_.clear();
    } else {
      text_ += c;
    }
    return;
  }
  if (c == '\n') return;  // a line end after Ctrl-Z or a command: nothing to do
  if (c != '\r') {
    line_ += c;
    return;
  }
  std::string line;
  line.swap(line_);
  if (line.empty()) return;
  {
    // Recorded before the silence check, so commands() also lists lines that get no answer.
    std::lock_guard lock(mutex_);
    commands_.push_back(line);
  }
  if (silent_ || std::find(options_.ignored.begin(), options_.ignored.end(), line) != options_.ignored.end()) return;
  if (options_.echo) Send(line + "\r");
  HandleCommand(line);
  if (!options_.handOverAfter.empty() && line == options_.handOverAfter) handedOver_ = true;
}

std::string GsmModuleSimulator::Terminator() const {
  return options_.model == ModuleModel::kKv310 ? "\r\nOK\r\np!\r\n" : "\r\nOK\r\n";
}

void GsmModuleSimulator::Answer(const std::string& body) {
  std::this_thread::sleep_for(options_.replyDelay);
  Send(body + Terminator());
}

void GsmModuleSimulator::HandleCommand(const std::string& line) {
  // An override replaces the command's effect as well as its reply: with one for at+cmgd="+1",
  // slot 1 keeps its message.
  for (const auto& [command, answer] : options_.overrides) {
    if (command == line) {
      std::this_thread::sleep_for(options_.replyDelay);
      Send(answer);
      return;
    }
  }
  const bool kv310 = options_.model == ModuleModel::kKv310;
  if (line == "at+cpin?") {
    Answer(simUnlocked() ? "\r\n+CPIN: READY\r\n" : "\r\n+CPIN: SIM PIN\r\n");
  } else if (line.rfind("at+cpin=", 0) == 0) {
    std::string pin = line.substr(8);
    pin.erase(std::remove(pin.begin(), pin.end(), '"'), pin.end());
    if (pin != options_.simPin) {
      Send("\r\n+CME ERROR: 16\r\n");
      return;
    }
    {
      std::lock_guard lock(mutex_);
      unlocked_ = true;
    }
    Answer("");
  } else if (kv310 && line.rfind("kv+cpin=", 0) == 0) {
    {
      std::lock_guard lock(mutex_);
      firmwarePin_ = line.substr(8);
    }
    Answer("");
  } else if (kv310 && line == "2") {
    Send("p!\r\n");
  } else if (kv310 && line == "4") {
    Send("\r\nram ok\r\n");
  } else if (kv310 && line == "kv+fwv") {
    Send("\r\n" + options_.firmware + "\r\n");
  } else if (line == "at+cmgf=1" || line == "at") {
    Answer("");
  } else if (line == "at+gsn") {
    Answer("\r\n" + options_.imei + "\r\n");
  } else if (line == "at^smgl=\"STO UNSENT\"") {
    std::string body;
    // A copy taken under the lock, so that the slow, piecewise reply is sent without holding it.
    const auto held = messages();
    for (int n = 1; n <= 4; ++n) {
      if (held[static_cast<size_t>(n - 1)]) body += "\r\n" + Header(n) + "\r\n" + *held[static_cast<size_t>(n - 1)];
    }
    Answer(body + "\r\n");
  } else if (line.rfind("at+cmgd=", 0) == 0) {
    const int slot = SlotOf(line.substr(8));
    // An address outside the four slots deletes nothing and is still answered with OK.
    if (slot != 0) {
      std::lock_guard lock(mutex_);
      messages_[static_cast<size_t>(slot - 1)].reset();
    }
    Answer("");
  } else if (line.rfind("at+cmgw=", 0) == 0) {
    // StoreText indexes by this slot, so text mode starts only once it is known to be 1 to 4.
    textSlot_ = SlotOf(line.substr(8));
    if (textSlot_ == 0) {
      Send("\r\nERROR\r\n");
      return;
    }
    textMode_ = true;
    text_.clear();
    Send("\r\n> ");
  } else if (!kv310 && line == "at^sjra=a:/run.jar") {
    {
      std::lock_guard lock(mutex_);
      ++restarts_;
    }
    Answer("");
  } else {
    Send("\r\nERROR\r\n");
  }
}

void GsmModuleSimulator::StoreText(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    messages_[static_cast<size_t>(textSlot_ - 1)] = text;
  }
  Answer("\r\n+CMGW: " + std::to_string(textSlot_) + "\r\n");
}

void GsmModuleSimulator::Send(const std::string& bytes) {
  // With pieceBytes 5, "\r\nOK\r\n" goes out as "\r\nOK\r" and then "\n", so a reader has to join
  // the pieces itself; pieceBytes must be above 0 for the loop to advance.
  for (size_t i = 0; i < bytes.size(); i += options_.pieceBytes) {
    if (!pty_.WriteController(bytes.substr(i, options_.pieceBytes))) return;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}

}  // namespace norvane::test
