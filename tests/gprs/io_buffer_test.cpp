/*
 * Exercises the buffers of received and sent bytes and the allocator that hands them out and takes
 * them back. Each test makes an allocator with a buffer size and a limit on the free list,
 * allocates from it, fills, splits or describes a buffer, and releases what it holds before the
 * allocator goes. The allocator used here also logs its callbacks, so that one test can compare
 * their order.
 */
#include "gprs/io_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gprs/gprs_exception.h"

namespace norvane::gprs {
namespace {

class RecordingAllocator : public CIOBuffer::Allocator {
 public:
  RecordingAllocator(uint32_t size, uint32_t maxFree) : Allocator(size, maxFree) {}
  // Flushes here because virtual calls made later, from the base destructor, would no longer reach
  // the overrides below.
  ~RecordingAllocator() override { Flush(); }
  std::vector<std::string> calls;

 protected:
  void OnBufferCreated() override { calls.push_back("created"); }
  void OnBufferAllocated() override { calls.push_back("allocated"); }
  void OnBufferReleased() override { calls.push_back("released"); }
  void OnBufferDestroyed() override { calls.push_back("destroyed"); }
};

std::string Used(const CIOBuffer& buffer) { return std::string(buffer.GetBuffer(), buffer.GetUsed()); }

TEST(IoBuffer, AddDataFillsExactlyAndRefusesOneMore) {
  RecordingAllocator allocator(16, 10);
  CIOBuffer* buffer = allocator.Allocate();
  buffer->AddData("0123456789", 10);
  // 10 + 6 bytes fill all 16, so the limit itself is still allowed and only the next byte is
  // refused.
  buffer->AddData("abcdef", 6);
  EXPECT_EQ(buffer->GetUsed(), 16u);
  try {
    buffer->AddData('x');
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.Where(), "CIOBuffer::AddData");
    EXPECT_EQ(e.Message(), "Not enough space in buffer");
  }
  EXPECT_EQ(Used(*buffer), "0123456789abcdef");
  buffer->Release();
}

TEST(IoBuffer, DescriptorsForReadAndWrite) {
  RecordingAllocator allocator(1024, 10);
  CIOBuffer* buffer = allocator.Allocate();
  buffer->AddData("0123456789", 10);
  buffer->SetupRead();
  // 1024 - 10 bytes are free, and the read starts behind the 10 already held, so it can't
  // overwrite them.
  EXPECT_EQ(buffer->GetWSABUF().len, 1014u);
  EXPECT_EQ(buffer->GetWSABUF().buf, buffer->GetBuffer() + 10);
  buffer->SetupWrite();
  EXPECT_EQ(buffer->GetWSABUF().len, 10u);
  // Setting up a write takes the used count as its length and then resets the count.
  EXPECT_EQ(buffer->GetUsed(), 0u);
  buffer->SetupZeroByteRead();
  EXPECT_EQ(buffer->GetWSABUF().len, 0u);
  buffer->Release();
}

TEST(IoBuffer, SplitMovesTheFrontIntoANewBuffer) {
  RecordingAllocator allocator(1024, 10);
  CIOBuffer* buffer = allocator.Allocate();
  buffer->AddData("AB!CD", 5);
  // The first 3 of 5 bytes go to the new buffer and the rest stays in the old one. Each has its
  // own reference to release.
  CIOBuffer* front = buffer->SplitBuffer(3);
  EXPECT_EQ(Used(*front), "AB!");
  EXPECT_EQ(Used(*buffer), "CD");
  EXPECT_EQ(front->RefCount(), 1);
  front->Release();
  buffer->Release();
}

TEST(IoBuffer, ReleasedBufferIsReusedCleanAndDoubleReleaseThrows) {
  RecordingAllocator allocator(1024, 10);
  CIOBuffer* buffer = allocator.Allocate();
  buffer->AddData("xyz", 3);
  buffer->SetOperation(5);
  buffer->SetSequenceNumber(9);
  buffer->Release();
  try {
    buffer->Release();
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.Where(), "CIOBuffer::Release()");
    EXPECT_EQ(e.Message(), "m_ref is already 0");
  }
  CIOBuffer* again = allocator.Allocate();
  // The same pointer shows that the buffer came from the free list, so the checks below prove that
  // its old state was cleared.
  EXPECT_EQ(again, buffer);
  EXPECT_EQ(again->GetUsed(), 0u);
  EXPECT_EQ(again->GetOperation(), 0u);
  EXPECT_EQ(again->GetSequenceNumber(), 0u);
  EXPECT_EQ(again->GetWSABUF().len, 1024u);
  again->Release();
}

TEST(IoBuffer, FreeListKeepsAtMostTheLimit) {
  RecordingAllocator allocator(64, 10);
  std::vector<CIOBuffer*> buffers;
  for (int i = 0; i < 11; ++i) buffers.push_back(allocator.Allocate());
  for (int i = 0; i < 10; ++i) buffers[static_cast<size_t>(i)]->Release();
  EXPECT_EQ(allocator.FreeCount(), 10u);
  // Leaves only the callbacks of the eleventh release in the log.
  allocator.calls.clear();
  buffers[10]->Release();
  EXPECT_EQ(allocator.calls, (std::vector<std::string>{"released", "destroyed"}));
  EXPECT_EQ(allocator.FreeCount(), 10u);
  EXPECT_EQ(allocator.ActiveCount(), 0u);
}

}  // namespace
}  // namespace norvane::gprs
