// A node of a renderer's document, as the focus callback names it.
#pragma once

#include "include/cef_base.h"
#include "include/cef_string.h"

class CefDOMNode : public virtual CefBaseRefCounted {
 public:
  virtual bool IsEditable() = 0;
  virtual CefString GetName() = 0;
};
