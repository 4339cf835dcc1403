// Reference counting shared by every object of the engine layer.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

// Every engine object is reference counted through these four operations.
class CefBaseRefCounted {
 public:
  virtual void AddRef() const = 0;
  virtual bool Release() const = 0;
  virtual bool HasOneRef() const = 0;
  virtual bool HasAtLeastOneRef() const = 0;

 protected:
  // Protected, so outside code cannot delete through this base; objects go away through Release()
  // instead.
  virtual ~CefBaseRefCounted() = default;
};

// Atomic 32-bit count. Starts at 0; Release() reports when the last reference went.
class CefRefCount {
 public:
  CefRefCount() = default;
  CefRefCount(const CefRefCount&) = delete;
  CefRefCount& operator=(const CefRefCount&) = delete;

  // Relaxed order is enough, as adding a reference publishes no data. Release() uses
  // acquire-release order, so writes made by threads that dropped their references earlier are
  // visible before the last one deletes the object.
  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  // True when this was the last reference.
  bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }
  bool HasAtLeastOneRef() const { return count_.load(std::memory_order_acquire) != 0; }

 private:
  // Mutable because the counting operations are const, which lets a reference to a const object be
  // counted too.
  mutable std::atomic<int> count_{0};
};

// Implements the counting operations in a class that derives from CefBaseRefCounted.
#define IMPLEMENT_REFCOUNTING(ClassName)                                  \
 public:                                                                  \
  void AddRef() const override { ref_count_.AddRef(); }                   \
  bool Release() const override {                                         \
    if (ref_count_.Release()) {                                           \
      delete static_cast<const ClassName*>(this);                         \
      return true;                                                        \
    }                                                                     \
    return false;                                                         \
  }                                                                       \
  bool HasOneRef() const override { return ref_count_.HasOneRef(); }     \
  bool HasAtLeastOneRef() const override {                                \
    return ref_count_.HasAtLeastOneRef();                                 \
  }                                                                       \
                                                                          \
 private:                                                                 \
  CefRefCount ref_count_

// A counted reference. Holding one keeps the object alive.
template <class T>
class CefRefPtr {
 public:
  using element_type = T;

  CefRefPtr() = default;
  CefRefPtr(std::nullptr_t) {}
  // Adds a reference of its own: a new object goes from 0 to 1. Wrapping a pointer obtained from
  // release() here counts it a second time, so the reference given up there still needs its own
  // Release().
  CefRefPtr(T* p) : ptr_(p) {
    if (ptr_)
      ptr_->AddRef();
  }
  CefRefPtr(const CefRefPtr& r) : CefRefPtr(r.ptr_) {}
  template <typename U>
  CefRefPtr(const CefRefPtr<U>& r) : CefRefPtr(r.get()) {}
  CefRefPtr(CefRefPtr&& r) noexcept : ptr_(std::exchange(r.ptr_, nullptr)) {}
  // Goes through release() because the ptr_ of another instantiation is private; the count stays
  // unchanged.
  template <typename U>
  CefRefPtr(CefRefPtr<U>&& r) noexcept : ptr_(r.release()) {}
  ~CefRefPtr() {
    if (ptr_)
      ptr_->Release();
  }

  // The temporary takes the new reference before the swap, and its destructor then drops the old
  // one. Assigning the pointer already held, with a count of 1, goes 1, 2, 1 and never reaches 0.
  CefRefPtr& operator=(T* p) {
    CefRefPtr(p).swap(*this);
    return *this;
  }
  CefRefPtr& operator=(std::nullptr_t) {
    CefRefPtr().swap(*this);
    return *this;
  }
  CefRefPtr& operator=(const CefRefPtr& r) {
    CefRefPtr(r).swap(*this);
    return *this;
  }
  template <typename U>
  CefRefPtr& operator=(const CefRefPtr<U>& r) {
    CefRefPtr(r).swap(*this);
    return *this;
  }
  // The temporary empties r first, so moving a reference onto itself swaps the pointer back in and
  // keeps the object.
  CefRefPtr& operator=(CefRefPtr&& r) noexcept {
    CefRefPtr(std::move(r)).swap(*this);
    return *this;
  }

  T* get() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Adds no reference: a raw pointer taken from a temporary CefRefPtr dangles if that temporary
  // held the last one.
  operator T*() const { return ptr_; }

  // Gives up the reference without releasing it.
  T* release() { return std::exchange(ptr_, nullptr); }
  void swap(CefRefPtr& r) noexcept { std::swap(ptr_, r.ptr_); }

 private:
  T* ptr_ = nullptr;
};

// Compares addresses, not the contents of the objects.
template <class T, class U>
bool operator==(const CefRefPtr<T>& a, const CefRefPtr<U>& b) {
  return a.get() == b.get();
}
template <class T>
bool operator==(const CefRefPtr<T>& a, std::nullptr_t) {
  return a.get() == nullptr;
}
