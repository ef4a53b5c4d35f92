/*
 * Manages the life of pooled buffers and the window each one offers to the next receive or send.
 * Allocate hands out a buffer holding one reference; the Setup methods point the descriptor at
 * free space or at filled bytes, with used_ marking where the data ends. When the last reference
 * goes, the buffer returns to its allocator, which keeps it for reuse or destroys it. The
 * allocator's two lists change under its lock.
 */
#include "gprs/io_buffer.h"

#include <cstring>
#include <new>

#include "gprs/gprs_exception.h"

namespace norvane::gprs {

CIOBuffer::CIOBuffer(Allocator& allocator, uint32_t size) : allocator_(&allocator), size_(size) { Empty(); }

void CIOBuffer::Empty() {
  descriptor_.buf = GetBuffer();
  descriptor_.len = size_;
  used_ = 0;
}

void CIOBuffer::SetupZeroByteRead() {
  descriptor_.buf = GetBuffer();
  descriptor_.len = 0;
}

void CIOBuffer::SetupRead() {
  // Received data is kept: with size 1024 and used 100, the next receive may fill 924 bytes from
  // offset 100.
  if (used_ == 0) {
    descriptor_.buf = GetBuffer();
    descriptor_.len = size_;
  } else {
    descriptor_.buf = GetBuffer() + used_;
    descriptor_.len = size_ - used_;
  }
}

void CIOBuffer::SetupWrite() {
  descriptor_.buf = GetBuffer();
  descriptor_.len = used_;
  // The descriptor now carries the count, so the bytes must stay untouched until the send ends;
  // AddData would write over them from offset 0.
  used_ = 0;
}

void CIOBuffer::AddData(const char* data, uint32_t length) {
  if (length > size_ - used_) throw CException("CIOBuffer::AddData", "Not enough space in buffer");
  if (length > 0) std::memcpy(GetBuffer() + used_, data, length);
  used_ += length;
}

CIOBuffer* CIOBuffer::SplitBuffer(uint32_t n) {
  CIOBuffer* front = allocator_->Allocate();
  try {
    front->AddData(GetBuffer(), n);
  } catch (...) {
    front->Release();
    throw;
  }
  used_ -= n;
  // The ranges may overlap, hence memmove: with used 10 and n 4, bytes 4 to 9 move to 0 to 5.
  std::memmove(GetBuffer(), GetBuffer() + n, used_);
  return front;
}

void CIOBuffer::Release() {
  if (ref_.load() == 0) throw CException("CIOBuffer::Release()", "m_ref is already 0");
  // acq_rel lets the last holder see the writes of the others before it resets the buffer.
  if (ref_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  sequenceNumber_ = 0;
  operation_ = 0;
  used_ = 0;
  allocator_->Release(this);
}

void CIOBuffer::Allocator::List::Push(CIOBuffer* buffer) {
  buffer->prev_ = nullptr;
  buffer->next_ = head;
  if (head) head->prev_ = buffer;
  head = buffer;
  buffer->list_ = this;
  ++count;
}

void CIOBuffer::Allocator::List::Remove(CIOBuffer* buffer) {
  if (buffer->list_ != this) return;
  if (buffer->prev_) buffer->prev_->next_ = buffer->next_;
  else head = buffer->next_;
  if (buffer->next_) buffer->next_->prev_ = buffer->prev_;
  buffer->next_ = buffer->prev_ = nullptr;
  buffer->list_ = nullptr;
  --count;
}

CIOBuffer* CIOBuffer::Allocator::List::PopHead() {
  CIOBuffer* buffer = head;
  if (buffer) Remove(buffer);
  return buffer;
}

CIOBuffer::Allocator::Allocator(uint32_t bufferSize, uint32_t maxFreeBuffers)
    : bufferSize_(bufferSize), maxFreeBuffers_(maxFreeBuffers) {}

CIOBuffer::Allocator::~Allocator() { Flush(); }

CIOBuffer* CIOBuffer::Allocator::Allocate() {
  CCriticalSection::Owner hold(lock_);
  CIOBuffer* buffer = free_.PopHead();
  if (!buffer) {
    void* block = ::operator new(sizeof(CIOBuffer) + bufferSize_, std::nothrow);
    if (!block) throw CException("CIOBuffer::Allocator::Allocate()", "Out of memory");
    buffer = new (block) CIOBuffer(*this, bufferSize_);
    OnBufferCreated();
  } else {
    // A buffer on the free list has count 0, so this brings it to 1, the count a new one is
    // constructed with.
    buffer->AddRef();
  }
  active_.Push(buffer);
  OnBufferAllocated();
  return buffer;
}

void CIOBuffer::Allocator::Release(CIOBuffer* buffer) {
  if (!buffer) throw CException("CIOBuffer::Allocator::Release()", "pBuffer is null");
  CCriticalSection::Owner hold(lock_);
  OnBufferReleased();
  active_.Remove(buffer);
  // A limit of 0 means no limit; with a limit of 2 and two free, a third is destroyed.
  if (maxFreeBuffers_ != 0 && free_.count >= maxFreeBuffers_) {
    Destroy(buffer);
  } else {
    buffer->Empty();
    free_.Push(buffer);
  }
}

void CIOBuffer::Allocator::Destroy(CIOBuffer* buffer) {
  buffer->~CIOBuffer();
  ::operator delete(static_cast<void*>(buffer));
  OnBufferDestroyed();
}

void CIOBuffer::Allocator::Flush() {
  CCriticalSection::Owner hold(lock_);
  while (CIOBuffer* buffer = active_.PopHead()) {
    // Buffers still handed out are destroyed whatever their count, so no holder may touch one
    // after a flush.
    OnBufferReleased();
    Destroy(buffer);
  }
  while (CIOBuffer* buffer = free_.PopHead()) Destroy(buffer);
}

size_t CIOBuffer::Allocator::FreeCount() {
  CCriticalSection::Owner hold(lock_);
  return free_.count;
}

size_t CIOBuffer::Allocator::ActiveCount() {
  CCriticalSection::Owner hold(lock_);
  return active_.count;
}

}  // namespace norvane::gprs
