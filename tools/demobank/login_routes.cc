// The bank's web site: the login page that the client starts on ("<base>#/login"), and a
// page that opens two popup windows, which window tests use to quit with popups open.
//
// Pages tell the demo bank what happened in them through GET /__report?event=...:
//   login-page-ran      the login page's script ran
//   login-page-loaded   the login page finished loading (its "load" event)
//   popups-opened       the popup page asked for its two windows
//   popup-N-ran         popup N's script ran
//   bridge-missing      the page has no window.callc / window.asyncallc (a plain browser)
//   getdb-answered N    the client answered "getdb"; N is the snapshot's "scaleindex"
//   getdb-unreadable    the answer to "getdb" was not a JSON object
//   showupdatetips, updateerror, layer-closeAll   the client's self-update called the page
//                       function of that name
// and "/bridge-test" and "/bridge-origins-test" report what the client's bridge did with
// a set of calls (see there).
#include <string>

#include "tools/demobank/demo_bank.h"

namespace demobank {

namespace {

constexpr char kLoginPage[] = R"html(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>Velmora Demo Bank</title>
<style>
  html { background: #0b3d6e; }
  body { margin: 0; min-height: 100vh; font-family: "Noto Sans CJK SC", "DejaVu Sans", sans-serif;
         background: linear-gradient(160deg, #0b3d6e, #1b6fae); color: #1d2733; }
  header { color: #fff; padding: 28px 48px; font-size: 26px; letter-spacing: 1px; }
  header small { display: block; font-size: 13px; opacity: .8; margin-top: 4px; }
  main { display: flex; justify-content: center; padding-top: 40px; }
  form { background: #fff; border-radius: 10px; padding: 28px 34px; width: 340px;
         box-shadow: 0 12px 40px rgba(0,0,0,.25); }
  h1 { font-size: 20px; margin: 0 0 18px; }
  label { display: block; font-size: 13px; color: #51606f; margin: 12px 0 4px; }
  input { width: 100%; box-sizing: border-box; padding: 9px 10px; font-size: 15px;
          border: 1px solid #c4ccd6; border-radius: 6px; }
  button { margin-top: 20px; width: 100%; padding: 10px; font-size: 16px; border: 0;
           border-radius: 6px; background: #1b6fae; color: #fff; }
  #state { font-size: 12px; color: #7a8896; margin-top: 14px; min-height: 1em; }
  nav { display: flex; gap: 8px; margin-top: 18px; }
  nav button { margin: 0; padding: 7px 4px; font-size: 13px; background: #e8eef5;
               color: #1b4f7e; }
  #settings { font-size: 11px; color: #51606f; background: #f5f7fa; border-radius: 6px;
              padding: 8px; margin: 12px 0 0; max-height: 120px; overflow: auto;
              white-space: pre-wrap; }
  #settings:empty { display: none; }
  #tips { position: fixed; left: 50%; top: 24px; transform: translateX(-50%); background: #fff;
          border-radius: 8px; padding: 12px 22px; box-shadow: 0 8px 30px rgba(0,0,0,.3);
          font-size: 14px; }
  #tips[hidden] { display: none; }
</style></head>
<body>
<div id="tips" hidden></div>
<header>Velmora 演示银行<small>Velmora Demo Bank · 个人网上银行</small></header>
<main>
  <form id="login" onsubmit="return false">
    <h1>登录个人网上银行</h1>
    <label for="user">用户名 / 卡号</label><input id="user" autocomplete="off">
    <label for="pin">登录密码</label><input id="pin" type="password">
    <button type="submit">登 录</button>
    <p id="state">login</p>
    <nav>
      <button type="button" id="check" onclick="call('showassitant', '0')">安全检测</button>
      <button type="button" id="question" onclick="call('showassitant', '1')">常见问题</button>
      <button type="button" id="settings-button" onclick="call('showsettings', '')">助手设置</button>
      <button type="button" id="update" onclick="call('checkupdate', '')">检查更新</button>
    </nav>
    <pre id="settings"></pre>
  </form>
</main>
<script>
  function report(event) { fetch('/__report?event=' + encodeURIComponent(event)); }
  report('login-page-ran');

  // What the client's self-update shows in this page.
  function tip(text) {
    var box = document.getElementById('tips');
    box.textContent = text;
    box.hidden = false;
  }
  function showupdatetips() { tip('正在下载新版本客户端，请稍候…'); report('showupdatetips'); }
  function updateerror() { tip('客户端更新失败，请稍后重试。'); report('updateerror'); }
  var layer = {
    closeAll: function () { document.getElementById('tips').hidden = true; report('layer-closeAll'); }
  };
  addEventListener('load', function () { report('login-page-loaded'); });

  // The client's bridge: commands for its assistant, and its settings snapshot.
  var hasBridge = typeof window.callc === 'function' && typeof window.asyncallc === 'function';
  function call(command, parameter) {
    if (hasBridge) window.callc(command, parameter);
  }
  if (hasBridge) {
    window.asyncallc('getdb', '', function (text) {
      document.getElementById('settings').textContent = text;
      try {
        report('getdb-answered ' + JSON.parse(text).scaleindex);
      } catch (e) {
        report('getdb-unreadable');
      }
    });
  } else {
    report('bridge-missing');
  }
</script>
</body></html>
)html";

constexpr char kTwoPopupsPage[] = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Two popups</title></head>
<body><h1>Two popups</h1>
<script>
  window.open('/popup?n=1', 'popup1', 'width=320,height=240');
  window.open('/popup?n=2', 'popup2', 'width=320,height=240');
  fetch('/__report?event=popups-opened');
</script>
</body></html>
)";

// Calls of the client's bridge whose answers (or silence) the window tests check:
//   wrong-arguments-quiet  calls with wrong arguments raised nothing
//   getdb-first N          the first of two "getdb" calls was answered (N: "scaleindex")
//   settled                1.5 s after that answer; later answers would have come by then
// and, all of which must never come: wrong-arguments-threw, getdb-second (the second
// callback), showsettings-answered and callc-answered (commands without an answer).
// Finally it asks once for the update check and for the assistant window on its check tab.
constexpr char kBridgeTestPage[] = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Bridge test</title></head>
<body><h1>Bridge test</h1>
<script>
  function report(event) { fetch('/__report?event=' + encodeURIComponent(event)); }
  if (typeof window.callc !== 'function' || typeof window.asyncallc !== 'function') {
    report('bridge-missing');
  } else {
    try {
      window.callc('showsettings');
      window.callc('showsettings', '', '');
      window.callc(1, 2);
      window.asyncallc('getdb', '');
      window.asyncallc('getdb', '', 'not a function');
      report('wrong-arguments-quiet');
    } catch (e) {
      report('wrong-arguments-threw');
    }
    window.asyncallc('getdb', '', function (text) {
      report('getdb-first ' + JSON.parse(text).scaleindex);
      setTimeout(function () { report('settled'); }, 1500);
    });
    window.asyncallc('getdb', '', function () { report('getdb-second'); });
    window.asyncallc('showsettings', '', function () { report('showsettings-answered'); });
    window.callc('noop', '');
    window.asyncallc('callc', '', function () { report('callc-answered'); });
    window.callc('checkupdate', '');
    window.callc('showassitant', '0');
  }
</script>
</body></html>
)html";

// A page that fills the window: a click anywhere asks for the assistant's question tab, a
// key "s" for the settings window (reported as "question-asked" and "settings-asked").
constexpr char kAssistantCallsPage[] = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Assistant calls</title>
<style>html, body { margin: 0; height: 100%; background: #e8eef5; }</style></head>
<body>
<script>
  function report(event) { fetch('/__report?event=' + encodeURIComponent(event)); }
  document.body.addEventListener('click', function () {
    window.callc('showassitant', '1');
    report('question-asked');
  });
  addEventListener('keydown', function (e) {
    if (e.key === 's') { window.callc('showsettings', ''); report('settings-asked'); }
  });
  addEventListener('load', function () { report('calls-page-loaded'); });
</script>
</body></html>
)html";

// "/bridge-origins-test": calls the bridge must refuse, then the bank page's own call.
//   texts that differ from a command only after U+0000 or by an unpaired surrogate, and a
//   parameter of 5 MiB, are sent first; none may answer or open the settings window
//   (nul-answered, surrogate-answered must never come);
//   an iframe of another origin (the same server as "localhost") then calls "getdb" and
//   "showsettings": frame-called once it did, frame-getdb-answered must never come;
//   bank-getdb N           the bank page's own "getdb" afterwards (N: "scaleindex")
//   settled                1.5 s after that answer
constexpr char kBridgeOriginsPage[] = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Bridge origins</title></head>
<body><h1>Bridge origins</h1>
<script>
  function report(event) { fetch('/__report?event=' + encodeURIComponent(event)); }
  if (typeof window.callc !== 'function' || typeof window.asyncallc !== 'function') {
    report('bridge-missing');
  } else {
    window.callc('showsettings\u0000x', '0');
    window.asyncallc('getdb\u0000', '', function () { report('nul-answered'); });
    window.asyncallc('getdb\ud800', '', function () { report('surrogate-answered'); });
    window.callc('showsettings', 'x'.repeat(5 * 1024 * 1024));
    addEventListener('message', function (e) {
      if (e.data !== 'frame-done') return;
      window.asyncallc('getdb', '', function (text) {
        report('bank-getdb ' + JSON.parse(text).scaleindex);
        setTimeout(function () { report('settled'); }, 1500);
      });
    });
    var frame = document.createElement('iframe');
    frame.src = 'http://localhost:' + location.port + '/bridge-origins-frame';
    document.body.appendChild(frame);
  }
</script>
</body></html>
)html";

constexpr char kBridgeOriginsFrame[] = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Framed</title></head>
<body><p>Another origin</p>
<script>
  function report(event) { fetch('/__report?event=' + encodeURIComponent(event)); }
  if (typeof window.callc === 'function' && typeof window.asyncallc === 'function') {
    window.asyncallc('getdb', '', function () { report('frame-getdb-answered'); });
    window.callc('showsettings', '');
    report('frame-called');
  } else {
    report('frame-bridge-missing');
  }
  parent.postMessage('frame-done', '*');
</script>
</body></html>
)html";

void SetHtml(SoupServerMessage* msg, const char* html, size_t length) {
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_STATIC, html,
                                   length);
}

void HandleRoot(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer) {
  if (g_strcmp0(path, "/") != 0) {
    soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  SetHtml(msg, kLoginPage, sizeof(kLoginPage) - 1);
}

void HandleBridgeTest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
  SetHtml(msg, kBridgeTestPage, sizeof(kBridgeTestPage) - 1);
}

void HandleAssistantCalls(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                          gpointer) {
  SetHtml(msg, kAssistantCallsPage, sizeof(kAssistantCallsPage) - 1);
}

void HandleBridgeOrigins(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
  SetHtml(msg, kBridgeOriginsPage, sizeof(kBridgeOriginsPage) - 1);
}

void HandleBridgeOriginsFrame(SoupServer*,
                              SoupServerMessage* msg,
                              const char*,
                              GHashTable*,
                              gpointer) {
  SetHtml(msg, kBridgeOriginsFrame, sizeof(kBridgeOriginsFrame) - 1);
}

void HandleTwoPopups(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
  SetHtml(msg, kTwoPopupsPage, sizeof(kTwoPopupsPage) - 1);
}

// "/popup?n=N": N is echoed into the page only as digits, so nothing the caller sends
// reaches the markup or the script.
void HandlePopup(SoupServer*, SoupServerMessage* msg, const char*, GHashTable* query, gpointer) {
  std::string n;
  if (query) {
    if (auto* v = static_cast<const char*>(g_hash_table_lookup(query, "n")))
      n = v;
  }
  if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos) {
    soup_server_message_set_status(msg, SOUP_STATUS_BAD_REQUEST, nullptr);
    return;
  }
  const std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Popup " + n +
                           "</title></head><body><h1>Popup " + n +
                           "</h1><script>fetch('/__report?event=popup-" + n +
                           "-ran');</script></body></html>\n";
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, html.data(),
                                   html.size());
}

}  // namespace

void RegisterLoginRoutes(DemoBank& bank) {
  soup_server_add_handler(bank.server, "/", HandleRoot, &bank, nullptr);
  soup_server_add_handler(bank.server, "/two-popups", HandleTwoPopups, &bank, nullptr);
  soup_server_add_handler(bank.server, "/popup", HandlePopup, &bank, nullptr);
  soup_server_add_handler(bank.server, "/bridge-test", HandleBridgeTest, &bank, nullptr);
  soup_server_add_handler(bank.server, "/assistant-calls", HandleAssistantCalls, &bank, nullptr);
  soup_server_add_handler(bank.server, "/bridge-origins-test", HandleBridgeOrigins, &bank, nullptr);
  soup_server_add_handler(bank.server, "/bridge-origins-frame", HandleBridgeOriginsFrame, &bank,
                          nullptr);
}

}  // namespace demobank
