// What a drag carries.
#pragma once

#include <vector>

#include "include/cef_base.h"
#include "include/cef_string.h"

// Declares an abstract, reference-counted interface to a drag's link, text fragment and files.
// Instances come from the static Create(), since the other operations are pure virtual; a concrete
// class has to supply them together with the counting operations inherited from CefBaseRefCounted.
class CefDragData : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefDragData> Create();

  virtual CefRefPtr<CefDragData> Clone() = 0;
  virtual bool IsReadOnly() = 0;
  virtual bool IsLink() = 0;
  virtual bool IsFragment() = 0;
  virtual bool IsFile() = 0;
  virtual CefString GetLinkURL() = 0;
  virtual CefString GetLinkTitle() = 0;
  virtual CefString GetFragmentText() = 0;
  virtual CefString GetFragmentHtml() = 0;
  virtual CefString GetFileName() = 0;
  virtual bool GetFileNames(std::vector<CefString>& names) = 0;
  virtual void SetLinkURL(const CefString& url) = 0;
  virtual void SetLinkTitle(const CefString& title) = 0;
  virtual void SetFragmentText(const CefString& text) = 0;
  virtual void SetFragmentHtml(const CefString& html) = 0;
  virtual void AddFile(const CefString& path, const CefString& display_name) = 0;
};
