/*
 * Follows an object's reference count through manual AddRef and Release, then through CefRefPtr.
 * Counted adds one to the caller's int when destroyed, so that int must outlive the object.
 */
#include <gtest/gtest.h>

#include "include/cef_base.h"

namespace {

class Counted : public virtual CefBaseRefCounted {
 public:
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}
  ~Counted() override { ++*destroyed_; }

 private:
  int* destroyed_;
  IMPLEMENT_REFCOUNTING(Counted);
};

TEST(RefCount, LastReleaseDeletesAndReportsIt) {
  int destroyed = 0;
  auto* obj = new Counted(&destroyed);
  EXPECT_FALSE(obj->HasAtLeastOneRef());
  obj->AddRef();
  EXPECT_TRUE(obj->HasOneRef());
  obj->AddRef();
  EXPECT_FALSE(obj->HasOneRef());
  // Two AddRef calls on a count of zero gave 2, so this Release leaves 1.
  EXPECT_FALSE(obj->Release());
  EXPECT_EQ(destroyed, 0);
  EXPECT_TRUE(obj->Release());
  EXPECT_EQ(destroyed, 1);
}

TEST(RefCount, RefPtrCopiesMovesAndResets) {
  int destroyed = 0;
  {
    CefRefPtr<Counted> a = new Counted(&destroyed);
    CefRefPtr<Counted> b = a;
    EXPECT_FALSE(a->HasOneRef());
    CefRefPtr<Counted> c = std::move(b);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_TRUE(a == c);
    a = nullptr;
    // c took over b's reference, so clearing a leaves one.
    EXPECT_TRUE(c->HasOneRef());
    c = c;  // self-assignment keeps the object
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
