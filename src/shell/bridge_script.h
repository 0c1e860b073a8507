// The page side of the bridge, installed into every page at document start.
//
// window.__quorShell.invoke(cmd, args) posts one message to the native
// handler and answers with its value (it arrives as JSON text), or rejects
// with the error text as a plain string. deliver(event, payload) is what the
// native side calls for an event; it hands the payload to the listeners added
// with addListener.
#pragma once

namespace quor::shell {

constexpr const char* BRIDGE_HANDLER_NAME = "quor";

constexpr const char* BRIDGE_SCRIPT = R"JS(
(() => {
  if (window.__quorShell) return;
  const post = window.webkit.messageHandlers.quor;
  const listeners = new Map();
  let nextId = 1;
  window.__quorShell = Object.freeze({
    invoke(cmd, args) {
      let message;
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        const bytes = args instanceof ArrayBuffer ? new Uint8Array(args)
          : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
        message = { cmd: String(cmd), bytes: true, args: Array.from(bytes) };
      } else {
        message = { cmd: String(cmd), bytes: false, args: args === undefined ? {} : args };
      }
      return post.postMessage(message).then((json) => {
        try { return JSON.parse(json); } catch { throw "the command's answer is not JSON"; }
      }, (e) => {
        throw (e && typeof e.message === 'string') ? e.message : String(e);
      });
    },
    addListener(event, fn) {
      const id = nextId++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, fn);
      return id;
    },
    removeListener(event, id) {
      const m = listeners.get(event);
      if (m) { m.delete(id); if (m.size === 0) listeners.delete(event); }
    },
    deliver(event, payload) {
      const m = listeners.get(event);
      if (!m) return;
      for (const [id, fn] of [...m]) {
        try { fn({ event, id, payload }); } catch (e) { console.error(e); }
      }
    },
  });
})();
)JS";

}  // namespace quor::shell
