// The settings page: the client sends the stored values through initCallBack and stores
// what "保存" posts.
function post(handler, body) {
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (handlers && handlers[handler]) handlers[handler].postMessage(body);
}

function selectValue(id, value) {
  var select = $('#' + id);
  if (!select.find('option[value="' + value + '"]').length)
    $('<option></option>').val(value).text(id === 'scaleindex' ? value + '%' : value).appendTo(select);
  select.val(String(value));
}

// update, cycle, autostart, close, scaleindex as the settings store holds them.
function initCallBack(update, cycle, autostart, close, scaleindex) {
  $('#autoupdata').prop('checked', update !== 0);
  selectValue('updataTime', cycle);
  $('#autostart').prop('checked', autostart !== 0);
  selectValue('zuixiaohua', close === 1 ? 1 : 0);
  selectValue('scaleindex', scaleindex >= 50 && scaleindex <= 200 ? scaleindex : 100);
  document.body.classList.add('ready');
}

function saveSettings() {
  post('JKEventHandler', {
    type: 'saveSet',
    autoupdata: $('#autoupdata').prop('checked'),
    updataTime: Number($('#updataTime').val()),
    autostart: $('#autostart').prop('checked'),
    zuixiaohua: Number($('#zuixiaohua').val()),
    scaleindex: Number($('#scaleindex').val())
  });
}

// A save without values stores nothing and closes the window.
function cancelSettings() {
  post('JKEventHandler', { type: 'saveSet' });
}

$(function () {
  post('JKEventHandler2', {});
});
