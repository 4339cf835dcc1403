// Pages for benchmarks.
//
// "/bench-bridge?tag=T&batches=B&size=N&warmup=W&delay=MS&call=F" times the round trip
// of the pages' bridge: MS milliseconds after its load (500 by default, so the program's
// own start-up work settles) it calls window[F]("getdb", "1", callback) (F is "asyncallc"
// unless the query names another function), waits for the callback, and makes the next
// call from a microtask, once the callback has returned (a call made inside the callback
// would find the previous one still waiting, and a task of its own would add the event
// loop's latency to every round trip). performance.now() ticks in whole milliseconds in
// this engine, so the page times batches of N round trips and reports the mean of each:
//   T check LENGTH SCALEINDEX  the first answer's length and its "scaleindex" member
//   T rt US US ...             microseconds per round trip, one number per timed batch
//   T mismatch K               K answers differed from the first (only when K > 0)
//   T done                     the run is over
//   T no-function / T unreadable   the function is missing, or the answer is not JSON
// The first W batches warm the engine up and are not reported.
#include "tools/demobank/demo_bank.h"

namespace demobank {

namespace {

constexpr char kBridgeBenchPage[] = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Bridge benchmark</title></head>
<body><h1>Bridge benchmark</h1><p id="state">waiting</p>
<script>
(function () {
  var q = new URLSearchParams(location.search);
  var tag = q.get('tag') || 'bridge';
  var batches = Math.max(1, Number(q.get('batches')) || 20);
  var size = Math.max(1, Number(q.get('size')) || 250);
  var warmup = Math.max(0, Number(q.get('warmup')) || 0);
  var name = q.get('call') || 'asyncallc';
  if (!/^[A-Za-z_]+$/.test(name)) name = 'asyncallc';
  function report(e) { fetch('/__report?event=' + encodeURIComponent(tag + ' ' + e)); }

  var call = window[name];
  if (typeof call !== 'function') {
    report('no-function');
    return;
  }
  var first = null, mismatches = 0, done = 0, batch = 0, started = 0;
  var times = [];

  function answered(text) {
    if (first === null) {
      first = String(text);
      var scale = '';
      try { scale = JSON.parse(first).scaleindex; } catch (e) { report('unreadable'); }
      report('check ' + first.length + ' ' + scale);
    } else if (text !== first) {
      mismatches++;
    }
    queueMicrotask(next);
  }

  function next() {
    if (done === size) {
      var ms = performance.now() - started;
      if (batch >= warmup) times.push((ms * 1000 / size).toFixed(1));
      batch++;
      done = 0;
      if (batch === warmup + batches) {
        if (mismatches) report('mismatch ' + mismatches);
        report('rt ' + times.join(' '));
        document.getElementById('state').textContent = 'done';
        setTimeout(function () { report('done'); }, 100);
        return;
      }
    }
    if (done === 0) started = performance.now();
    done++;
    call('getdb', '1', answered);
  }

  addEventListener('load', function () {
    document.getElementById('state').textContent = 'running';
    setTimeout(next, Number(q.get('delay')) || 500);
  });
})();
</script>
</body></html>
)html";

void HandleBridgeBench(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_STATIC,
                                   kBridgeBenchPage, sizeof(kBridgeBenchPage) - 1);
}

}  // namespace

void RegisterBenchRoutes(DemoBank& bank) {
  soup_server_add_handler(bank.server, "/bench-bridge", HandleBridgeBench, &bank, nullptr);
}

}  // namespace demobank
