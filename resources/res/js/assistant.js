// The assistant page: the security check, the question tab, and every answer the client
// sends back as a call of one of the functions below.
var STATUS_TEXT = { '0': '正常', '1': '未安装', '2': '需修复' };
var KEY_NAMES = { '0': '飞天 USB Key', '1': '握奇 USB Key', '2': '华大智宝 USB Key' };
var KEY_FAMILIES = ['0', '1', '2'];
var components = [];        // [{id, name}] from the bank's configuration
var results = {};           // component id -> status, or SKIPPED
var asked = [];             // the ids of the check_sys requests not yet answered, in order
var autoFix = false;
// A key driver that was not examined: a USB key of another family is attached, and the
// client checked that family's driver instead.
var SKIPPED = 'skip';

function isKeyFamily(id) { return KEY_FAMILIES.indexOf(String(id)) >= 0; }

function showTab(n) {
  $('.nav li').eq(n).addClass('navhover').siblings().removeClass('navhover');
  $('.con_one').eq(n).show().siblings().hide();
}

function setState(id, text, kind) {
  $('#state-' + id).text(text).attr('class', 'state ' + kind);
}

function itemRow(id, name) {
  var row = $('<li class="item"></li>').attr('data-kind', 'component');
  $('<span class="icon">件</span>').appendTo(row);
  $('<span class="name"></span>').text(name).appendTo(row);
  $('<span class="state wait"></span>').attr('id', 'state-c-' + id).text('等待检测').appendTo(row);
  return row;
}

function refreshSummary() {
  var done = 0, skipped = 0, good = 0, bad = 0;
  for (var i = 0; i < components.length; i++) {
    var s = results[components[i].id];
    if (s === undefined) continue;
    done++;
    if (s === SKIPPED) skipped++;
    else if (s === '0') good++;
    else bad++;
  }
  if (!components.length) return;
  var examined = components.length - skipped;
  $('#score').text(done && examined ? Math.round(100 * good / examined) : '--');
  $('#ring').toggleClass('warn', bad > 0).toggleClass('ok', bad === 0 && done === components.length);
  if (done < components.length) {
    $('#summary-title').text('正在检测…');
    $('#summary-detail').text('已完成 ' + done + ' / ' + components.length + ' 项');
  } else if (bad) {
    $('#summary-title').text('发现 ' + bad + ' 项问题');
    $('#summary-detail').text('建议点击“一键修复”安装或修复所需组件');
  } else {
    $('#summary-title').text('您的网银环境安全');
    $('#summary-detail').text('全部 ' + examined + ' 项检测通过');
  }
  $('#fix-all').prop('disabled', bad === 0);
}

// One component check. The client answers every request with set_sys, in the order asked;
// for a key driver it examines the attached key's family instead of the one asked for.
function checkComponent(id) {
  asked.push(String(id));
  Native.send('check_sys', { params: String(id) });
}

function startCheck() {
  results = {};
  for (var i = 0; i < components.length; i++) {
    setState('c-' + components[i].id, '检测中…', 'busy');
    checkComponent(components[i].id);
  }
  setState('key', '检测中…', 'busy');
  Native.send('check_keyandsys');
  refreshSummary();
}

function fixAll() {
  $('#progress').prop('hidden', false);
  set_progress(0);
  for (var i = 0; i < components.length; i++) {
    var s = results[components[i].id];
    if (s !== '0' && s !== SKIPPED)
      Native.send('fix_sys', { params: String(components[i].id), type: '0' });
  }
}

// Reports go to the bank's server as they are.
function sendserver(text, address) {
  var request = new XMLHttpRequest();
  request.open('POST', address, true);
  request.setRequestHeader('Content-Type', 'application/json; charset=utf-8');
  request.send(text);
}

// ---- Answers from the client ----
function check_macos(version) { setState('system', version ? version : '未知版本', version ? 'ok' : 'wait'); }
function check_useragent(version) { setState('engine', version ? 'WebKit ' + version : '未知版本', version ? 'ok' : 'wait'); }
function setAutoCheckFix() { autoFix = true; }
function check_xml(known) {
  if (!known) $('#summary-detail').text('尚未取得银行安全配置，正在联网获取…');
}
function GetDbInfo(settings) { window.assistantSettings = settings; }
function GetDbInfo1(settings) { window.assistantSettings = settings; }
function set_key(type) {
  setState('key', KEY_NAMES[type] || '已插入 USB Key', 'ok');
}
function set_keyandsys(status) {
  if (status === '-1') setState('key', '未插入', 'wait');
  else setState('key', STATUS_TEXT[status] || status, status === '0' ? 'ok' : 'bad');
}
function change_pin_end(result) {
  $('#footnote').text(result === '0' ? 'USB Key 设置已修改。' : 'USB Key 设置修改失败，请重试。');
}
function set_keyinfo(which, value) { $('#footnote').text('USB Key 信息（' + which + '）：' + value); }
function showResult(type, status) {
  results[type] = status;
  if (status === SKIPPED) setState('c-' + type, '无需检测', 'wait');
  else setState('c-' + type, STATUS_TEXT[status] || status, status === '0' ? 'ok' : 'bad');
}
// The answer to the oldest request still open. A key driver asked for and answered with
// another family's: the attached key is of that family, so the one asked for is not needed.
function set_sys(type, status) {
  type = String(type);
  var request = type;
  while (asked.length) {
    var head = asked.shift();
    if (head === type || (isKeyFamily(head) && isKeyFamily(type))) { request = head; break; }
    // A request that never got its answer (the configuration went away meanwhile).
  }
  showResult(type, status);
  if (request !== type) showResult(request, SKIPPED);
  refreshSummary();
}
function set_Software_Page(type, status) { showResult(String(type), status); refreshSummary(); }
function check_net(state) {
  if (state === '1') {
    setState('net', '连接正常', 'ok');
    if (!components.length) {
      $('#summary-title').text('已连接银行服务器');
      $('#summary-detail').text('银行暂未下发需要检测的安全组件');
    } else if (autoFix) {
      startCheck();
    }
  } else {
    setState('net', '无法连接', 'bad');
    $('#summary-title').text('无法连接银行服务器');
    $('#summary-detail').text('请检查网络后点击“立即检测”重试');
  }
}
function AddCheckitem(list) {
  var items;
  try { items = JSON.parse(list); } catch (e) { return; }
  components = [];
  $('#items li[data-kind=component]').remove();
  for (var i = 0; i < items.length; i++) {
    var id = String(items[i].id), name = items[i].name || id;
    components.push({ id: id, name: name });
    $('#items').append(itemRow(id, name));
  }
  $('#summary-title').text('已就绪');
  $('#summary-detail').text('共 ' + components.length + ' 项安全组件待检测');
}
function set_progress(percent) {
  $('#progress').prop('hidden', false);
  $('#progress-bar').css('width', Math.max(0, Math.min(100, percent)) + '%');
}
function fix_all_callback(params, type) { checkComponent(params); }
function fix_single_callback(params, type) { checkComponent(params); }
function Software_Page() { startCheck(); }
// An install or uninstall the system's installer did not complete; the check that follows
// still shows what is installed.
function install_failed(name) {
  $('#footnote').text('安装失败：' + name + '（详情见系统日志），请稍后重试。');
}
function get_usb() { Native.send('check_keyandsys'); }

$(function () {
  Native.send('getdb', { params: '1' });
  Native.send('getmacos');
  Native.send('GetUserAgent');
  Native.send('GetXml');
  Native.send('deviceinfo', { params: '' });
});
