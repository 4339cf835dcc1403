// Pages that exercise the bank browser itself: zoom, error pages, downloads, script
// dialogs, the console, the context menu and drags. Pages say what happened through
// console lines (the client prints them) and GET /__report?event=...:
//   /zoom-probe?n=K (also under /video2/)  logs "zoom-probe K WIDTH" once laid out, and
//       "zoom-resize WIDTH" when the zoom changes; WIDTH is the page's width in CSS
//       pixels, which shrinks as the zoom grows. On the event "go K" it moves on to
//       /zoom-probe?n=K+1.
//   /download/statement.csv  a file served as an attachment (fixed bytes, some not text)
//   /downloads?go=here|blank  starts that download in this window, or in a blank window
//       opened only for it
//   /downloads?go=cut-short  starts the cut-short downloads below one after another, the
//       next one on the event "next N" (N from 1), and after them /download/statement.csv
//   /download/cut-short?framing=closing|kept-open|chunked  an attachment
//       "cut-short-FRAMING.bin" that stops after some 64 KiB, then the connection closes;
//       "closing" announces 4 MiB with "Connection: close", "kept-open" the same without
//       it, "chunked" sends chunks and stops inside one. Reports "cut-short sent FRAMING"
//   /dialogs  alert, then two confirms, then a prompt; reports "alert-returned",
//       "confirm-1 BOOL", "confirm-2 BOOL" and "prompt VALUE"
//   /missing-assistant  calls showassitant(), which this page does not define
//   /bad-address  goes to an address of an unknown scheme that holds markup; were the
//       markup shown as such, it would report "markup-ran"
//   /subframe-error  a page with an inner frame whose server does not answer
//   /menu-and-drag  a big link and a big copy-only block at fixed places, and a drop zone;
//       reports "dragstart link|block", "dragenter" (into the zone), "drop link|block" (or
//       "drop TEXT" for a dropped text that begins with "external-") and "page-shortened"
//       (when something, such as docked developer tools, takes a part of its window)
//   /zoom-bench?tag=T&count=N&rows=R&k=K  a statement page with R table rows; from its
//       load event it goes on to k=K+1 until K = N, then reports "T width W" (its width in
//       CSS pixels, which shows the zoom) and "T mean MS", the mean time per load of the N
//       loads after the first
#include <algorithm>
#include <cstdlib>
#include <string>

#include "tools/demobank/demo_bank.h"

namespace demobank {

namespace {

constexpr char kStyle[] = R"css(<style>
  body { margin: 0; font-family: "Noto Sans CJK SC", "DejaVu Sans", sans-serif; color: #1d2733;
         background: #f3f6fa; }
  header { background: #0b3d6e; color: #fff; padding: 18px 32px; font-size: 20px; }
  main { padding: 24px 32px; }
  .card { background: #fff; border-radius: 8px; padding: 18px 22px; margin-bottom: 16px;
          box-shadow: 0 2px 10px rgba(0,0,0,.08); }
</style>)css";

std::string Page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title>" + kStyle + "</head><body><header>Velmora 演示银行 · " + title + "</header>" +
         body + "</body></html>";
}

const char kReport[] = R"js(
function report(e) { return fetch('/__report?event=' + encodeURIComponent(e)); }
)js";

std::string ZoomProbePage() {
  return Page("显示比例",
              std::string("<main><div class=card>页面宽度 <b id=w></b></div></main><script>") +
                  kReport + R"js(
var n = Number(new URLSearchParams(location.search).get('n')) || 0;
addEventListener('load', function () {
  requestAnimationFrame(function () { setTimeout(function () {
    document.getElementById('w').textContent = innerWidth;
    console.log('zoom-probe ' + n + ' ' + innerWidth + '\n');
    addEventListener('resize', function () {
      console.log('zoom-resize ' + innerWidth + '\n');
    });
    var poll = setInterval(function () {
      fetch('/__events').then(function (r) { return r.text(); }).then(function (t) {
        if (t.split('\n').indexOf('go ' + n) >= 0) {
          clearInterval(poll);
          location.href = '/zoom-probe?n=' + (n + 1);
        }
      });
    }, 150);
  }, 200); });
});
</script>)js");
}

// Bytes of every value, so a download that changes any byte shows.
std::string StatementBytes() {
  std::string bytes = "日期,摘要,金额\n";
  for (int i = 0; i < 40000; ++i)
    bytes += static_cast<char>((i * 7 + 3) % 256);
  return bytes;
}

std::string DownloadsPage() {
  return Page("下载",
              std::string("<main><div class=card><a href=\"/download/statement.csv\">下载对账单</a>"
                          "</div></main><script>") +
                  kReport + R"js(
var go = new URLSearchParams(location.search).get('go');
// The cut-short downloads in turn, each once the test says "next N", then a whole one. A
// download's start may cancel a question under way; it is asked again.
async function cutShort() {
  var framings = ['closing', 'kept-open', 'chunked'];
  for (var i = 0; i < framings.length; ++i) {
    location.href = '/download/cut-short?framing=' + framings[i];
    for (;;) {
      var events = '';
      try { events = await (await fetch('/__events')).text(); } catch (e) {}
      if (events.split('\n').indexOf('next ' + (i + 1)) >= 0) break;
      await new Promise(function (done) { setTimeout(done, 150); });
    }
  }
  location.href = '/download/statement.csv';
}
addEventListener('load', function () {
  setTimeout(function () {
    if (go === 'here') location.href = '/download/statement.csv';
    if (go === 'blank') report(window.open('/download/statement.csv', '_blank') ? 'blank-opened' : 'blank-refused');
    if (go === 'cut-short') cutShort();
  }, 300);
});
</script>)js");
}

std::string DialogsPage() {
  return Page("提示", std::string("<main><div class=card id=state>等待</div></main><script>") +
                          kReport +
                          R"js(
addEventListener('load', function () {
  setTimeout(async function () {
    alert('您的登录将在 5 分钟后过期 <b>x</b>');
    await report('alert-returned');
    await report('confirm-1 ' + confirm('确认提交转账？'));
    await report('confirm-2 ' + confirm('确认退出登录？'));
    await report('prompt ' + prompt('备注', 'default-note'));
    document.getElementById('state').textContent = '完成';
  }, 300);
});
</script>)js");
}

std::string MissingAssistantPage() {
  return Page("安全检测", R"html(<main><div class=card>正在打开安全助手…</div></main><script>
addEventListener('load', function () { setTimeout(function () { showassitant(); }, 200); });
</script>)html");
}

std::string BadAddressPage(const std::string& base) {
  std::string marker = base + "__report?event=markup-ran";
  return Page("地址", std::string("<main><div class=card>跳转中…</div></main><script>") + R"js(
addEventListener('load', function () {
  setTimeout(function () { location.href = 'nosuchscheme:<img/src=")js" +
                          marker + R"js(">'; }, 200);
});
</script>)js");
}

std::string SubframeErrorPage() {
  return Page("内嵌页面", R"html(<main><div class=card>外部服务：</div>
<iframe src="http://127.0.0.1:1/service" width="600" height="200"></iframe></main>)html");
}

std::string MenuAndDragPage() {
  return Page("拖放", std::string(R"html(<style>
  #lnk { position: absolute; left: 40px; top: 160px; width: 320px; height: 200px; display: block;
         background: #e8eef5; font-size: 40px; line-height: 200px; text-align: center; }
  #block { position: absolute; left: 40px; top: 420px; width: 320px; height: 200px;
           background: #fde9c9; font-size: 30px; line-height: 200px; text-align: center; }
  #zone { position: absolute; left: 480px; top: 160px; width: 400px; height: 460px;
          background: #dff3e4; font-size: 24px; text-align: center; line-height: 460px; }
</style>
<a id=lnk href="/menu-and-drag?target">账户明细</a>
<div id=block draggable=true>转账凭证</div>
<div id=zone>拖放到这里</div>
<script>)html") + kReport +
                          R"js(
document.getElementById('block').addEventListener('dragstart', function (e) {
  e.dataTransfer.effectAllowed = 'copy';
  e.dataTransfer.setData('text/plain', 'block');
  report('dragstart block');
});
document.getElementById('lnk').addEventListener('dragstart', function () { report('dragstart link'); });
var zone = document.getElementById('zone');
zone.addEventListener('dragenter', function () { report('dragenter'); });
zone.addEventListener('dragover', function (e) { e.preventDefault(); });
zone.addEventListener('drop', function (e) {
  e.preventDefault();
  var text = e.dataTransfer.getData('text/plain');
  var what = text === 'block' || text.indexOf('external-') === 0 ? text : 'link';
  report('drop ' + what);
});
addEventListener('load', function () {
  report('menu-and-drag-loaded');
  // Developer tools docked below the page would make it shorter.
  var height = innerHeight;
  addEventListener('resize', function () { if (innerHeight < height) report('page-shortened'); });
});
</script>)js");
}

std::string ZoomBenchPage(int rows) {
  std::string table = "<table><tr><th>日期</th><th>摘要</th><th>金额</th></tr>";
  for (int i = 0; i < rows; ++i) {
    table += "<tr><td>2026-12-" + std::to_string(1 + i % 28) + "</td><td>转账 " +
             std::to_string(i) + "</td><td>" + std::to_string((i * 37) % 10000) + ".00</td></tr>";
  }
  table += "</table>";
  return Page("对账单", "<main><div class=card>" + table + "</div></main><script>" + kReport + R"js(
var q = new URLSearchParams(location.search);
var tag = q.get('tag') || 'zoom', count = Number(q.get('count')) || 20, k = Number(q.get('k')) || 0;
addEventListener('load', function () {
  if (k === 0) sessionStorage.setItem(tag, String(Date.now()));
  if (k < count) {
    q.set('k', String(k + 1));
    setTimeout(function () { location.href = location.pathname + '?' + q.toString(); }, 0);
    return;
  }
  var ms = (Date.now() - Number(sessionStorage.getItem(tag))) / count;
  report(tag + ' width ' + innerWidth).then(function () { report(tag + ' mean ' + ms.toFixed(2)); });
});
</script>)js");
}

void SetHtml(SoupServerMessage* msg, const std::string& html) {
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, html.data(),
                                   html.size());
}

void HandlePage(SoupServer*,
                SoupServerMessage* msg,
                const char* path,
                GHashTable* query,
                gpointer data) {
  auto* bank = static_cast<DemoBank*>(data);
  const std::string p = path;
  if (p == "/zoom-probe" || p == "/video2/zoom-probe")
    return SetHtml(msg, ZoomProbePage());
  if (p == "/downloads")
    return SetHtml(msg, DownloadsPage());
  if (p == "/dialogs")
    return SetHtml(msg, DialogsPage());
  if (p == "/missing-assistant")
    return SetHtml(msg, MissingAssistantPage());
  if (p == "/bad-address")
    return SetHtml(msg, BadAddressPage(bank->base_url));
  if (p == "/subframe-error")
    return SetHtml(msg, SubframeErrorPage());
  if (p == "/menu-and-drag")
    return SetHtml(msg, MenuAndDragPage());
  if (p == "/zoom-bench") {
    const char* rows =
        query ? static_cast<const char*>(g_hash_table_lookup(query, "rows")) : nullptr;
    return SetHtml(msg, ZoomBenchPage(rows ? std::clamp(std::atoi(rows), 0, 20000) : 0));
  }
  soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
}

void HandleDownload(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
  static const std::string bytes = StatementBytes();
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(msg, "text/csv", SOUP_MEMORY_STATIC, bytes.data(), bytes.size());
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Content-Disposition",
                               "attachment; filename=\"statement.csv\"");
}

// Answers on the bare connection, bypassing the server's own framing, so that the body
// can stop before what the head promised: 64 KiB of an announced 4 MiB, or chunks of which
// the last stops halfway.
void HandleCutShort(SoupServer*,
                    SoupServerMessage* msg,
                    const char*,
                    GHashTable* query,
                    gpointer data) {
  auto* bank = static_cast<DemoBank*>(data);
  const char* value =
      query ? static_cast<const char*>(g_hash_table_lookup(query, "framing")) : nullptr;
  const std::string framing = value ? value : "";
  if (framing != "closing" && framing != "kept-open" && framing != "chunked") {
    soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  const std::string part(64 * 1024, 'c');
  std::string wire =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: application/octet-stream\r\n"
      "Content-Disposition: attachment; filename=\"cut-short-" +
      framing + ".bin\"\r\n";
  if (framing == "chunked") {
    wire += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (size_t at = 0; at < part.size(); at += 4096)
      wire += "1000\r\n" + part.substr(at, 4096) + "\r\n";
    wire += "1000\r\n" + part.substr(0, 2048);
  } else {
    wire += "Content-Length: 4194304\r\n";
    if (framing == "closing")
      wire += "Connection: close\r\n";
    wire += "\r\n" + part;
  }
  GIOStream* stream = soup_server_message_steal_connection(msg);
  g_output_stream_write_all(g_io_stream_get_output_stream(stream), wire.data(), wire.size(),
                            nullptr, nullptr, nullptr);
  g_io_stream_close(stream, nullptr, nullptr);
  g_object_unref(stream);
  bank->Record("cut-short sent " + framing);
}

}  // namespace

void RegisterBrowserRoutes(DemoBank& bank) {
  for (const char* path :
       {"/zoom-probe", "/video2/zoom-probe", "/downloads", "/dialogs", "/missing-assistant",
        "/bad-address", "/subframe-error", "/menu-and-drag", "/zoom-bench"})
    soup_server_add_handler(bank.server, path, HandlePage, &bank, nullptr);
  soup_server_add_handler(bank.server, "/download/statement.csv", HandleDownload, nullptr, nullptr);
  soup_server_add_handler(bank.server, "/download/cut-short", HandleCutShort, &bank, nullptr);
}

}  // namespace demobank
