#pragma once
// How far a firmware upload or an EPO download has got, told the same way
// for both: bytes so far and in all, the recent rate and the time left.
// TransferMeter turns the byte counts an operation sees into that picture;
// the rate is taken over the last few seconds, so a transfer that slows down
// (a loader writing flash, a congested FTP server) shows it soon.
//
// Thread contract: a meter belongs to the one thread that runs the transfer;
// TransferProgress is a value.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace norvane::transfer {

struct TransferProgress {
  uint64_t bytesDone = 0;
  uint64_t bytesTotal = 0;             // 0 while the size is not known
  double bytesPerSecond = 0;           // 0 until a rate can be told
  std::optional<int> secondsLeft;      // while size and rate are known

  // 0..100; 0 while the size is not known.
  int Percent() const;
};

// "131072 of 262144 bytes, 12.8 kB/s, 0:10 left"; the parts not known yet are left out.
std::string DescribeTransferProgress(const TransferProgress& progress);

// The rate is measured over this much of the recent past.
inline constexpr std::chrono::milliseconds kRateWindow{5000};

class TransferMeter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit TransferMeter(uint64_t bytesTotal, Clock clock = std::chrono::steady_clock::now);

  // The picture once `bytesDone` bytes have gone.
  TransferProgress Update(uint64_t bytesDone);

 private:
  uint64_t bytesTotal_;
  Clock clock_;
  std::deque<std::pair<std::chrono::steady_clock::time_point, uint64_t>> samples_;
};

}  // namespace norvane::transfer
