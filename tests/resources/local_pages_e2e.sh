#!/usr/bin/env bash
# Velmora on "browser://local/": the start page comes from a password archive of the
# test's own, a media entry answers 206 with its range headers, and an image and a text
# come from the Resources folder's cache. Then a page of the cache, opened at its
# "http://cache/" address, must see that address as its own and read the cache with fetch
# and XHR, as must the bank's page (a loopback http origin) it goes on to. The pages
# report what they saw to the demo bank.
source "$(dirname "$0")/../e2e/e2e_lib.sh" "$1" local_pages
need_display
start_bank

# A password of the test's own, packed by the project's packer from a file.
(umask 077 && od -An -N24 -tx1 /dev/urandom | tr -dc 0-9a-f >"$work/archive_password")
password=$(cat "$work/archive_password")
pages="$work/pages"
mkdir -p "$pages/media"
head -c 5000 /dev/zero | tr '\0' 'w' >"$pages/media/clip.webm"
# Both pages report to the demo bank. A report still on its way when a page navigates is
# cancelled: each one is kept until its request has ended, and a page leaves only once all
# have (Promise.all(sent)).
report_script=$(cat <<JS
var sent = [];
function report(e) {
  sent.push(new Promise(function (resolve) {
    var img = new Image();
    img.onload = img.onerror = function () { resolve(); };
    img.src = "${base}__report?event=" + encodeURIComponent(e);
  }));
}
JS
)
cat >"$pages/index.html" <<HTML
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>local</title></head>
<body>
<p id="p">local page</p>
<script>
${report_script}
report("local-index-loaded");
var done = [];
done.push(fetch("browser://local/media/clip.webm", { headers: { "Range": "bytes=1000-" } })
  .then(function (r) {
    return r.arrayBuffer().then(function (b) {
      report("media-" + r.status + "|" + r.headers.get("Content-Range") + "|" +
             r.headers.get("Content-Length") + "|" + r.headers.get("Content-Type") + "|" +
             b.byteLength);
    });
  })
  .catch(function (e) { report("media-error-" + e); }));
done.push(new Promise(function (resolve) {
  var img = new Image();
  img.onload = function () {
    report("cache-image-" + img.naturalWidth + "x" + img.naturalHeight); resolve(); };
  img.onerror = function () { report("cache-image-error"); resolve(); };
  img.src = "http://cache/img/dot.png";
}));
done.push(fetch("http://cache/data.txt").then(function (r) { return r.text(); }).then(
  function (t) { report("local-cache-fetch " + t.trim()); },
  function () { report("local-cache-fetch-failed"); }));
done.push(fetch("browser://local/missing.html").then(
  function (r) { report("missing-status-" + r.status); },
  function () { report("missing-failed"); }));
Promise.all(done).then(function () { return Promise.all(sent); }).then(function () {
  location.href = "http://cache/page.html";
});
</script>
</body></html>
HTML
"$build/tools/pak/velmora_pak" --password-file "$work/archive_password" --output "$work/res.pak" \
  "$pages"

# Velmora's own Resources copy, with the test's archive and a cache image.
res="$work/LocalResources"
mkdir -p "$res"
cp -r "$build/bundle/Resources/." "$res/"
cp "$work/res.pak" "$res/res.pak"
mkdir -p "$res/cache/img"
convert -size 7x5 xc:red "$res/cache/img/dot.png"
echo DATA >"$res/cache/data.txt"
cat >"$res/cache/page.html" <<HTML
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>cache page</title></head>
<body><p>cache page</p>
<script>
${report_script}
report("cache-page-href " + location.href);
fetch("http://cache/data.txt").then(function (r) { return r.text(); })
  .then(function (t) { report("cache-page-fetch " + t.trim()); },
        function () { report("cache-page-fetch-failed"); })
  .then(function () {
    return new Promise(function (resolve) {
      var x = new XMLHttpRequest();
      x.onload = function () { report("cache-page-xhr " + x.responseText.trim()); resolve(); };
      x.onerror = function () { report("cache-page-xhr-failed"); resolve(); };
      x.open("GET", "data.txt");
      x.send();
    });
  })
  .then(function () { return Promise.all(sent); })
  .then(function () { location.href = "${base}cache-reader"; });
</script>
</body></html>
HTML
# The password reaches Velmora the way a deployment gives it: a setting.
VELMORA_ARCHIVE_PASSWORD="$password" \
  VELMORA_START_URL="browser://local/" \
  VELMORA_APPLICATION_ID="org.velmora.e2e.local_pages.p$$" \
  VELMORA_RESOURCES="$res" \
  "$build/bundle/bin/Velmora" >"$work/velmora.out" 2>"$work/velmora.err" &
velmora_pid=$!

wait_event local-index-loaded
wait_event "media-206|bytes 0-4999/5000|5000|video/webm|5000"
wait_event cache-image-7x5
# A missing entry is passed on and its load fails like any unknown address.
deadline=$((SECONDS + 30))
until events | grep -qE '^missing-(failed|status-[45][0-9][0-9])$'; do
  [ $SECONDS -lt $deadline ] || fail "the missing entry was not refused (events: $(events | tr '\n' ' '))"
  sleep 0.2
done
wait_event "local-cache-fetch DATA"
wait_event "cache-page-href http://cache/page.html"
wait_event "cache-page-fetch DATA"
wait_event "cache-page-xhr DATA"
wait_event "bank-cache-fetch DATA"
wait_event "bank-cache-xhr DATA"
grep -q "resource\[[0-9a-f]*\] load is : browser://local/" "$work/velmora.out" ||
  fail "no trace line for the local page"
echo "PASS"
