// How long a 256 KB firmware file takes to reach lrzsz's rb over a
// pseudo-terminal pair, with the product's pacing (a 50 ms pause per 1 KB
// piece). The target: no more than 10% above 256 x 50 ms, i.e. the pauses
// are the only waits of a transfer.
//
// The data phase (header out to EOT out) is held to the target. The batch's
// ends are reported apart: rb itself waits a second after EOT and another
// before asking for the next file, and its answer to the empty header is lost
// when it flushes the terminal on exit, which costs the sender its short
// end-of-batch wait.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "device/transfer/file_transfer_source.h"
#include "device/transfer/ymodem_block.h"
#include "device/transfer/ymodem_sender.h"
#include "tests/device/transfer/fd_byte_link.h"
#include "tests/device/transfer/memory_source.h"
#include "tests/device/transfer/rb_receiver.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kFileBytes = 256 * 1024;
constexpr int kReceiverExitMs = 30000;

// Notes when the header and when EOT go out.
class TimedLink : public norvane::transfer::ByteLink {
 public:
  explicit TimedLink(norvane::transfer::ByteLink& inner) : inner_(inner) {}
  int Write(const uint8_t* data, int count, int timeoutMs) override {
    if (!started_) firstWrite_ = Clock::now();
    started_ = true;
    if (count == 1 && data[0] == norvane::transfer::kEot) eotWrite_ = Clock::now();
    return inner_.Write(data, count, timeoutMs);
  }
  int Read(uint8_t* buffer, int count, int timeoutMs) override { return inner_.Read(buffer, count, timeoutMs); }
  Clock::time_point firstWrite() const { return firstWrite_; }
  Clock::time_point eotWrite() const { return eotWrite_; }

 private:
  norvane::transfer::ByteLink& inner_;
  bool started_ = false;
  Clock::time_point firstWrite_;
  Clock::time_point eotWrite_;
};

}  // namespace

int main() {
  using namespace norvane;
  test::TempDir dir;
  const auto file = dir / "fw.bin";
  {
    const auto bytes = test::PatternBytes(kFileBytes);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::create_directory(dir / "rx");

  test::PtyPair pty;
  test::RbReceiver rb(pty.terminalPath(), dir / "rx");
  test::FdByteLink fdLink(pty.controller());
  TimedLink link(fdLink);
  transfer::FileTransferSource source(nullptr);
  if (!source.Open(file)) return 1;

  const auto began = Clock::now();
  transfer::YmodemSender sender(link);
  const int result = sender.Send("fw.bin", source.size(), source, 30000);
  const auto ended = Clock::now();
  const int rbStatus = rb.Wait(kReceiverExitMs);
  const bool identical = std::filesystem::exists(dir / "rx" / "fw.bin") &&
                         std::filesystem::file_size(dir / "rx" / "fw.bin") == kFileBytes;

  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  const double dataS = seconds(link.eotWrite() - link.firstWrite());
  const double batchS = seconds(ended - link.firstWrite());
  const double totalS = seconds(ended - began);
  const double pausesS = (kFileBytes / 1024) * transfer::kSourcePauseMs / 1000.0;
  std::printf("ymodem 256 KB to rb over a pty: result %d, rb exit %d, size %s\n", result, rbStatus,
              identical ? "ok" : "WRONG");
  std::printf("  data phase (header to EOT) %.3f s against %.3f s of pauses: %+.1f%% (target: at most +10%%)\n",
              dataS, pausesS, (dataS / pausesS - 1.0) * 100.0);
  std::printf("  whole batch %.3f s (end of batch %.3f s); with the wait for rb to start %.3f s\n", batchS,
              batchS - dataS, totalS);
  return result == 0 && identical && dataS <= pausesS * 1.10 ? 0 : 1;
}
