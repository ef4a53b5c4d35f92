#pragma once
// CIOBuffer: one pooled, reference-counted byte buffer that travels through an
// overlapped receive or send, the completion port and a business thread, then
// back to its allocator. Header and data are one heap block.
// CIOBuffer::Allocator keeps released buffers on a free list (most recently
// released first) up to a limit, so normal work allocates nothing.
//
// Thread contract: AddRef/Release on any thread; the data is used by one holder
// at a time (the pending I/O, then the thread handling its completion).
// Allocator operations are safe on any thread; its callbacks run under its lock
// and must not call back into it.
#include <atomic>
#include <cstdint>

#include "gprs/critical_section.h"

namespace norvane::gprs {

class CIOBuffer {
 public:
  class Allocator;

  // Stand-in for the OVERLAPPED header handed to the system: zero at construction.
  struct Overlapped {
    uint32_t internal = 0, internalHigh = 0, offset = 0, offsetHigh = 0, event = 0;
  };
  // What the next receive or send covers.
  struct Descriptor {
    uint32_t len = 0;
    char* buf = nullptr;
  };

  CIOBuffer(const CIOBuffer&) = delete;
  CIOBuffer& operator=(const CIOBuffer&) = delete;

  uint32_t GetUsed() const { return used_; }
  uint32_t GetSize() const { return size_; }
  char* GetBuffer() { return reinterpret_cast<char*>(this + 1); }
  const char* GetBuffer() const { return reinterpret_cast<const char*>(this + 1); }
  const Descriptor& GetWSABUF() const { return descriptor_; }
  Allocator& GetAllocator() const { return *allocator_; }

  void Use(uint32_t bytes) { used_ += bytes; }
  void Empty();
  void SetupZeroByteRead();
  void SetupRead();
  void SetupWrite();

  // Throws "Not enough space in buffer" (buffer unchanged) when the bytes do not fit.
  void AddData(const char* data, uint32_t length);
  void AddData(char byte) { AddData(&byte, 1); }
  // Moves the first n used bytes into a new buffer of the same allocator (count 1).
  CIOBuffer* SplitBuffer(uint32_t n);

  uint32_t GetOperation() const { return operation_; }
  void SetOperation(uint32_t operation) { operation_ = operation; }
  uint32_t GetSequenceNumber() const { return sequenceNumber_; }
  void SetSequenceNumber(uint32_t number) { sequenceNumber_ = number; }

  void AddRef() { ref_.fetch_add(1, std::memory_order_relaxed); }
  // Throws "m_ref is already 0"; the last release returns the buffer to its allocator.
  void Release();
  int32_t RefCount() const { return ref_.load(); }

  // The buffer whose overlapped header this is (the pointer that comes back from the port).
  void* AsOverlapped() { return this; }
  static CIOBuffer* FromOverlapped(void* overlapped) { return static_cast<CIOBuffer*>(overlapped); }

 private:
  friend class Allocator;
  CIOBuffer(Allocator& allocator, uint32_t size);
  ~CIOBuffer() = default;

  // Overlapped first, so that its address is the buffer's address.
  Overlapped overlapped_;
  CIOBuffer* next_ = nullptr;
  CIOBuffer* prev_ = nullptr;
  void* list_ = nullptr;
  uint32_t operation_ = 0;
  uint32_t sequenceNumber_ = 0;
  Descriptor descriptor_;
  Allocator* allocator_;
  std::atomic<int32_t> ref_{1};
  uint32_t size_;
  uint32_t used_ = 0;
};

class CIOBuffer::Allocator {
 public:
  Allocator(uint32_t bufferSize, uint32_t maxFreeBuffers);
  virtual ~Allocator();
  Allocator(const Allocator&) = delete;
  Allocator& operator=(const Allocator&) = delete;

  // A buffer with reference count 1 and nothing used; throws "Out of memory".
  CIOBuffer* Allocate();
  // Destroys every buffer, handed out or free.
  void Flush();

  uint32_t BufferSize() const { return bufferSize_; }
  size_t FreeCount();
  size_t ActiveCount();

 protected:
  virtual void OnBufferCreated() {}
  virtual void OnBufferAllocated() {}
  virtual void OnBufferReleased() {}
  virtual void OnBufferDestroyed() {}

 private:
  friend class CIOBuffer;
  struct List {
    CIOBuffer* head = nullptr;
    size_t count = 0;
    void Push(CIOBuffer* buffer);
    void Remove(CIOBuffer* buffer);
    CIOBuffer* PopHead();
  };
  // Called only by CIOBuffer::Release; throws "pBuffer is null".
  void Release(CIOBuffer* buffer);
  void Destroy(CIOBuffer* buffer);

  uint32_t bufferSize_;
  List free_;
  List active_;
  uint32_t maxFreeBuffers_;
  CCriticalSection lock_;
};

}  // namespace norvane::gprs
