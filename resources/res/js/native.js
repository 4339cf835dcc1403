// The assistant pages' way to the client: every request is a script message.
var Native = {
  // A command for the client, with its body keys.
  send: function (methodName, keys) {
    var body = { methodName: methodName };
    for (var k in keys || {}) body[k] = keys[k];
    Native.post('JKEventHandler', body);
  },
  post: function (handler, body) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers[handler]) handlers[handler].postMessage(body);
  }
};
