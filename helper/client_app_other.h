// The application object of every sub-process that is not a renderer.
#pragma once

#include "helper/client_app.h"

namespace client {

class ClientAppOther : public ClientApp {
 public:
  ClientAppOther() = default;

 private:
  IMPLEMENT_REFCOUNTING(ClientAppOther);
};

}  // namespace client
