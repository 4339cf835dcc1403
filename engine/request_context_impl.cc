#include "engine/request_context_impl.h"

namespace engine {
namespace {

class RequestContextImpl : public CefRequestContext {
 public:
  bool IsGlobal() override { return true; }

 private:
  IMPLEMENT_REFCOUNTING(RequestContextImpl);
};

}  // namespace

CefRefPtr<CefRequestContext> GlobalRequestContext() {
  static CefRequestContext* context = [] {
    CefRequestContext* created = new RequestContextImpl();
    created->AddRef();  // kept for the life of the process
    return created;
  }();
  return context;
}

}  // namespace engine
