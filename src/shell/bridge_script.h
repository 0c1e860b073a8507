// The page side of the bridge, installed into every page at document start.
//
// window.__quorShell.invoke(cmd, args) posts one message to the native
// handler and answers with its value (it arrives as JSON text), or rejects
// with the error text as a plain string. A long array answer may come partly
// ahead of the reply: part(call, index, json) takes each part, and the reply
// then tells how many to wait for before they are joined to its own elements.
// deliver(event, payload) is what the native side calls for an event; it
// hands the payload to the listeners added with addListener.
#pragma once

namespace quor::shell {

constexpr const char* BRIDGE_HANDLER_NAME = "quor";

constexpr const char* BRIDGE_SCRIPT = R"JS(
(() => {
  if (window.__quorShell) return;
  const post = window.webkit.messageHandlers.quor;
  const listeners = new Map();
  const streams = new Map();  // call number -> { parts, count, wake }
  let nextId = 1;
  let nextCall = 1;
  const parse = (json) => {
    try { return JSON.parse(json); } catch { throw "the command's answer is not JSON"; }
  };
  const joined = (stream, answer) => new Promise((resolve) => {
    stream.wake = () => { if (stream.count >= answer.parts) resolve(); };
    stream.wake();
  }).then(() => [].concat(...stream.parts.map((p) => p()), parse(answer.last)));
  window.__quorShell = Object.freeze({
    invoke(cmd, args) {
      const call = nextCall++;
      let message;
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        const bytes = args instanceof ArrayBuffer ? new Uint8Array(args)
          : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
        message = { cmd: String(cmd), call, bytes: true, args: Array.from(bytes) };
      } else {
        message = { cmd: String(cmd), call, bytes: false, args: args === undefined ? {} : args };
      }
      const stream = { parts: [], count: 0, wake: null };
      streams.set(call, stream);
      return post.postMessage(message).then((answer) => {
        if (typeof answer === 'string') return parse(answer);
        return joined(stream, answer);
      }, (e) => {
        throw (e && typeof e.message === 'string') ? e.message : String(e);
      }).finally(() => streams.delete(call));
    },
    part(call, index, json) {
      const stream = streams.get(call);
      if (!stream || stream.parts[index]) return;
      // Parsed now, while the command goes on; a fault shows when joined.
      let value;
      let fault = null;
      try { value = JSON.parse(json); } catch { fault = "the command's answer is not JSON"; }
      stream.parts[index] = () => { if (fault) throw fault; return value; };
      stream.count++;
      if (stream.wake) stream.wake();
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
