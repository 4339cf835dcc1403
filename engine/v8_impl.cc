/*
 * Presents JavaScriptCore's GObject API as the CefV8 value, context and exception classes.
 * Wrappers own references to the JavaScriptCore objects, and new values are created in the active
 * context: the innermost entry of ActiveStack, or else the one JavaScriptCore reports for a
 * running native callback. Script calls a native function through CallHandler, which puts the
 * context on the stack, wraps the arguments, runs the handler and turns its answer into a script
 * value or a thrown exception. Where an operation takes a pending exception, it also clears it, so
 * that it does not surface in a later call. Enter and Exit must be paired, innermost first.
 */
#include "engine/v8_impl.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/renderer_browser.h"
#include "engine/script_text.h"

namespace engine {
namespace {

// The name under which V8ContextFor stores a context's frame on the JSCContext object.
constexpr char kFrameKey[] = "velmora-frame";

class V8ContextImpl;

// The contexts script runs in, innermost last: those entered with Enter() (with their
// context object) and those of native functions being called (without). Renderer thread
// only.
struct ActiveContext {
  // Borrowed: the entered object below holds the reference, and during a native call
  // JavaScriptCore keeps the context alive.
  JSCContext* context;
  CefRefPtr<V8ContextImpl> entered;
};

std::vector<ActiveContext>& ActiveStack() {
  // Allocated once and never freed, so no static destructor drops context references while the
  // process exits.
  static auto* stack = new std::vector<ActiveContext>();
  return *stack;
}

// The UTF-16 length of a script string.
size_t ScriptStringLength(JSCValue* string) {
  // Script's own length counts UTF-16 units and includes unpaired surrogates, which makes it the
  // measure for a conversion that came out short.
  JSCValue* length = jsc_value_object_get_property(string, "length");
  const double units = length ? jsc_value_to_double(length) : 0;
  if (length)
    g_object_unref(length);
  // The comparison is also false for NaN, so a length that is not a number counts as 0.
  return units > 0 ? static_cast<size_t>(units) : 0;
}

// The whole text of a script value, unpaired surrogates as U+FFFD.
std::string ToUtf8(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes)
    return std::string();
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // An empty GBytes may give a null data pointer, which std::string must not be built from.
  std::string text(data ? data : "", size);
  g_bytes_unref(bytes);
  // JavaScriptCore's UTF-8 ends at an unpaired surrogate. A string that came out short is
  // read again through its JSON form, which writes such surrogates as escapes.
  if (jsc_value_is_string(value) && Utf16LengthOfUtf8(text) != ScriptStringLength(value)) {
    if (char* json = jsc_value_to_json(value, 0)) {
      std::optional<std::string> whole = Utf8FromJsonString(json);
      g_free(json);
      if (whole)
        return std::move(*whole);
    }
  }
  return text;
}

// Gives a full reference. The text travels with its length rather than as a C string, so a U+0000
// inside it does not end it. The heap string lives until the last reference to the bytes is
// dropped.
JSCValue* NewJscString(JSCContext* context, const CefString& value) {
  // The bytes object takes the converted text as it is.
  auto* utf8 = new std::string(value.ToString());
  GBytes* bytes = g_bytes_new_with_free_func(
      utf8->data(), utf8->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
      utf8);
  JSCValue* result = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return result;
}

// Property access by a key that holds U+0000, which the C-string property functions would
// cut short: through a small function of the value's own context. A full reference to the
// result, or null.
enum class KeyedOp { kGet, kHas, kDelete };

JSCValue* KeyedAccess(JSCValue* object, KeyedOp op, const CefString& key) {
  JSCContext* context = jsc_value_get_context(object);
  const char* source = op == KeyedOp::kGet   ? "(function(o, k) { return o[k]; })"
                       : op == KeyedOp::kHas ? "(function(o, k) { return k in o; })"
                                             : "(function(o, k) { return delete o[k]; })";
  // The parentheses make the source an expression, so evaluating it yields the function itself
  // instead of declaring one.
  JSCValue* function = jsc_context_evaluate(context, source, -1);
  if (!function)
    return nullptr;
  JSCValue* name = NewJscString(context, key);
  // Arguments go as pairs of type and value, ended by G_TYPE_NONE. If a getter or a proxy throws,
  // the exception stays pending on the context, and the caller has to take it.
  JSCValue* result = jsc_value_function_call(function, JSC_TYPE_VALUE, object, JSC_TYPE_VALUE,
                                             name, G_TYPE_NONE);
  g_object_unref(name);
  g_object_unref(function);
  return result;
}

// As a C string the key "a\0b" would name the property "a", so such keys take the KeyedAccess
// route.
bool HasNul(const CefString& key) {
  return key.ToString16().find(u'\0') != std::u16string::npos;
}

// Holds copies of the exception's data, because TakeException clears the JSCException right after
// building this object and pointers into it would dangle. A null message or source address becomes
// an empty string.
class V8ExceptionImpl : public CefV8Exception {
 public:
  explicit V8ExceptionImpl(JSCException* exception)
      : message_(jsc_exception_get_message(exception) ? jsc_exception_get_message(exception) : ""),
        source_(jsc_exception_get_source_uri(exception) ? jsc_exception_get_source_uri(exception)
                                                        : ""),
        line_(static_cast<int>(jsc_exception_get_line_number(exception))),
        column_(static_cast<int>(jsc_exception_get_column_number(exception))) {}

  CefString GetMessage() override { return message_; }
  CefString GetSourceLine() override { return CefString(); }
  CefString GetScriptResourceName() override { return source_; }
  int GetLineNumber() override { return line_; }
  int GetStartPosition() override { return 0; }
  int GetEndPosition() override { return 0; }
  // JavaScriptCore gives a single column, so start and end are the same.
  int GetStartColumn() override { return column_; }
  int GetEndColumn() override { return column_; }

 private:
  std::string message_;
  std::string source_;
  int line_;
  int column_;

  IMPLEMENT_REFCOUNTING(V8ExceptionImpl);
};

// Takes and clears a pending exception of the context, or null.
CefRefPtr<CefV8Exception> TakeException(JSCContext* context) {
  JSCException* exception = jsc_context_get_exception(context);
  if (!exception)
    return nullptr;
  // The exception is borrowed from the context, so it is copied before the clearing and not
  // released here.
  CefRefPtr<CefV8Exception> result = new V8ExceptionImpl(exception);
  jsc_context_clear_exception(context);
  return result;
}

JSCContext* ActiveJscContext();

// Wraps one script value and holds exactly one reference to it; the value must not be null. The
// casts from CefV8Value in this code rely on the objects passed in being of this class.
class V8ValueImpl : public CefV8Value {
 public:
  // Takes over a full reference to value.
  explicit V8ValueImpl(JSCValue* value) : value_(value) {}
  ~V8ValueImpl() override { g_object_unref(value_); }

  JSCValue* value() const { return value_; }

  bool IsValid() override { return true; }
  bool IsUndefined() override { return jsc_value_is_undefined(value_); }
  bool IsNull() override { return jsc_value_is_null(value_); }
  bool IsBool() override { return jsc_value_is_boolean(value_); }
  // Decided by the number's value, since script has no integer type: 3.0 is an int, while 3.5, NaN
  // and 2147483648 are not. Negative zero is excluded because an int32_t would lose its sign.
  bool IsInt() override {
    if (!jsc_value_is_number(value_))
      return false;
    double d = jsc_value_to_double(value_);
    return std::trunc(d) == d && d >= std::numeric_limits<int32_t>::min() &&
           d <= std::numeric_limits<int32_t>::max() && !(d == 0 && std::signbit(d));
  }
  // The same test for 0 to 4294967295, so 2147483648 is a UInt but not an Int, and 7 is both.
  bool IsUInt() override {
    if (!jsc_value_is_number(value_))
      return false;
    double d = jsc_value_to_double(value_);
    return std::trunc(d) == d && d >= 0 && d <= std::numeric_limits<uint32_t>::max() &&
           !(d == 0 && std::signbit(d));
  }
  // True for whole numbers too, so a caller that tells the kinds apart has to ask IsInt or IsUInt
  // first.
  bool IsDouble() override { return jsc_value_is_number(value_); }
  bool IsDate() override {
    return jsc_value_is_object(value_) && jsc_value_object_is_instance_of(value_, "Date");
  }
  bool IsString() override { return jsc_value_is_string(value_); }
  bool IsObject() override { return jsc_value_is_object(value_); }
  bool IsArray() override { return jsc_value_is_array(value_); }
  bool IsFunction() override { return jsc_value_is_function(value_); }
  bool IsSame(CefRefPtr<CefV8Value> that) override {
    auto* other = static_cast<V8ValueImpl*>(that.get());
    if (!other)
      return false;
    // One and the same JSCValue counts as equal even when it holds a primitive; the rule below is
    // for two distinct ones.
    if (other->value_ == value_)
      return true;
    // Objects are the same when strictly equal; primitives never are (as elsewhere).
    if (!jsc_value_is_object(value_) || !jsc_value_is_object(other->value_))
      return false;
    JSCContext* context = jsc_value_get_context(value_);
    JSCValue* is = jsc_context_evaluate(context, "Object.is", -1);
    JSCValue* result = jsc_value_function_call(is, JSC_TYPE_VALUE, value_, JSC_TYPE_VALUE,
                                               other->value_, G_TYPE_NONE);
    bool same = result && jsc_value_to_boolean(result);
    if (result)
      g_object_unref(result);
    g_object_unref(is);
    return same;
  }

  bool GetBoolValue() override {
    return jsc_value_is_boolean(value_) && jsc_value_to_boolean(value_);
  }
  int32_t GetIntValue() override {
    return jsc_value_is_number(value_) ? jsc_value_to_int32(value_) : 0;
  }
  uint32_t GetUIntValue() override {
    // The cast brings the upper half of the range back: an int32 of -1 becomes 4294967295.
    return jsc_value_is_number(value_) ? static_cast<uint32_t>(jsc_value_to_int32(value_)) : 0;
  }
  double GetDoubleValue() override {
    return jsc_value_is_number(value_) ? jsc_value_to_double(value_) : 0.0;
  }
  // Only strings and dates have text here; numbers, booleans and other objects give an empty
  // string rather than their script conversion.
  CefString GetStringValue() override {
    if (jsc_value_is_string(value_) || IsDate())
      return CefString(ToUtf8(value_));
    return CefString();
  }

  bool HasValue(const CefString& key) override {
    if (!jsc_value_is_object(value_))
      return false;
    if (HasNul(key))
      return KeyedTruth(KeyedOp::kHas, key);
    return jsc_value_object_has_property(value_, key.ToString().c_str());
  }
  // An index is looked up as its decimal name, so 7 asks for the property "7".
  bool HasValue(int index) override { return HasValue(CefString(std::to_string(index))); }
  bool DeleteValue(const CefString& key) override {
    if (!jsc_value_is_object(value_))
      return false;
    if (HasNul(key))
      return KeyedTruth(KeyedOp::kDelete, key);
    return jsc_value_object_delete_property(value_, key.ToString().c_str());
  }
  bool DeleteValue(int index) override { return DeleteValue(CefString(std::to_string(index))); }
  // Null means that this value is not an object or the keyed lookup failed; a property that does
  // not exist comes back as a wrapped undefined.
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    if (!jsc_value_is_object(value_))
      return nullptr;
    if (HasNul(key)) {
      JSCValue* result = KeyedAccess(value_, KeyedOp::kGet, key);
      // A getter that threw must not leave its exception pending for the next call on this
      // context.
      TakeException(jsc_value_get_context(value_));
      return result ? new V8ValueImpl(result) : nullptr;
    }
    return new V8ValueImpl(jsc_value_object_get_property(value_, key.ToString().c_str()));
  }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    // The index parameter of the JavaScriptCore function is unsigned, so -1 would otherwise ask
    // for element 4294967295.
    if (!jsc_value_is_object(value_) || index < 0)
      return nullptr;
    return new V8ValueImpl(jsc_value_object_get_property_at_index(value_, index));
  }
  bool SetValue(const CefString& key,
                CefRefPtr<CefV8Value> value,
                PropertyAttribute attribute) override {
    auto* other = static_cast<V8ValueImpl*>(value.get());
    if (!jsc_value_is_object(value_) || !other)
      return false;
    std::string name = key.ToString();
    if (HasNul(key)) {
      // Defined through a descriptor object, so the whole key is kept.
      JSCContext* context = jsc_value_get_context(value_);
      // Such a key is defined even without attributes, so an existing setter for it is not run.
      // The descriptor's flags are the opposites of the attribute bits: READONLY alone gives
      // writable false, enumerable true and configurable true.
      JSCValue* define = jsc_context_evaluate(
          context,
          "(function(o, k, v, w, e, c) {"
          " Object.defineProperty(o, k, {value: v, writable: w, enumerable: e,"
          " configurable: c}); })",
          -1);
      if (!define)
        return false;
      JSCValue* key_value = NewJscString(context, key);
      JSCValue* result = jsc_value_function_call(
          define, JSC_TYPE_VALUE, value_, JSC_TYPE_VALUE, key_value, JSC_TYPE_VALUE,
          other->value_, G_TYPE_BOOLEAN, !(attribute & V8_PROPERTY_ATTRIBUTE_READONLY),
          G_TYPE_BOOLEAN, !(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM), G_TYPE_BOOLEAN,
          !(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE), G_TYPE_NONE);
      if (result)
        g_object_unref(result);
      g_object_unref(key_value);
      g_object_unref(define);
      // Object.defineProperty throws when the object refuses, for example when it is frozen, so a
      // pending exception means failure.
      return !TakeException(context);
    }
    // Without attributes this is an ordinary assignment, which runs setters and leaves the
    // attributes of an existing property alone.
    if (attribute == V8_PROPERTY_ATTRIBUTE_NONE) {
      jsc_value_object_set_property(value_, name.c_str(), other->value_);
    } else {
      // The attribute bits forbid and JavaScriptCore's flags allow, so each one is inverted:
      // DONTENUM alone gives WRITABLE and CONFIGURABLE.
      int flags = 0;
      if (!(attribute & V8_PROPERTY_ATTRIBUTE_READONLY))
        flags |= JSC_VALUE_PROPERTY_WRITABLE;
      if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM))
        flags |= JSC_VALUE_PROPERTY_ENUMERABLE;
      if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE))
        flags |= JSC_VALUE_PROPERTY_CONFIGURABLE;
      jsc_value_object_define_property_data(
          value_, name.c_str(), static_cast<JSCValuePropertyFlags>(flags), other->value_);
    }
    return !TakeException(jsc_value_get_context(value_));
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    auto* other = static_cast<V8ValueImpl*>(value.get());
    if (!jsc_value_is_object(value_) || !other || index < 0)
      return false;
    jsc_value_object_set_property_at_index(value_, index, other->value_);
    return !TakeException(jsc_value_get_context(value_));
  }
  bool GetKeys(std::vector<CefString>& keys) override {
    // Emptied first, so a caller that gets false does not see keys from an earlier call.
    keys.clear();
    if (!jsc_value_is_object(value_))
      return false;
    // Own enumerable names, as Object.keys gives them.
    JSCContext* context = jsc_value_get_context(value_);
    JSCValue* object_keys = jsc_context_evaluate(context, "Object.keys", -1);
    JSCValue* list = jsc_value_function_call(object_keys, JSC_TYPE_VALUE, value_, G_TYPE_NONE);
    g_object_unref(object_keys);
    if (!list)
      return false;
    if (jsc_value_is_array(list)) {
      JSCValue* length_value = jsc_value_object_get_property(list, "length");
      int length = jsc_value_to_int32(length_value);
      g_object_unref(length_value);
      for (int i = 0; i < length; ++i) {
        // Each element arrives as a full reference and is released once its text has been copied.
        JSCValue* key = jsc_value_object_get_property_at_index(list, i);
        keys.emplace_back(ToUtf8(key));
        g_object_unref(key);
      }
    }
    g_object_unref(list);
    TakeException(context);
    return true;
  }
  int GetArrayLength() override {
    if (!jsc_value_is_array(value_))
      return 0;
    JSCValue* length = jsc_value_object_get_property(value_, "length");
    int result = jsc_value_to_int32(length);
    g_object_unref(length);
    return result;
  }
  CefString GetFunctionName() override {
    if (!jsc_value_is_function(value_))
      return CefString();
    JSCValue* name = jsc_value_object_get_property(value_, "name");
    CefString result(ToUtf8(name));
    g_object_unref(name);
    return result;
  }
  CefRefPtr<CefV8Handler> GetFunctionHandler() override { return nullptr; }

  // Calls the function with object as its this value, or without one when object is null. A thrown
  // exception gives null and is kept for GetException; a call that does not throw resets it.
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                        const CefV8ValueList& arguments) override {
    if (!jsc_value_is_function(value_))
      return nullptr;
    JSCContext* context = jsc_value_get_context(value_);
    std::vector<JSCValue*> args;
    auto* receiver = static_cast<V8ValueImpl*>(object.get());
    // With a receiver the call goes through the function's own "call" method, whose first argument
    // becomes this. Receiver r with arguments 1 and 2 makes the list r, 1, 2 and runs f.call(r, 1,
    // 2).
    if (receiver)
      args.push_back(receiver->value_);
    std::vector<JSCValue*> owned;
    for (const CefRefPtr<CefV8Value>& argument : arguments) {
      auto* impl = static_cast<V8ValueImpl*>(argument.get());
      if (impl) {
        args.push_back(impl->value_);
      } else {
        owned.push_back(jsc_value_new_undefined(context));
        args.push_back(owned.back());
      }
    }
    JSCValue* result =
        receiver ? jsc_value_object_invoke_methodv(value_, "call", static_cast<guint>(args.size()),
                                                   args.data())
                 : jsc_value_function_callv(value_, static_cast<guint>(args.size()), args.data());
    for (JSCValue* value : owned)
      g_object_unref(value);
    // Checked before the result is used, as a call that threw may still return a value, which then
    // has to be released.
    exception_ = TakeException(context);
    if (exception_) {
      if (result)
        g_object_unref(result);
      return nullptr;
    }
    return result ? new V8ValueImpl(result) : nullptr;
  }
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                   CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) override {
    // While the context is on the stack, values that native code creates during the call belong to
    // it. The function itself still runs in the context it was made in.
    if (context)
      context->Enter();
    CefRefPtr<CefV8Value> result = ExecuteFunction(object, arguments);
    if (context)
      context->Exit();
    return result;
  }
  bool HasException() override { return exception_ != nullptr; }
  CefRefPtr<CefV8Exception> GetException() override { return exception_; }
  bool ClearException() override {
    exception_ = nullptr;
    return true;
  }

 private:
  bool KeyedTruth(KeyedOp op, const CefString& key) {
    JSCValue* result = KeyedAccess(value_, op, key);
    const bool truth = result && jsc_value_to_boolean(result);
    if (result)
      g_object_unref(result);
    // TakeException comes first in the condition so that it runs even when truth is false; a
    // lookup that threw counts as false.
    return !TakeException(jsc_value_get_context(value_)) && truth;
  }

  JSCValue* value_;
  // Set by ExecuteFunction alone; the other operations drop the exception they take and report
  // failure through their result.
  CefRefPtr<CefV8Exception> exception_;

  IMPLEMENT_REFCOUNTING(V8ValueImpl);
};

// Pairs a JavaScriptCore context, to which it holds its own reference, with the frame it belongs
// to. The frame may be null, in which case the context counts as invalid and has no browser.
class V8ContextImpl : public CefV8Context {
 public:
  V8ContextImpl(JSCContext* context, CefRefPtr<RendererFrame> frame)
      : context_(JSC_CONTEXT(g_object_ref(context))), frame_(frame) {}
  ~V8ContextImpl() override { g_object_unref(context_); }

  JSCContext* context() const { return context_; }

  bool IsValid() override {
    if (!frame_ || !frame_->IsValid())
      return false;
    // The context is valid only while it is still the one the frame uses. The call gives a full
    // reference, released after the comparison of the pointers.
    JSCContext* current = webkit_frame_get_js_context(frame_->frame());
    bool valid = current == context_;
    if (current)
      g_object_unref(current);
    return valid;
  }
  CefRefPtr<CefBrowser> GetBrowser() override { return frame_ ? frame_->GetBrowser() : nullptr; }
  CefRefPtr<CefFrame> GetFrame() override { return frame_; }
  CefString GetDocumentOrigin() override {
    // Only the document the frame shows now can be asked.
    return IsValid() ? CefString(frame_->GetDocumentOrigin()) : CefString();
  }
  CefRefPtr<CefV8Value> GetGlobal() override {
    return new V8ValueImpl(jsc_context_get_global_object(context_));
  }
  bool Enter() override {
    // The entry refers to this object, which keeps it and its JSCContext alive until Exit.
    ActiveStack().push_back({context_, this});
    return true;
  }
  bool Exit() override {
    auto& stack = ActiveStack();
    // Only the innermost entry can be left. After entering A and then B, A's Exit returns false
    // and changes nothing until B has exited.
    if (stack.empty() || stack.back().entered.get() != this)
      return false;
    stack.pop_back();
    return true;
  }
  bool IsSame(CefRefPtr<CefV8Context> that) override {
    auto* other = static_cast<V8ContextImpl*>(that.get());
    // The JavaScriptCore contexts are compared, not the wrappers, because V8ContextFor makes a new
    // wrapper on each call.
    return other && other->context_ == context_;
  }
  bool Eval(const CefString& code,
            const CefString& script_url,
            int start_line,
            CefRefPtr<CefV8Value>& retval,
            CefRefPtr<CefV8Exception>& exception) override {
    std::string source = code.ToString();
    std::string url = script_url.ToString();
    // Line numbers start at 1, so a start_line of 0 or less is taken as 1. An empty address is
    // passed as null, meaning the script has none.
    JSCValue* result = jsc_context_evaluate_with_source_uri(
        context_, source.c_str(), static_cast<gssize>(source.size()),
        url.empty() ? nullptr : url.c_str(), static_cast<guint>(start_line > 0 ? start_line : 1));
    // Also sets exception to null on success, so the caller's variable does not keep an earlier
    // one.
    exception = TakeException(context_);
    if (exception) {
      if (result)
        g_object_unref(result);
      retval = nullptr;
      return false;
    }
    retval = result ? new V8ValueImpl(result) : nullptr;
    return true;
  }

 private:
  JSCContext* context_;
  CefRefPtr<RendererFrame> frame_;

  IMPLEMENT_REFCOUNTING(V8ContextImpl);
};

// Gives a borrowed pointer, or null when no context was entered and no native callback is running.
JSCContext* ActiveJscContext() {
  auto& stack = ActiveStack();
  if (!stack.empty())
    return stack.back().context;
  return jsc_context_get_current();
}

// Takes over the caller's reference to value; null stays null.
CefRefPtr<CefV8Value> Wrap(JSCValue* value) {
  return value ? new V8ValueImpl(value) : nullptr;
}

// A native function's link to its handler.
struct FunctionBinding {
  // Keeps the handler alive for as long as the script function that calls it.
  CefRefPtr<CefV8Handler> handler;
  std::string name;
};

// Runs on each call from script to a function made by NewV8Function. The caller receives a full
// reference to the returned value.
JSCValue* CallHandler(GPtrArray* arguments, gpointer data) {
  auto* binding = static_cast<FunctionBinding*>(data);
  JSCContext* context = jsc_context_get_current();
  // Pushed without a context object; CurrentV8Context builds one, with its frame, if the handler
  // asks for it.
  ActiveStack().push_back({context, nullptr});
  CefV8ValueList args;
  // The array keeps its own references, so each wrapper, which will release one, needs another.
  for (guint i = 0; arguments && i < arguments->len; ++i)
    args.push_back(new V8ValueImpl(JSC_VALUE(g_object_ref(g_ptr_array_index(arguments, i)))));
  CefRefPtr<CefV8Value> receiver = new V8ValueImpl(jsc_context_get_global_object(context));
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  bool handled = binding->handler->Execute(binding->name, receiver, args, retval, exception);
  // Removes the entry pushed above, which is right only if the handler has left each context it
  // entered.
  ActiveStack().pop_back();
  // The exception text counts only when the handler reports the call as handled; otherwise script
  // gets undefined.
  if (handled && !exception.empty()) {
    jsc_context_throw(context, exception.ToString().c_str());
    return jsc_value_new_undefined(context);
  }
  auto* result = static_cast<V8ValueImpl*>(retval.get());
  // retval drops its reference when this function returns, so the caller needs one of its own.
  if (handled && result)
    return JSC_VALUE(g_object_ref(result->value()));
  return jsc_value_new_undefined(context);
}

// Called by JavaScriptCore when the script function is destroyed; this drops the reference to the
// handler.
void FreeBinding(gpointer data) {
  delete static_cast<FunctionBinding*>(data);
}

}  // namespace

std::string ScriptValueText(JSCValue* value) {
  return value ? ToUtf8(value) : std::string();
}

CefRefPtr<CefV8Context> V8ContextFor(JSCContext* context, RendererFrame* frame) {
  if (!context)
    return nullptr;
  if (frame) {
    // Remember the frame on the context so a context found by the engine alone (during a
    // native call) knows its frame.
    frame->AddRef();
    // The context now owns the reference added above. Storing under the same key releases the
    // frame stored before, so AddRef has to come first in case it is the same frame.
    g_object_set_data_full(G_OBJECT(context), kFrameKey, frame,
                           [](gpointer data) { static_cast<RendererFrame*>(data)->Release(); });
  } else {
    // Null for a context that was never seen with a frame.
    frame = static_cast<RendererFrame*>(g_object_get_data(G_OBJECT(context), kFrameKey));
  }
  return new V8ContextImpl(context, frame);
}

CefRefPtr<CefV8Context> V8ContextForFrame(RendererFrame* frame) {
  if (!frame || !frame->frame())
    return nullptr;
  JSCContext* context = webkit_frame_get_js_context(frame->frame());
  CefRefPtr<CefV8Context> result = V8ContextFor(context, frame);
  // The wrapper holds its own reference, so the one from webkit_frame_get_js_context is given
  // back.
  g_object_unref(context);
  return result;
}

CefRefPtr<CefV8Context> CurrentV8Context() {
  auto& stack = ActiveStack();
  // A context entered with Enter comes back as the very object that was entered; for a native call
  // a new wrapper is made below.
  if (!stack.empty() && stack.back().entered)
    return stack.back().entered;
  JSCContext* context = ActiveJscContext();
  return context ? V8ContextFor(context, nullptr) : nullptr;
}

CefRefPtr<CefV8Context> EnteredV8Context() {
  // No difference is made between the entered and the current context: both are the innermost one.
  return CurrentV8Context();
}

bool InV8Context() {
  return ActiveJscContext() != nullptr;
}

// Like the other factories below, this needs an active context and gives null without one.
CefRefPtr<CefV8Value> NewV8Undefined() {
  JSCContext* context = ActiveJscContext();
  return context ? Wrap(jsc_value_new_undefined(context)) : nullptr;
}

CefRefPtr<CefV8Value> NewV8Null() {
  JSCContext* context = ActiveJscContext();
  return context ? Wrap(jsc_value_new_null(context)) : nullptr;
}

CefRefPtr<CefV8Value> NewV8Bool(bool value) {
  JSCContext* context = ActiveJscContext();
  return context ? Wrap(jsc_value_new_boolean(context, value)) : nullptr;
}

CefRefPtr<CefV8Value> NewV8Int(int32_t value) {
  JSCContext* context = ActiveJscContext();
  return context ? Wrap(jsc_value_new_number(context, value)) : nullptr;
}

CefRefPtr<CefV8Value> NewV8UInt(uint32_t value) {
  JSCContext* context = ActiveJscContext();
  // The number is stored as a double, which holds every uint32_t exactly.
  return context ? Wrap(jsc_value_new_number(context, value)) : nullptr;
}

CefRefPtr<CefV8Value> NewV8Double(double value) {
  JSCContext* context = ActiveJscContext();
  return context ? Wrap(jsc_value_new_number(context, value)) : nullptr;
}

CefRefPtr<CefV8Value> NewV8String(const CefString& value) {
  JSCContext* context = ActiveJscContext();
  return context ? Wrap(NewJscString(context, value)) : nullptr;
}

CefRefPtr<CefV8Value> NewV8Object() {
  JSCContext* context = ActiveJscContext();
  return context ? Wrap(jsc_value_new_object(context, nullptr, nullptr)) : nullptr;
}

CefRefPtr<CefV8Value> NewV8Array(int length) {
  JSCContext* context = ActiveJscContext();
  if (!context)
    return nullptr;
  // G_TYPE_NONE ends the element list at once, so the array starts empty. Setting its length to 3,
  // say, then makes three holes that read as undefined; a length of 0 or less leaves it empty.
  JSCValue* array = jsc_value_new_array(context, G_TYPE_NONE);
  if (length > 0) {
    JSCValue* size = jsc_value_new_number(context, length);
    jsc_value_object_set_property(array, "length", size);
    g_object_unref(size);
  }
  return Wrap(array);
}

CefRefPtr<CefV8Value> NewV8Function(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  JSCContext* context = ActiveJscContext();
  if (!context || !handler)
    return nullptr;
  // Owned by the script function from here on and deleted through FreeBinding. The name is kept in
  // it because CallHandler passes it to Execute, so one handler can serve several functions.
  auto* binding = new FunctionBinding{handler, name.ToString()};
  JSCValue* function =
      jsc_value_new_function_variadic(context, binding->name.c_str(), G_CALLBACK(CallHandler),
                                      binding, FreeBinding, JSC_TYPE_VALUE);
  return Wrap(function);
}

}  // namespace engine
