// Injected at document start into every app window: defines window.__bx for this window.
// Calls go to the "bx" script message handler as one text, "<length of name>:<name><JSON args>"
// (a text crosses to the shell much faster than an object), and it answers with JSON text or
// rejects with a failure text.
(function () {
  'use strict';
  var label = __BX_LABEL__;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.bx;
  if (!handler || window.__bx) return;
  var post = handler.postMessage.bind(handler);
  var readySent = false;
  function failure(e) {
    var text = e && typeof e === 'object' && 'message' in e ? e.message : String(e);
    return new Error(text);
  }
  function invoke(cmd, args) {
    var text;
    try {
      text = JSON.stringify(args === undefined || args === null ? {} : args);
    } catch (e) {
      return Promise.reject(failure(e));
    }
    var name = String(cmd);
    return post(name.length + ':' + name + text).then(
      function (reply) {
        return reply === undefined || reply === null ? null : JSON.parse(reply);
      },
      function (e) {
        throw failure(e);
      },
    );
  }
  // Events sent before the page can take them are held by the shell until it hears this.
  function ready() {
    if (readySent) return;
    readySent = true;
    post('7:__ready{}');
  }
  Object.defineProperty(window, '__bx', {
    value: Object.freeze({ label: label, invoke: invoke, ready: ready }),
    writable: false,
    configurable: false,
  });
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', ready, { once: true });
  } else {
    ready();
  }
})();
