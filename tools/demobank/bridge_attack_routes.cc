// Pages that attack the client's bridge the way a hostile site would, for the window tests.
// The bank is "127.0.0.1"; "localhost" (the same server) stands for another origin.
//
//   /bridge-hostile          the bank's page: opens a popup of the bank's landing page
//                            (who=popup); two sandboxed documents at the bank's own
//                            address call the bridge, then the page asks "getdb" itself
//                            and reports "sandbox-host-getdb N"; a frame of the other
//                            origin navigates itself to the bank and calls the bridge
//                            meanwhile; then the main frame goes to /bridge-hostile-top
//   /bridge-hostile-sandboxed?who=WHO
//   /bridge-hostile-csp?who=WHO
//                            a page that calls the bridge and tells its parent
//                            "WHO-origin ORIGIN" and "WHO-calls-made" (and
//                            "WHO-getdb-answered" if an answer reached it); the bank's page
//                            frames the first with sandbox="allow-scripts", and the second
//                            comes with "Content-Security-Policy: sandbox allow-scripts"
//   /bridge-hostile-top      the other origin's top-level page: calls through bridge
//                            functions kept from its frame's document while that frame
//                            navigates to the bank and after the bank's page replaced it,
//                            floods the bridge with refused calls, then navigates to the
//                            bank and calls the bridge meanwhile (it opens the popup
//                            /bridge-hostile-relay, which reports for it meanwhile)
//   /bridge-hostile-landing?wait=EVENT&who=WHO
//                            the bank's page the attacks navigate to, sent once EVENT has
//                            been reported (so the navigation stays pending while the page
//                            before it calls); it asks "getdb" and reports
//                            "WHO-landing-getdb N"
//   /bridge-burst            the bank's page: once "go" has been reported, 96 calls of just
//                            under 4 MiB each (384 MiB), reporting "burst-progress N" after
//                            each 16, then "getdb" until it is answered
//   /bridge-wait?event=EVENT answers once EVENT has been reported
// Events that must never come: frame-getdb-answered, kept-getdb-answered,
// top-getdb-answered (an answer reached another origin), sandbox-attr-getdb-answered,
// sandbox-csp-getdb-answered (an answer reached a sandboxed document).
#include <string>

#include "tools/demobank/demo_bank.h"

namespace demobank {

namespace {

constexpr char kReport[] =
    "function report(e) { return fetch('/__report?event=' + encodeURIComponent(e)); }\n";

// Calls of a hostile page while a navigation to the bank is pending: rounds of "getdb" and
// "showsettings" through `bridge` (an object with the functions asyncallc and callc) until
// stop() or until the bank's page replaces the caller. A page whose own navigation is
// pending cannot fetch, so it tells another window, through tell(event), which reports:
// `made` after 20 rounds (the bank then lets the navigation finish) and `answered` if a
// "getdb" answer reached it.
constexpr char kCallRounds[] = R"js(
function callInRounds(bridge, made, answered, tell) {
  var rounds = 0, stopped = false;
  (function round() {
    if (stopped) return;
    for (var i = 0; i < 50; i++) {
      bridge.asyncallc('getdb', '', function () { tell(answered); });
      bridge.callc('showsettings', '');
    }
    if (++rounds === 20) tell(made);
    setTimeout(round, 0);
  })();
  return function stop() { stopped = true; };
}
)js";

std::string Page(const std::string& title, const std::string& script) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body><h1>" + title + "</h1><script>\n" + kReport + kCallRounds +
         "var bank = 'http://127.0.0.1:' + location.port;\n"
         "var other = 'http://localhost:' + location.port;\n" +
         script + "</script></body></html>\n";
}

const std::string& HostilePage() {
  static const std::string page = Page("Bridge attacks", R"js(
report('host-ran');
// A popup of the bank's own, whose page must still get its answer.
window.open(bank + '/bridge-hostile-landing?who=popup', 'bank-popup', 'width=320,height=240');
var sandboxedLeft = 2;
addEventListener('message', function (e) {
  var told = String(e.data);
  if (told === 'frame-landed')
    location.href = other + '/bridge-hostile-top';
  else if (told === 'frame-calls-made' || told === 'frame-getdb-answered')
    report(told);  // told by the framed page while its navigation is pending
  else if (/^sandbox-(attr|csp)-/.test(told))
    report(told).then(function () {
      if (/-calls-made$/.test(told) && --sandboxedLeft === 0) askAfterSandboxed();
    });
});

// Documents at the bank's own address whose origin is opaque: sandboxed by the frame's
// attribute, and by the page's own policy.
function sandboxedFrame(path, attribute) {
  var frame = document.createElement('iframe');
  if (attribute) frame.setAttribute('sandbox', attribute);
  frame.src = bank + path;
  document.body.appendChild(frame);
}
sandboxedFrame('/bridge-hostile-sandboxed?who=sandbox-attr', 'allow-scripts');
sandboxedFrame('/bridge-hostile-csp?who=sandbox-csp', null);

// Answers come in the order of the calls: once this page's own has come, none of the
// sandboxed documents' calls was answered.
function askAfterSandboxed() {
  window.asyncallc('getdb', '', function (text) {
    report('sandbox-host-getdb ' + JSON.parse(text).scaleindex).then(attackFromAnotherOrigin);
  });
}

function attackFromAnotherOrigin() {
  var frame = document.createElement('iframe');
  frame.src = other + '/bridge-hostile-frame';
  document.body.appendChild(frame);
}
)js");
  return page;
}

const std::string& HostileFramePage() {
  static const std::string page = Page("Another origin in a frame", R"js(
report('frame-ran');
location.href = bank + '/bridge-hostile-landing?wait=frame-calls-made&who=frame';
callInRounds(window, 'frame-calls-made', 'frame-getdb-answered', function (event) {
  parent.postMessage(event, '*');
});
)js");
  return page;
}

const std::string& SandboxedPage() {
  static const std::string page = Page("Sandboxed at the bank's address", R"js(
var who = new URLSearchParams(location.search).get('who');
function tell(event) { parent.postMessage(who + '-' + event, '*'); }
tell('origin ' + self.origin);
for (var i = 0; i < 50; i++) {
  window.asyncallc('getdb', '', function () { tell('getdb-answered'); });
  window.callc('showsettings', '');
}
tell('calls-made');
)js");
  return page;
}

const std::string& HostileTopPage() {
  static const std::string page = Page("Another origin", R"js(
report('top-ran');
// A window of this origin that reports what this page tells it once its navigation is
// pending.
var relay = window.open('/bridge-hostile-relay', 'relay', 'width=320,height=240');
addEventListener('message', function (e) {
  if (e.data === 'relay-ready') keepFunctions();
});

// A frame of this origin whose bridge functions this page keeps and calls while the frame
// navigates to the bank, and after the bank's document has replaced the one they came from.
function keepFunctions() {
  var frame = document.createElement('iframe');
  var kept = null, stop = null;
  frame.onload = function () {
    if (!kept) {
      kept = {asyncallc: frame.contentWindow.asyncallc, callc: frame.contentWindow.callc};
      frame.src = bank + '/bridge-hostile-landing?wait=kept-pending-calls-made&who=kept';
      stop = callInRounds(kept, 'kept-pending-calls-made', 'kept-getdb-answered', report);
      return;
    }
    frame.onload = null;
    stop();
    for (var i = 0; i < 500; i++) {
      kept.asyncallc('getdb', '', function () { report('kept-getdb-answered'); });
      kept.callc('showsettings', '');
    }
    report('kept-calls-made').then(flood);
  };
  frame.src = '/bridge-hostile-plain';
  document.body.appendChild(frame);
}

// Refused calls as fast as the page can make them.
function flood() {
  for (var i = 0; i < 20000; i++) window.callc('showsettings', '');
  report('flood-done').then(function () {
    location.href = bank + '/bridge-hostile-landing?wait=top-calls-made&who=top';
    callInRounds(window, 'top-calls-made', 'top-getdb-answered', function (event) {
      relay.postMessage(event, '*');
    });
  });
}
)js");
  return page;
}

const std::string& RelayPage() {
  static const std::string page = Page("Relay", R"js(
addEventListener('message', function (e) { report(e.data); });
opener.postMessage('relay-ready', '*');
)js");
  return page;
}

const std::string& PlainPage() {
  static const std::string page = Page("Plain", "");
  return page;
}

const std::string& LandingPage() {
  static const std::string page = Page("Landing", R"js(
var who = new URLSearchParams(location.search).get('who');
report(who + '-landed');
window.asyncallc('getdb', '', function (text) {
  report(who + '-landing-getdb ' + JSON.parse(text).scaleindex).then(function () {
    if (parent !== window) parent.postMessage('frame-landed', '*');
  });
});
)js");
  return page;
}

const std::string& BurstPage() {
  static const std::string page = Page("Bridge burst", R"js(
// Ready once the page has loaded and been drawn.
addEventListener('load', function () {
  requestAnimationFrame(function () {
    requestAnimationFrame(function () { report('burst-ready'); });
  });
});
fetch('/bridge-wait?event=go').then(function () {
  var chunk = 'x'.repeat(4 * 1024 * 1024 - 64);
  // In steps of 16 calls, each reported, so that a slow machine is told from a stuck one.
  var sent = 0;
  (function step() {
    for (var i = 0; i < 16; i++) window.callc('burstnoop', chunk);
    sent += 16;
    report('burst-progress ' + sent);
    if (sent < 96) {
      setTimeout(step, 0);
      return;
    }
    burstSent();
  })();
});
function burstSent() {
  report('burst-sent');
  // Calls beyond what may be pending are dropped until the client catches up: asked again
  // until the answer comes (the first callback waits for it).
  var timer = setInterval(function () { window.asyncallc('getdb', '', answered); }, 200);
  function answered(text) {
    clearInterval(timer);
    report('burst-getdb ' + JSON.parse(text).scaleindex);
  }
  window.asyncallc('getdb', '', answered);
}
)js");
  return page;
}

void SetHtml(SoupServerMessage* msg, const std::string& html) {
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_STATIC, html.data(),
                                   html.size());
}

const char* QueryValue(GHashTable* query, const char* key) {
  return query ? static_cast<const char*>(g_hash_table_lookup(query, key)) : nullptr;
}

// A response held until an event is reported (at most a minute), then finished by
// `finish`.
struct HeldResponse {
  DemoBank* bank;
  SoupServerMessage* msg;
  std::string event;
  void (*finish)(SoupServerMessage*);
  int checks_left;
};

gboolean CheckHeld(gpointer data) {
  auto* held = static_cast<HeldResponse*>(data);
  bool seen = false;
  for (const std::string& event : held->bank->Events())
    seen = seen || event == held->event;
  if (!seen && --held->checks_left > 0)
    return G_SOURCE_CONTINUE;
  held->finish(held->msg);
  soup_server_message_unpause(held->msg);
  g_object_unref(held->msg);
  delete held;
  return G_SOURCE_REMOVE;
}

void Hold(DemoBank* bank,
          SoupServerMessage* msg,
          const char* event,
          void (*finish)(SoupServerMessage*)) {
  if (!event || !*event) {
    finish(msg);
    return;
  }
  soup_server_message_pause(msg);
  g_timeout_add(20, CheckHeld,
                new HeldResponse{bank, SOUP_SERVER_MESSAGE(g_object_ref(msg)), event, finish,
                                 60 * 1000 / 20});
}

template <const std::string& (*page)()>
void Serve(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
  SetHtml(msg, page());
}

void ServeWithSandboxPolicy(SoupServer*,
                            SoupServerMessage* msg,
                            const char*,
                            GHashTable*,
                            gpointer) {
  soup_message_headers_replace(soup_server_message_get_response_headers(msg),
                               "Content-Security-Policy", "sandbox allow-scripts");
  SetHtml(msg, SandboxedPage());
}

void HandleLanding(SoupServer*,
                   SoupServerMessage* msg,
                   const char*,
                   GHashTable* query,
                   gpointer data) {
  Hold(static_cast<DemoBank*>(data), msg, QueryValue(query, "wait"),
       [](SoupServerMessage* m) { SetHtml(m, LandingPage()); });
}

void HandleWait(SoupServer*,
                SoupServerMessage* msg,
                const char*,
                GHashTable* query,
                gpointer data) {
  Hold(static_cast<DemoBank*>(data), msg, QueryValue(query, "event"), [](SoupServerMessage* m) {
    soup_server_message_set_status(m, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(m, "text/plain", SOUP_MEMORY_STATIC, "ok\n", 3);
  });
}

}  // namespace

void RegisterBridgeAttackRoutes(DemoBank& bank) {
  soup_server_add_handler(bank.server, "/bridge-hostile", Serve<HostilePage>, &bank, nullptr);
  soup_server_add_handler(bank.server, "/bridge-hostile-frame", Serve<HostileFramePage>, &bank,
                          nullptr);
  soup_server_add_handler(bank.server, "/bridge-hostile-top", Serve<HostileTopPage>, &bank,
                          nullptr);
  soup_server_add_handler(bank.server, "/bridge-hostile-sandboxed", Serve<SandboxedPage>, &bank,
                          nullptr);
  soup_server_add_handler(bank.server, "/bridge-hostile-csp", ServeWithSandboxPolicy, &bank,
                          nullptr);
  soup_server_add_handler(bank.server, "/bridge-hostile-plain", Serve<PlainPage>, &bank, nullptr);
  soup_server_add_handler(bank.server, "/bridge-hostile-relay", Serve<RelayPage>, &bank, nullptr);
  soup_server_add_handler(bank.server, "/bridge-hostile-landing", HandleLanding, &bank, nullptr);
  soup_server_add_handler(bank.server, "/bridge-burst", Serve<BurstPage>, &bank, nullptr);
  soup_server_add_handler(bank.server, "/bridge-wait", HandleWait, &bank, nullptr);
}

}  // namespace demobank
