// The page side of the bridge, installed into every page at document start.
//
// window.__quorShell.invoke(cmd, args) posts one message to the native
// handler and answers with its value, or rejects with the error text as a
// plain string. Every reply arrives as the text of a rejection, never as a
// JavaScriptCore value: ANSWER_MARK, the number of parts, ";" and the JSON
// answer, or ERROR_MARK and the error text. A long array answer may come
// partly ahead of the reply: part(call, index, json) takes each part, and the
// reply's number tells how many to wait for before they are joined to its own
// elements.
// deliver(event, payload) is what the native side calls for an event; it
// hands the payload to the listeners added with addListener.
#pragma once

namespace quor::shell {

constexpr const char* BRIDGE_HANDLER_NAME = "quor";
// The first character of a reply's text; the script below uses the same.
constexpr const char* ANSWER_MARK = "\x01";
constexpr const char* ERROR_MARK = "\x02";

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
  const joined = (stream, parts, last) => new Promise((resolve) => {
    stream.wake = () => { if (stream.count >= parts) resolve(); };
    stream.wake();
  }).then(() => [].concat(...stream.parts.map((p) => p()), parse(last)));
  const settle = (stream, e) => {
    const text = (e && typeof e.message === 'string') ? e.message : String(e);
    if (text[0] === '\u0001') {
      const at = text.indexOf(';');
      const parts = Number(text.slice(1, at));
      const json = text.slice(at + 1);
      return parts > 0 ? joined(stream, parts, json) : parse(json);
    }
    throw text[0] === '\u0002' ? text.slice(1) : text;
  };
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
      return post.postMessage(message).then(() => {
        throw "the shell's reply has no text";
      }, (e) => settle(stream, e)).finally(() => streams.delete(call));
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
