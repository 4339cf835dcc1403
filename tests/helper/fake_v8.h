// Script values, contexts and an engine stand-in for testing the bridge without a web
// process: values behave as the engine's script values do (numbers are doubles; whole
// numbers in range are also ints), functions record their calls.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_v8.h"
#include "tests/support/stand_in_browser.h"
#include "tests/support/stand_in_engine.h"

// One class covers every kind of script value: kind_, set at construction, says which storage
// field counts, and the others keep their defaults. The plain getters don't check the kind, so
// GetIntValue on a string gives 0 and GetStringValue on a number gives an empty string; callers
// ask the Is methods first. Handles share the object, so a change made through one shows through
// the others.
class FakeV8Value : public CefV8Value {
 public:
  enum Kind { kUndefined, kNull, kBool, kNumber, kString, kDate, kObject, kArray, kFunction };

  explicit FakeV8Value(Kind kind) : kind_(kind) {}
  static CefRefPtr<FakeV8Value> Number(double n) {
    CefRefPtr<FakeV8Value> v = new FakeV8Value(kNumber);
    v->number_ = n;
    return v;
  }
  // Dates are made here too: with kDate, s becomes the date's text, IsString answers false and
  // Text shows date(s).
  static CefRefPtr<FakeV8Value> String(const std::string& s, Kind kind = kString) {
    CefRefPtr<FakeV8Value> v = new FakeV8Value(kind);
    v->text_ = s;
    return v;
  }
  static CefRefPtr<FakeV8Value> Bool(bool b) {
    CefRefPtr<FakeV8Value> v = new FakeV8Value(kBool);
    v->flag_ = b;
    return v;
  }
  static CefRefPtr<FakeV8Value> Array(std::vector<CefRefPtr<CefV8Value>> items) {
    CefRefPtr<FakeV8Value> v = new FakeV8Value(kArray);
    v->elements_ = std::move(items);
    return v;
  }
  // Properties keep the order given. A key given twice stays twice: lookups find the first, while
  // GetKeys and Text list both.
  static CefRefPtr<FakeV8Value> Object(
      std::vector<std::pair<std::string, CefRefPtr<CefV8Value>>> properties) {
    CefRefPtr<FakeV8Value> v = new FakeV8Value(kObject);
    v->properties_ = std::move(properties);
    return v;
  }
  // A script function that records each call's arguments and then runs body.
  static CefRefPtr<FakeV8Value> Function(std::function<void(const CefV8ValueList&)> body = {}) {
    CefRefPtr<FakeV8Value> v = new FakeV8Value(kFunction);
    v->body_ = std::move(body);
    return v;
  }

  // A native function: calls go to handler->Execute under name.
  static CefRefPtr<FakeV8Value> Native(const std::string& name, CefRefPtr<CefV8Handler> handler) {
    CefRefPtr<FakeV8Value> v = new FakeV8Value(kFunction);
    v->text_ = name;
    v->handler_ = handler;
    return v;
  }

  // One entry per call, in call order, added before the handler or body runs, so a body already
  // finds its own call here.
  std::vector<CefV8ValueList> calls;
  // For a native function: whether its handler took the last call, and its result.
  bool last_taken = false;
  // Null when the handler set no result, even though ExecuteFunction then hands its caller
  // undefined.
  CefRefPtr<CefV8Value> last_result;

  bool IsValid() override { return true; }
  bool IsUndefined() override { return kind_ == kUndefined; }
  bool IsNull() override { return kind_ == kNull; }
  bool IsBool() override { return kind_ == kBool; }
  // The cast drops the fraction, so only a whole number survives the comparison: 3.0 stays 3 and
  // is an int, 3.5 becomes 3 and is not. IsDouble is true for both.
  bool IsInt() override {
    return kind_ == kNumber && number_ == static_cast<double>(static_cast<int32_t>(number_));
  }
  bool IsUInt() override { return IsInt() && number_ >= 0; }
  bool IsDouble() override { return kind_ == kNumber; }
  bool IsDate() override { return kind_ == kDate; }
  bool IsString() override { return kind_ == kString; }
  // Arrays, functions and dates count as objects as well, which lets SetValue attach named
  // properties to them. A caller that must tell a plain object apart has to rule out the narrower
  // kinds first.
  bool IsObject() override {
    return kind_ == kObject || kind_ == kArray || kind_ == kFunction || kind_ == kDate;
  }
  bool IsArray() override { return kind_ == kArray; }
  bool IsFunction() override { return kind_ == kFunction; }
  // Compares identity, not content: two separate Number(1) values are not the same.
  bool IsSame(CefRefPtr<CefV8Value> that) override { return that.get() == this; }
  bool GetBoolValue() override { return flag_; }
  int32_t GetIntValue() override { return static_cast<int32_t>(number_); }
  uint32_t GetUIntValue() override { return static_cast<uint32_t>(number_); }
  double GetDoubleValue() override { return number_; }
  CefString GetStringValue() override { return text_; }
  bool HasValue(const CefString& key) override { return Find(key.ToString()) != nullptr; }
  // Looks at the range only, so a hole inside the array still counts as present.
  bool HasValue(int index) override { return index >= 0 && index < GetArrayLength(); }
  bool DeleteValue(const CefString&) override { return false; }
  bool DeleteValue(int) override { return false; }
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    CefRefPtr<CefV8Value>* found = Find(key.ToString());
    return found ? *found : new FakeV8Value(kUndefined);
  }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    // GetArrayLength is 0 for anything but an array, so this check also covers the other kinds.
    // Holes read as undefined, as do indexes outside the array; the result is never a null handle.
    if (index < 0 || index >= GetArrayLength() || !elements_[static_cast<size_t>(index)])
      return new FakeV8Value(kUndefined);
    return elements_[static_cast<size_t>(index)];
  }
  // Replaces an existing property in place and appends a new one, so the order of first insertion
  // is kept. A null value is refused, which keeps null handles from getting in this way.
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, PropertyAttribute) override {
    if (!IsObject() || !value)
      return false;
    if (CefRefPtr<CefV8Value>* found = Find(key.ToString()))
      *found = value;
    else
      properties_.emplace_back(key.ToString(), value);
    return true;
  }
  // Writing past the end grows the array and leaves null handles, the holes, in between: index 3
  // on a one-element array makes the length 4, with holes at 1 and 2.
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    // The negative index must be turned away before the casts to size_t below, where -1 would
    // become a huge size.
    if (kind_ != kArray || index < 0 || !value)
      return false;
    if (static_cast<size_t>(index) >= elements_.size())
      elements_.resize(static_cast<size_t>(index) + 1);
    elements_[static_cast<size_t>(index)] = value;
    return true;
  }
  // Gives named properties only, in insertion order; an array's indexes are not listed.
  bool GetKeys(std::vector<CefString>& keys) override {
    keys.clear();
    for (const auto& [key, value] : properties_)
      keys.emplace_back(key);
    return true;
  }
  int GetArrayLength() override { return kind_ == kArray ? static_cast<int>(elements_.size()) : 0; }
  CefString GetFunctionName() override { return CefString(); }
  CefRefPtr<CefV8Handler> GetFunctionHandler() override { return nullptr; }
  // Records the call, then runs the native handler if there is one, otherwise the body. The kind
  // is not checked: a value with neither just records the call and returns undefined.
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                        const CefV8ValueList& arguments) override {
    calls.push_back(arguments);
    if (handler_) {
      CefRefPtr<CefV8Value> retval;
      CefString exception;
      // The exception text is dropped and HasException stays false, so a test learns of a refused
      // call from last_taken, not from the return value.
      last_taken = handler_->Execute(text_, object, arguments, retval, exception);
      last_result = retval;
      return retval ? retval : new FakeV8Value(kUndefined);
    }
    if (body_)
      body_(arguments);
    return new FakeV8Value(kUndefined);
  }
  // The context is ignored and not entered, so the engine's current context is the same during the
  // call as before it.
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context>,
                                                   CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) override {
    return ExecuteFunction(object, arguments);
  }
  bool HasException() override { return false; }
  CefRefPtr<CefV8Exception> GetException() override { return nullptr; }
  bool ClearException() override { return true; }

  // A readable form: [..], {k:..}, numbers, 'strings', null, undefined, fn.
  std::string Text() {
    switch (kind_) {
      case kUndefined:
        return "undefined";
      case kNull:
        return "null";
      case kBool:
        return flag_ ? "true" : "false";
      case kNumber: {
        char buffer[32];
        // %g keeps six significant digits and drops trailing zeros: 2.0 prints as 2, and 1234567
        // as 1.23457e+06. Expected texts for larger numbers have to allow for that.
        std::snprintf(buffer, sizeof(buffer), "%g", number_);
        return buffer;
      }
      case kString:
        return "'" + text_ + "'";
      case kDate:
        return "date(" + text_ + ")";
      case kFunction:
        return "fn";
      case kArray: {
        std::string s = "[";
        // Only the elements are shown; named properties set on an array do not appear in its text.
        for (size_t i = 0; i < elements_.size(); ++i)
          s += (i ? "," : "") + Of(elements_[i]);
        return s + "]";
      }
      case kObject: {
        std::string s = "{";
        for (size_t i = 0; i < properties_.size(); ++i)
          s += (i ? "," : "") + properties_[i].first + ":" + Of(properties_[i].second);
        return s + "}";
      }
    }
    return "?";
  }
  // The cast is unchecked, so the value and everything nested in it must be a FakeV8Value. A null
  // handle, such as a gap left by SetValue, prints as <hole>.
  static std::string Of(CefRefPtr<CefV8Value> value) {
    return value ? static_cast<FakeV8Value*>(value.get())->Text() : "<hole>";
  }

 private:
  // Returns a pointer into properties_, or null when the key is absent. It holds only until the
  // next append, which may move the vector's storage; SetValue therefore uses it at once.
  CefRefPtr<CefV8Value>* Find(const std::string& key) {
    for (auto& [name, value] : properties_) {
      if (name == key)
        return &value;
    }
    return nullptr;
  }

  Kind kind_;
  bool flag_ = false;
  double number_ = 0;
  // A string's contents, a date's text, or the name a native function passes to its handler.
  std::string text_;
  // Used by arrays only; may hold null handles for holes.
  std::vector<CefRefPtr<CefV8Value>> elements_;
  std::vector<std::pair<std::string, CefRefPtr<CefV8Value>>> properties_;
  std::function<void(const CefV8ValueList&)> body_;
  // When set, it takes precedence over body_.
  CefRefPtr<CefV8Handler> handler_;

  IMPLEMENT_REFCOUNTING(FakeV8Value);
};

// A main frame that records what is sent through it.
class FakeFrame : public CefFrame {
 public:
  explicit FakeFrame(CefBrowser* browser) : browser_(browser) {}
  bool IsValid() override { return true; }
  void Undo() override {}
  void Redo() override {}
  void Cut() override {}
  void Copy() override {}
  void Paste() override {}
  void SelectAll() override {}
  void LoadRequest(CefRefPtr<CefRequest>) override {}
  void LoadURL(const CefString&) override {}
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  bool IsMain() override { return true; }
  bool IsFocused() override { return true; }
  CefString GetName() override { return CefString(); }
  int64_t GetIdentifier() override { return 1; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  // Counts each read, so a test can tell whether code consulted the document at all. FakeV8Context
  // adds its origin reads to the same counter.
  CefString GetURL() override {
    ++document_reads;
    return url;
  }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
  // Flattens a message to its name and arguments, joined by spaces: getdb with arguments a and b
  // is stored as "getdb a b". One not aimed at the browser process gets the prefix "(to renderer)
  // ".
  void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    std::string text =
        (target == PID_BROWSER ? "" : "(to renderer) ") + message->GetName().ToString();
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    for (size_t i = 0; i < args->GetSize(); ++i)
      text += " " + args->GetString(i).ToString();
    sent.push_back(text);
  }

  std::vector<std::string> sent;
  // The address of the frame's document, and that document's own security origin.
  std::string url = "https://bank.example/login";
  std::string origin = "https://bank.example";
  // How often the document's address or origin was read.
  int document_reads = 0;

 private:
  // A plain pointer because the browser owns the frame: a counted reference back would form a
  // cycle and neither would be freed. The frame must not be used after its browser is gone.
  CefBrowser* browser_;
  IMPLEMENT_REFCOUNTING(FakeFrame);
};

// A browser with exactly one frame, returned by every frame lookup whatever id or name is asked
// for. The accessors hand out references into that frame, so a test can clear sent() or change
// url() and origin() to act out a navigation.
class FakeBrowser : public velmora_test::StandInBrowser {
 public:
  // The frame stores this as a plain pointer and takes no reference, which matters while the
  // browser is still being constructed and nobody holds it.
  explicit FakeBrowser(int id) : StandInBrowser(id), frame_(new FakeFrame(this)) {}
  bool HasDocument() override { return true; }
  CefRefPtr<CefFrame> GetMainFrame() override { return frame_; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return frame_; }
  CefRefPtr<CefFrame> GetFrame(int64_t) override { return frame_; }
  CefRefPtr<CefFrame> GetFrame(const CefString&) override { return frame_; }
  size_t GetFrameCount() override { return 1; }

  std::vector<std::string>& sent() { return frame_->sent; }
  std::string& url() { return frame_->url; }
  std::string& origin() { return frame_->origin; }
  int document_reads() const { return frame_->document_reads; }
  FakeFrame* frame() const { return frame_.get(); }

 private:
  CefRefPtr<FakeFrame> frame_;
  IMPLEMENT_REFCOUNTING(FakeBrowser);
};

// Contexts made for the same browser share its frame, and so its origin and read counter, but each
// has a global object of its own.
class FakeV8Context : public CefV8Context {
 public:
  explicit FakeV8Context(CefRefPtr<FakeBrowser> browser)
      : browser_(browser), global_(new FakeV8Value(FakeV8Value::kObject)) {}
  bool IsValid() override { return valid; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefFrame> GetFrame() override { return browser_->GetMainFrame(); }
  CefString GetDocumentOrigin() override {
    // An invalid context answers with an empty origin and leaves the read counter alone, because
    // no document was consulted.
    if (!valid)
      return CefString();
    ++browser_->frame()->document_reads;
    return browser_->origin();
  }
  CefRefPtr<CefV8Value> GetGlobal() override { return global_; }
  bool Enter() override;
  bool Exit() override;
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }
  bool Eval(const CefString&,
            const CefString&,
            int,
            CefRefPtr<CefV8Value>&,
            CefRefPtr<CefV8Exception>&) override {
    return false;
  }
  // Total number of Enter calls; Exit does not lower it.
  int entered = 0;
  // False once the frame no longer shows the context's document.
  bool valid = true;

 private:
  CefRefPtr<FakeBrowser> browser_;
  CefRefPtr<FakeV8Value> global_;
  IMPLEMENT_REFCOUNTING(FakeV8Context);
};

// Stands in for the engine module: makes fake values and knows the current context.
class FakeV8Engine : public velmora_test::StandInEngine {
 public:
  // Registers only with the bindings. ActiveFakeEngine is a separate pointer that must also be set
  // to this engine before a context is entered.
  FakeV8Engine() { cef_internal::SetEngine(this); }
  ~FakeV8Engine() { cef_internal::SetEngine(nullptr); }

  // The context script runs in now (as during a call from a page).
  std::vector<CefRefPtr<CefV8Context>> current;

  bool CurrentlyOn(CefThreadId id) override { return id == TID_RENDERER; }
  // Contexts nest: the last one entered is current, and null is returned when none is.
  // GetEnteredV8Context makes no distinction between entered and current.
  CefRefPtr<CefV8Context> GetCurrentV8Context() override {
    return current.empty() ? nullptr : current.back();
  }
  CefRefPtr<CefV8Context> GetEnteredV8Context() override { return GetCurrentV8Context(); }
  bool InV8Context() override { return !current.empty(); }
  CefRefPtr<CefV8Value> CreateV8Undefined() override {
    return new FakeV8Value(FakeV8Value::kUndefined);
  }
  CefRefPtr<CefV8Value> CreateV8Null() override { return new FakeV8Value(FakeV8Value::kNull); }
  CefRefPtr<CefV8Value> CreateV8Bool(bool value) override { return FakeV8Value::Bool(value); }
  CefRefPtr<CefV8Value> CreateV8Int(int32_t value) override { return FakeV8Value::Number(value); }
  CefRefPtr<CefV8Value> CreateV8UInt(uint32_t value) override { return FakeV8Value::Number(value); }
  CefRefPtr<CefV8Value> CreateV8Double(double value) override { return FakeV8Value::Number(value); }
  CefRefPtr<CefV8Value> CreateV8String(const CefString& value) override {
    return FakeV8Value::String(value.ToString());
  }
  CefRefPtr<CefV8Value> CreateV8Object() override { return new FakeV8Value(FakeV8Value::kObject); }
  // A negative length gives an empty array. The slots are filled with undefined, not holes, so
  // length 2 prints as [undefined,undefined]. They share one value object, and SetValue by index
  // swaps a slot's handle without touching the others.
  CefRefPtr<CefV8Value> CreateV8Array(int length) override {
    return FakeV8Value::Array(std::vector<CefRefPtr<CefV8Value>>(
        static_cast<size_t>(length < 0 ? 0 : length), new FakeV8Value(FakeV8Value::kUndefined)));
  }
  CefRefPtr<CefV8Value> CreateV8Function(const CefString& name,
                                         CefRefPtr<CefV8Handler> handler) override {
    return FakeV8Value::Native(name.ToString(), handler);
  }
};

// Lets a context reach the engine's stack of current contexts. It starts null, and Enter and Exit
// use it without a check.
inline FakeV8Engine*& ActiveFakeEngine() {
  static FakeV8Engine* engine = nullptr;
  return engine;
}

// Defined down here because the body needs the complete FakeV8Engine type.
inline bool FakeV8Context::Enter() {
  ++entered;
  ActiveFakeEngine()->current.push_back(this);
  return true;
}

// Pops whatever is on top without comparing it to this context, so each Exit must pair with an
// earlier Enter, innermost first.
inline bool FakeV8Context::Exit() {
  ActiveFakeEngine()->current.pop_back();
  return true;
}
