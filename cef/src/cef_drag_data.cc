/*
 * Keeps the contents of a drag in memory: a link, a text or HTML fragment, and file paths. No kind
 * is stored; it follows from which fields are filled, so one object can be a link, a fragment and
 * a file drag at once.
 */
#include "include/cef_drag_data.h"

namespace {

class DragDataImpl : public CefDragData {
 public:
  // Copies every field, so the clone can be changed without touching this object.
  CefRefPtr<CefDragData> Clone() override {
    CefRefPtr<DragDataImpl> copy = new DragDataImpl();
    copy->link_url_ = link_url_;
    copy->link_title_ = link_title_;
    copy->fragment_text_ = fragment_text_;
    copy->fragment_html_ = fragment_html_;
    copy->files_ = files_;
    return copy;
  }
  bool IsReadOnly() override { return false; }
  bool IsLink() override { return !link_url_.empty(); }
  // Either form is enough, so the text can be empty while this is true.
  bool IsFragment() override { return !fragment_text_.empty() || !fragment_html_.empty(); }
  bool IsFile() override { return !files_.empty(); }
  CefString GetLinkURL() override { return link_url_; }
  CefString GetLinkTitle() override { return link_title_; }
  CefString GetFragmentText() override { return fragment_text_; }
  CefString GetFragmentHtml() override { return fragment_html_; }
  // The first path added, or an empty string when there are none.
  CefString GetFileName() override { return files_.empty() ? CefString() : files_.front(); }
  // Replaces what names held, even with an empty list.
  bool GetFileNames(std::vector<CefString>& names) override {
    names = files_;
    return !files_.empty();
  }
  void SetLinkURL(const CefString& url) override { link_url_ = url; }
  void SetLinkTitle(const CefString& title) override { link_title_ = title; }
  void SetFragmentText(const CefString& text) override { fragment_text_ = text; }
  void SetFragmentHtml(const CefString& html) override { fragment_html_ = html; }
  // The display name is dropped; paths keep the order of the calls, and duplicates stay.
  void AddFile(const CefString& path, const CefString& /*display_name*/) override {
    files_.push_back(path);
  }

 private:
  CefString link_url_;
  CefString link_title_;
  CefString fragment_text_;
  CefString fragment_html_;
  std::vector<CefString> files_;

  IMPLEMENT_REFCOUNTING(DragDataImpl);
};

}  // namespace

CefRefPtr<CefDragData> CefDragData::Create() {
  return new DragDataImpl();
}
