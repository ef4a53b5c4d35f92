// Threads, events, locks, named index and the self-sizing pool.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gprs/critical_section.h"
#include "gprs/event.h"
#include "gprs/gprs_exception.h"
#include "gprs/io_completion_port.h"
#include "gprs/named_index.h"
#include "gprs/socket_server.h"
#include "gprs/thread.h"
#include "gprs/thread_pool.h"

namespace norvane::gprs {
namespace {

class ReturnsSeven : public CThread {
 public:
  ReturnsSeven() : CThread("seven-returner") {}
  ~ReturnsSeven() override { Join(); }
  std::string nameSeen;

 protected:
  int Run() override {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    nameSeen = name;
    return 7;
  }
};

TEST(Thread, StartsOnceUnderItsNameAndReportsItsExitCode) {
  ReturnsSeven thread;
  thread.Start();
  try {
    thread.Start();
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.Where(), "CThread::Start()");
    EXPECT_EQ(e.Message(), "Thread already running - you can only call Start() once!");
  }
  EXPECT_TRUE(thread.Wait(10000));
  EXPECT_EQ(thread.ExitCode(), 7);
  EXPECT_EQ(thread.nameSeen, "seven-returner");
}

TEST(Event, WaitAnyWakesOnTheSetEventAndTimesOut) {
  CEvent a, b;
  EXPECT_FALSE(CEvent::WaitAny({&a, &b}, 20).has_value());
  // The event stays set, so it makes no difference whether this thread sets it before or after the
  // wait begins.
  std::thread setter([&] { b.Set(); });
  const auto which = CEvent::WaitAny({&a, &b}, 10000);
  setter.join();
  ASSERT_TRUE(which.has_value());
  // The result is the position in the list given, so b is 1.
  EXPECT_EQ(*which, 1u);
  // Being waited for did not reset the event; only Reset does.
  EXPECT_TRUE(b.Wait(0));
  b.Reset();
  EXPECT_FALSE(b.Wait(0));
}

TEST(SharedCriticalSection, KeysSelectLocksAsSpecified) {
  CSharedCriticalSection locks;
  // 'A' is 65, and 65 mod 47 is 18, so both calls reach the same lock. The number 52 below wraps
  // to 5 in the same way.
  EXPECT_EQ(&locks.GetCriticalSection(std::string_view("A")), &locks.GetCriticalSection(18u));
  EXPECT_EQ(&locks.GetCriticalSectionForNumber(47 + 5), &locks.GetCriticalSection(5u));
  try {
    // A direct index is not wrapped: 46 is the last one and 47 is refused.
    locks.GetCriticalSection(47u);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.Message(), "Key too large");
  }
}

TEST(NamedIndex, AddsUntilLockedAndRefusesDuplicates) {
  CNamedIndex index;
  EXPECT_EQ(index.Add("first"), 0u);
  EXPECT_EQ(index.Add("X"), 1u);
  try {
    index.Add("X");
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.Message(), "Named index \"X\" already exists");
  }
  // Locking returns the count of names. It is 2 because the refused duplicate took no index.
  EXPECT_EQ(index.Lock(), 2u);
  try {
    index.Add("late");
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.Message(), "Can not add new named index. Indices are locked");
  }
}

// Workers that block until released, to make the pool grow.
class BlockingPool : public CThreadPool {
 public:
  explicit BlockingPool(const Sizing& sizing) : CThreadPool(sizing) {}
  // The event must be set first, or workers blocked in Process would never end and the wait would
  // hang. Both happen here because the workers use members of this class, which are gone once the
  // base destructor runs.
  ~BlockingPool() override {
    release.Set();
    WaitForShutdownToComplete();
  }
  CEvent release;
  std::atomic<int> processed{0};

 protected:
  class Worker : public WorkerThread {
   public:
    Worker(CIOCompletionPort& port, CEvent& done, BlockingPool& pool) : WorkerThread(port, done, pool), pool_(pool) {}
   protected:
    void Process(uintptr_t, uint32_t, void*) override {
      // Nobody resets the event, so once it is set every blocked worker goes on and later items
      // pass straight through.
      pool_.release.Wait();
      pool_.processed.fetch_add(1);
    }
   private:
    BlockingPool& pool_;
  };
  WorkerThread* CreateWorkerThread(CIOCompletionPort& port, CEvent& done) override { return new Worker(port, done, *this); }
};

// Polls every 5 ms and tests the condition before the deadline, so it is tried at least once even
// with a timeout of 0.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Two IO threads per processor the service may run on: pinned to one
// (taskset, a unit's CPU affinity), it starts two, not two per processor of
// the machine, which could only wait for each other.
TEST(IOPool, StartsTwoThreadsPerUsableProcessor) {
  size_t threads = 0;
  std::thread pinned([&] {
    cpu_set_t allowed;
    cpu_set_t one;
    CPU_ZERO(&one);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &allowed)) continue;
      CPU_SET(cpu, &one);
      break;
    }
    if (sched_setaffinity(0, sizeof one, &one) != 0) return;
    threads = CSocketServer::IOPool(0).ThreadCount();
  });
  pinned.join();
  EXPECT_EQ(threads, 2u);
}

// Workers that take completions in batches, as the pools' workers do: every
// completion reaches exactly one of them, none waits unclaimed while a worker
// sleeps, and a stop item passes what was taken with it on to the others.
TEST(CompletionPort, BatchesReachEachWorkerOnceAndStopItemsPassTheRestOn) {
  constexpr int kProducers = 3;
  constexpr uintptr_t kItemsEach = 20000;
  constexpr int kWorkers = 4;
  CIOCompletionPort port;
  // Keys run from 1 to 60000 because 0 is the stop item; slot 0 only lets a key be its own index.
  std::vector<std::atomic<int>> seen(kProducers * kItemsEach + 1);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      CIOCompletionPort::Completion taken[CIOCompletionPort::kTakeAtOnce];
      for (;;) {
        const size_t count = port.GetStatusBatch(taken, std::size(taken));
        for (size_t i = 0; i < count; ++i) {
          if (taken[i].key == 0) {
            // With 5 taken and the stop item at position 2, the 2 behind it go back. Leaving with
            // them would lose items, or swallow another worker's stop item so that its join never
            // returned.
            port.Requeue(taken + i + 1, count - i - 1);
            return;
          }
          seen[taken[i].key].fetch_add(1);
        }
      }
    });
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (uintptr_t i = 1; i <= kItemsEach; ++i) {
        // Each producer has its own range of keys: producer 1 posts 20001 to 40000. No key is
        // posted twice, so a count of 2 can only mean a double delivery.
        port.PostStatus(p * kItemsEach + i, 0, nullptr);
        // Now and then a pause, so that workers go to sleep and must be woken.
        if (i % 4096 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  for (std::thread& producer : producers) producer.join();
  // Posted after the producers are joined, so the stop items come behind all the work. There is
  // one for each worker, since a worker ends at the first it meets.
  for (int w = 0; w < kWorkers; ++w) port.PostStatus(0, 0, nullptr);
  for (std::thread& worker : workers) worker.join();
  for (size_t key = 1; key < seen.size(); ++key) ASSERT_EQ(seen[key].load(), 1) << "key " << key;
}

// A zero-byte receive completes on the edge of the bytes' arrival. When an
// earlier receive took those bytes, the receive that must take them at once
// finds none and parks nothing (a waiting connection holds no buffer); the
// zero-byte receive issued instead completes on the next bytes.
TEST(CompletionPort, AReceiveThatFindsTheEdgesBytesTakenParksNothing) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  CIOCompletionPort port;
  constexpr uintptr_t kKey = 7;
  port.AssociateDevice(pair[0], kKey);
  char probe = 0;
  char data[16];
  uint32_t received = 0;
  uintptr_t key = 0;
  uint32_t bytes = 99;
  void* overlapped = nullptr;
  ASSERT_EQ(port.Receive(pair[0], &probe, 0, &probe), 0);  // nothing there yet: parked
  ASSERT_EQ(::send(pair[1], "ab", 2, 0), 2);
  ASSERT_TRUE(port.GetStatus(key, bytes, overlapped, 5000));
  EXPECT_EQ(key, kKey);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(overlapped, &probe);

  ASSERT_EQ(::recv(pair[0], data, sizeof data, 0), 2);  // the bytes go elsewhere first
  EXPECT_EQ(port.Receive(pair[0], data, sizeof data, data, &received), CIOCompletionPort::kNothingAtOnce);
  ASSERT_EQ(port.Receive(pair[0], &probe, 0, &probe), 0);
  ASSERT_EQ(::send(pair[1], "c", 1, 0), 1);
  ASSERT_TRUE(port.GetStatus(key, bytes, overlapped, 5000));
  EXPECT_EQ(overlapped, &probe) << "the buffered receive was parked after all";
  EXPECT_EQ(port.Receive(pair[0], data, sizeof data, data, &received), CIOCompletionPort::kReceivedAtOnce);
  EXPECT_EQ(received, 1u);
  EXPECT_FALSE(port.GetStatus(key, bytes, overlapped, 100));
  port.CancelDevice(pair[0]);
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(ThreadPool, DispatchRefusesKeyZero) {
  // The pool is not started: Dispatch itself refuses the key that the stop items use.
  BlockingPool pool({2, 2, 4, 2, 5000, 100, 1000});
  try {
    pool.Dispatch(0, 0, nullptr);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.Message(), "0 is an invalid value for completionKey");
  }
}

TEST(ThreadPool, GrowsOneThreadPerBlockedHandOverUpToTheMaximum) {
  BlockingPool pool({2, 2, 4, 2, 60000, 50, 200});
  pool.Start();
  ASSERT_TRUE(WaitUntil([&] { return pool.ThreadCount() == 2; }));
  for (int i = 0; i < 6; ++i) pool.Dispatch(1, 0, nullptr);
  // Two items occupy the initial workers; each further hand-over finds all busy and adds one.
  ASSERT_TRUE(WaitUntil([&] { return pool.ThreadCount() == 4 && pool.ActiveThreadCount() == 4; }));
  // Until now four items held the four workers and two were still outstanding; nothing could be
  // processed before this.
  pool.release.Set();
  ASSERT_TRUE(WaitUntil([&] { return pool.processed.load() == 6; }));
  EXPECT_EQ(pool.ThreadCount(), 4);  // never beyond the maximum
}

// Records which worker handled each item, in the order handled.
class RecordingPool : public CThreadPool {
 public:
  // The pool keeps three threads throughout, so a run landing on one worker is not simply due to
  // there being no other.
  RecordingPool() : CThreadPool({3, 3, 3, 3, 60000, 100, 1000}) {}
  // Waits for the workers before the mutex and the list they write to are destroyed.
  ~RecordingPool() override { WaitForShutdownToComplete(); }
  std::mutex lock;
  std::vector<std::pair<std::thread::id, uintptr_t>> handled;
  size_t Handled() {
    std::lock_guard<std::mutex> hold(lock);
    return handled.size();
  }

 protected:
  class Worker : public WorkerThread {
   public:
    Worker(CIOCompletionPort& port, CEvent& done, RecordingPool& pool) : WorkerThread(port, done, pool), pool_(pool) {}
   protected:
    void Process(uintptr_t key, uint32_t, void*) override {
      std::lock_guard<std::mutex> hold(pool_.lock);
      pool_.handled.emplace_back(std::this_thread::get_id(), key);
    }
   private:
    RecordingPool& pool_;
  };
  WorkerThread* CreateWorkerThread(CIOCompletionPort& port, CEvent& done) override { return new Worker(port, done, *this); }
};

// What an IO worker hands over during one batch of completions reaches one
// worker as one run, in order, once the outermost scope closes; a lone item
// and items outside any scope go as before.
TEST(ThreadPool, HeldDispatchesGoToOneWorkerInOrderWhenTheScopeCloses) {
  RecordingPool pool;
  pool.Start();
  {
    const CThreadPool::HeldDispatches outer;
    {
      const CThreadPool::HeldDispatches inner;
      for (uintptr_t key = 1; key <= 20; ++key) pool.Dispatch(key, 0, nullptr);
    }
    // The inner scope has closed but the outer one has not, so this item must join the 20 held
    // before it.
    pool.Dispatch(21, 0, nullptr);
    // Gives a hand-over made too early the time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pool.Handled(), 0u) << "handed over before the outermost scope closed";
  }
  ASSERT_TRUE(WaitUntil([&] { return pool.Handled() == 21; }));
  {
    const CThreadPool::HeldDispatches lone;
    pool.Dispatch(22, 0, nullptr);
  }
  pool.Dispatch(23, 0, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return pool.Handled() == 23; }));
  std::lock_guard<std::mutex> hold(pool.lock);
  // Only the held run is checked for worker and order. Items 22 and 23 were handed over separately
  // and may be handled by any worker, in either order.
  for (uintptr_t key = 1; key <= 21; ++key) {
    EXPECT_EQ(pool.handled[key - 1].second, key);
    EXPECT_EQ(pool.handled[key - 1].first, pool.handled[0].first) << "item " << key << " on another worker";
  }
}

TEST(ThreadPool, MaintenanceStopsSurplusDormantThreads) {
  // 6 threads, minimum 2, 1 dormant allowed: ((6 - 1) / 2) + 1 = 3 stop.
  BlockingPool pool({6, 2, 6, 1, 50, 100, 100});
  // No item is dispatched, so all six threads stay dormant and count as surplus candidates.
  pool.release.Set();
  pool.Start();
  // Stopping 3 of 6 leaves 3; the comparison also accepts a later round that has already stopped
  // more.
  ASSERT_TRUE(WaitUntil([&] { return pool.ThreadCount() <= 3; }));
}

}  // namespace
}  // namespace norvane::gprs
