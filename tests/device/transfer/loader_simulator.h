#pragma once
// A KV-310 loader on the device side of a pseudo-terminal pair, on its own
// thread: answers "1" with a text containing "ort", receives a YMODEM batch
// (through the scripted receiver, so its faults can be staged), then answers
// "2" with "sp!".
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/device/transfer/scripted_receiver.h"
#include "tests/support/pty_pair.h"

namespace norvane::test {

inline constexpr const char* kLoaderReadyReply = "\r\nKV-310 loader: ready to import\r\n";

class LoaderSimulator {
 public:
  // `answersLoader` false: the "1" request goes unanswered.
  LoaderSimulator(PtyPair& pty, bool answersLoader = true);
  ~LoaderSimulator();  // stops the thread
  LoaderSimulator(const LoaderSimulator&) = delete;
  LoaderSimulator& operator=(const LoaderSimulator&) = delete;

  ScriptedReceiver& receiver() { return receiver_; }  // stage faults before Start
  // The tracker's application does not answer the model check: its loader
  // already waits (as after a failed update).
  void LoaderAlreadyWaiting() { answersModel_ = false; }
  // The download request was taken and answered before this simulator got
  // the line (by the application's simulator handing it over).
  void RequestAlreadyAnswered() { requestAnswered_ = true; }
  // The receiver asks for the batch once, `delayMs` after the loader's answer,
  // and never again (instead of at once and then about once a second).
  void AskOnceAfter(int delayMs) {
    firstStartMs_ = delayMs;
    asksOnce_ = true;
  }
  void Start();
  // Waits for the thread to finish its script (or the time-out); then the
  // receiver and the flags may be read.
  void Join();
  // Ends the script early (a failed update never asks for the restart), after
  // the receiver took in what the line already carried, then joins.
  void Stop();

  bool restartRequested() const { return restartRequested_; }

 private:
  void Run();
  bool AwaitText(const std::string& text, int timeoutMs);
  bool BatchEnded() const;

  PtyPair& pty_;
  bool answersLoader_;
  ScriptedReceiver receiver_;
  std::atomic<bool> stop_{false};
  bool restartRequested_ = false;
  bool answersModel_ = true;
  bool requestAnswered_ = false;
  int firstStartMs_ = 0;
  bool asksOnce_ = false;
  std::thread thread_;
};

}  // namespace norvane::test
