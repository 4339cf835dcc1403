// Weak references: a WeakPtr turns null once the object's WeakPtrFactory is destroyed.
//
// A weak reference must be taken, checked and followed on one thread (the thread that
// also destroys the object); it may be copied and carried to other threads in between.
#pragma once

#include <atomic>
#include <memory>

namespace base {

template <class T>
class WeakPtr {
 public:
  WeakPtr() = default;
  WeakPtr(std::nullptr_t) {}

  T* get() const { return alive_ && alive_->load(std::memory_order_acquire) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    alive_.reset();
    ptr_ = nullptr;
  }

 private:
  template <class U>
  friend class WeakPtrFactory;
  WeakPtr(std::shared_ptr<std::atomic<bool>> alive, T* ptr) : alive_(std::move(alive)), ptr_(ptr) {}

  std::shared_ptr<std::atomic<bool>> alive_;
  T* ptr_ = nullptr;
};

// Make it the last member of the class, so that weak references die before any other
// member is destroyed.
template <class T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* ptr) : ptr_(ptr), alive_(std::make_shared<std::atomic<bool>>(true)) {}
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;
  ~WeakPtrFactory() { InvalidateWeakPtrs(); }

  WeakPtr<T> GetWeakPtr() { return WeakPtr<T>(alive_, ptr_); }

  // Every weak reference handed out so far turns null; later ones work again.
  void InvalidateWeakPtrs() {
    alive_->store(false, std::memory_order_release);
    alive_ = std::make_shared<std::atomic<bool>>(true);
  }

  bool HasWeakPtrs() const { return alive_.use_count() > 1; }

 private:
  T* const ptr_;
  std::shared_ptr<std::atomic<bool>> alive_;
};

}  // namespace base
