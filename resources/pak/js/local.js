// Helpers shared by the client's own pages: the native bridge when the client offers it.
(function () {
  "use strict";

  function hasBridge() {
    return typeof window.callc === "function" && typeof window.asyncallc === "function";
  }

  // Sends a command to the client; a no-op in an ordinary browser.
  window.velmoraCommand = function (command) {
    if (hasBridge()) {
      window.callc(command, "");
    }
  };

  // Asks the client for its settings and shows them in the element with the given id.
  window.velmoraShowSettings = function (targetId) {
    var target = document.getElementById(targetId);
    if (!target) {
      return;
    }
    if (!hasBridge()) {
      target.textContent = "（当前环境不支持客户端功能）";
      return;
    }
    target.textContent = "读取中…";
    window.asyncallc("getdb", "1", function (text) {
      try {
        target.textContent = JSON.stringify(JSON.parse(text), null, 2);
      } catch (e) {
        target.textContent = String(text);
      }
    });
  };

  document.addEventListener("DOMContentLoaded", function () {
    var stamp = document.getElementById("year");
    if (stamp) {
      stamp.textContent = String(new Date().getFullYear());
    }
  });
})();
