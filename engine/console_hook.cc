#include "engine/console_hook.h"

#include <string>

#include "engine/page_console.h"
#include "engine/v8_impl.h"

namespace engine {
namespace {

// The hook's own frames carry this address in stack traces, so they can be told from the
// page's.
constexpr char kHookUri[] = "velmora-console-hook";

// Installed into the page's own script world before any of its scripts runs; the
// reporting function is reachable only through the hook's closure.
//
// - Console methods report what they print, with the address and line of the script that
//   called them (the first stack frame that is not the hook's or native code; WebKit's
//   stack traces leave out an address's query and fragment, which are taken from the
//   document's or the script element's address).
// - Uncaught errors come from the window's error event, and unhandled promise rejections
//   from its unhandledrejection event.
// - WebKit words an error thrown by a script of another origin "Script error." in the
//   error event. Callbacks that pages hand to the engine (event listeners, timers,
//   animation frames, microtasks) therefore run inside a guard that reports the error
//   itself, whole, and throws it on unchanged; the error event that follows for the same
//   error is then not reported again.
// - A muted error event that no guard reported (a script of another origin running its
//   top-level code or an on... handler) is handed over: the engine's own console message,
//   which words the error whole, reports it (see PageConsole). Every error the hook
//   reports itself settles such a hand-over first, so each error is reported once.
constexpr char kConsoleHook[] = R"JS((function(report, handOver, settle) {
  'use strict';
  var HOOK = 'velmora-console-hook';
  var textOf = function(args) {
    return Array.prototype.map.call(args, function(a) {
      try { return String(a); } catch (e) { return '?'; }
    }).join(' ');
  };
  // Stack traces give addresses without their query and fragment; the document's or a
  // script element's address that matches is given whole.
  var wholeAddress = function(address) {
    try {
      if (address.indexOf('?') >= 0 || address.indexOf('#') >= 0) return address;
      var bare = function(u) { return String(u).split('#')[0].split('?')[0]; };
      if (bare(location.href) === address) return String(location.href);
      var scripts = document.scripts;
      for (var i = 0; i < scripts.length; ++i) {
        if (scripts[i].src && bare(scripts[i].src) === address) return String(scripts[i].src);
      }
    } catch (e) {}
    return address;
  };
  var placeIn = function(stack) {
    var lines = String(stack || '').split('\n');
    for (var i = 0; i < lines.length; ++i) {
      var at = lines[i].indexOf('@');
      var m = /^(.*):(\d+):\d+$/.exec(at >= 0 ? lines[i].slice(at + 1) : lines[i]);
      if (m && m[1] !== HOOK) return {source: wholeAddress(m[1]), line: Number(m[2])};
    }
    return null;
  };
  var documentPlace = function() { return {source: String(location.href), line: 0}; };
  var callerPlace = function() {
    var place = null;
    try { place = placeIn(new Error().stack); } catch (e) {}
    return place || documentPlace();
  };
  var errorPlace = function(error) {
    var place = null;
    try { if (error && typeof error === 'object') place = placeIn(error.stack); } catch (e) {}
    return place || documentPlace();
  };
  var send = function(level, text, place) {
    try { report(level, text, place.source, place.line); } catch (e) {}
  };
  var sendError = function(text, place) {
    try { settle(); } catch (e) {}
    send(3, text, place);
  };
  var describe = function(error) {
    try { return String(error); } catch (e) { return 'uncaught exception'; }
  };

  var counts = Object.create(null), timers = Object.create(null);
  var label = function(a) { return a.length && a[0] !== undefined ? String(a[0]) : 'default'; };
  var rest = function(a) { return textOf(Array.prototype.slice.call(a, 1)); };
  var now = function() { return performance.now(); };
  var elapsed = function(a, finish) {
    var name = label(a);
    if (!(name in timers)) return "Timer '" + name + "' does not exist";
    var text = name + ': ' + (now() - timers[name]).toFixed(3) + ' ms';
    if (finish) delete timers[name];
    else if (a.length > 1) text += ' ' + rest(a);
    return text;
  };
  var orName = function(name) { return function(a) { return a.length ? textOf(a) : name; }; };
  // name: [level, the printed text or null for none]; levels as WebKit numbers them.
  var methods = {
    log: [1, textOf], info: [0, textOf], warn: [2, textOf], error: [3, textOf],
    debug: [4, textOf], dir: [1, textOf], dirxml: [1, textOf], table: [1, textOf],
    trace: [1, orName('console.trace')], group: [1, orName('console.group')],
    groupCollapsed: [1, orName('console.groupCollapsed')],
    assert: [3, function(a) {
      return a[0] ? null : 'Assertion failed: ' + (a.length > 1 ? rest(a) : 'console.assert');
    }],
    count: [0, function(a) {
      var name = label(a);
      counts[name] = (counts[name] || 0) + 1;
      return name + ': ' + counts[name];
    }],
    time: [0, function(a) {
      var name = label(a);
      if (name in timers) return "Timer '" + name + "' already exists";
      timers[name] = now();
      return null;
    }],
    timeLog: [0, function(a) { return elapsed(a, false); }],
    timeEnd: [0, function(a) { return elapsed(a, true); }]
  };
  Object.keys(methods).forEach(function(name) {
    var original = console[name];
    if (typeof original !== 'function') return;
    var level = methods[name][0], format = methods[name][1];
    console[name] = function() {
      try {
        var text = format(arguments);
        if (text !== null) send(level, text, callerPlace());
      } catch (e) {}
      return original.apply(console, arguments);
    };
  });

  // Errors that guards have reported, until WebKit's error event for each has passed. The
  // event comes in the same task, once the callback has returned and the microtasks it
  // queued have run (a guard of one of those may report in between, so the latest is met
  // first); an error that gets no event (one thrown inside an error listener) is forgotten
  // a task later.
  var MUTED = 'Script error.';
  var caught = [], forgetting = false;
  var setTimeoutOriginal = setTimeout.bind(window);
  var forget = function() { caught.length = 0; forgetting = false; };
  var reportCaught = function(error) {
    sendError(describe(error), errorPlace(error));
    caught.push(error);
    if (!forgetting) {
      forgetting = true;
      setTimeoutOriginal(forget, 0);
    }
  };
  // Whether an error event is that of an error a guard reported: the same error, or a muted
  // one in its place.
  var wasCaught = function(e) {
    var at = caught.lastIndexOf(e.error);
    if (at < 0 && e.message === MUTED) at = caught.length - 1;
    if (at < 0) return false;
    caught.splice(at, 1);
    return true;
  };
  addEventListener('error', function(e) {
    if (!e || e.target !== window || typeof e.message !== 'string') return;
    if (wasCaught(e)) return;
    var place = {source: String(e.filename || ''), line: Number(e.lineno) || 0};
    if (e.message === MUTED && !place.source) {
      try { handOver(e.message, place.source, place.line); } catch (x) {}
      return;
    }
    sendError(e.message, place);
  }, true);
  addEventListener('unhandledrejection', function(e) {
    var reason = e ? e.reason : undefined;
    sendError('Uncaught (in promise) ' + describe(reason), errorPlace(reason));
  }, true);

  var guard = function(run) {
    return function() {
      try {
        return run(this, arguments);
      } catch (error) {
        reportCaught(error);
        throw error;
      }
    };
  };
  var guardedListeners = new WeakMap();
  var guardListener = function(listener) {
    if (!listener || (typeof listener !== 'function' && typeof listener !== 'object'))
      return listener;
    var guarded = guardedListeners.get(listener);
    if (!guarded) {
      guarded = guard(function(self, args) {
        return typeof listener === 'function' ? listener.apply(self, args)
                                              : listener.handleEvent.apply(listener, args);
      });
      guardedListeners.set(listener, guarded);
    }
    return guarded;
  };
  var target = EventTarget.prototype;
  var add = target.addEventListener, remove = target.removeEventListener;
  target.addEventListener = function(type, listener, options) {
    return add.call(this, type, guardListener(listener), options);
  };
  target.removeEventListener = function(type, listener, options) {
    var guarded = listener && guardedListeners.get(listener);
    return remove.call(this, type, guarded || listener, options);
  };
  ['setTimeout', 'setInterval', 'requestAnimationFrame', 'queueMicrotask'].forEach(function(name) {
    var original = window[name];
    if (typeof original !== 'function') return;
    window[name] = function(callback) {
      var args = Array.prototype.slice.call(arguments);
      if (typeof callback === 'function')
        args[0] = guard(function(self, a) { return callback.apply(self, a); });
      return original.apply(this === undefined ? window : this, args);
    };
  });
}))JS";

// Which page a hook reports for; the page is looked up at each report, since the
// document's context may outlive it.
struct HookTarget {
  WebKitWebExtension* extension;
  guint64 page_id;
};

PageConsole* ConsoleOf(gpointer data) {
  auto* target = static_cast<HookTarget*>(data);
  WebKitWebPage* page = webkit_web_extension_get_page(target->extension, target->page_id);
  return page ? &PageConsole::For(page) : nullptr;
}

void ReportConsoleLine(guint level, JSCValue* text, JSCValue* source, guint line, gpointer data) {
  if (PageConsole* console = ConsoleOf(data))
    console->Send({level, ScriptValueText(text), ScriptValueText(source), line});
}

void HandOverMutedError(JSCValue* text, JSCValue* source, guint line, gpointer data) {
  if (PageConsole* console = ConsoleOf(data))
    console->ExpectEngineReport({3, ScriptValueText(text), ScriptValueText(source), line});
}

void SettleMutedError(gpointer data) {
  if (PageConsole* console = ConsoleOf(data))
    console->SettleEngineReport();
}

// A native function of the hook, with its own copy of the target.
JSCValue* HookFunction(JSCContext* context,
                       const HookTarget& target,
                       GCallback callback,
                       guint parameter_count,
                       const GType* parameter_types) {
  return jsc_value_new_functionv(
      context, nullptr, callback, new HookTarget(target),
      [](gpointer data) { delete static_cast<HookTarget*>(data); }, G_TYPE_NONE, parameter_count,
      const_cast<GType*>(parameter_types));
}

}  // namespace

void InstallConsoleHook(JSCContext* context, WebKitWebExtension* extension, WebKitWebPage* page) {
  const HookTarget target{extension, webkit_web_page_get_id(page)};
  const GType report_types[] = {G_TYPE_UINT, JSC_TYPE_VALUE, JSC_TYPE_VALUE, G_TYPE_UINT};
  const GType hand_over_types[] = {JSC_TYPE_VALUE, JSC_TYPE_VALUE, G_TYPE_UINT};
  JSCValue* report = HookFunction(context, target, G_CALLBACK(ReportConsoleLine), 4, report_types);
  JSCValue* hand_over =
      HookFunction(context, target, G_CALLBACK(HandOverMutedError), 3, hand_over_types);
  JSCValue* settle = HookFunction(context, target, G_CALLBACK(SettleMutedError), 0, nullptr);
  JSCValue* hook = jsc_context_evaluate_with_source_uri(context, kConsoleHook, -1, kHookUri, 1);
  if (hook && jsc_value_is_function(hook)) {
    JSCValue* result = jsc_value_function_call(hook, JSC_TYPE_VALUE, report, JSC_TYPE_VALUE,
                                               hand_over, JSC_TYPE_VALUE, settle, G_TYPE_NONE);
    if (result)
      g_object_unref(result);
  }
  if (hook)
    g_object_unref(hook);
  g_object_unref(settle);
  g_object_unref(hand_over);
  g_object_unref(report);
  jsc_context_clear_exception(context);
}

}  // namespace engine
