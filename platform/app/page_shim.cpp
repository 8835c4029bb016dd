#include "platform/app/page_shim.hpp"

#include "core/json/json.hpp"

namespace vessa::platform {

namespace {

// Shared by both transports. `post(request)` returns a promise of the reply envelope
// {ok, value | error}; native messages arrive through `receive(message)`.
constexpr std::string_view kCommon = R"JS(
  const listeners = new Map();
  const channels = new Map();
  let nextHandler = 1;
  let nextChannel = 1;
  const CHANNEL_PREFIX = "__CHANNEL__:";

  function channelIds(args) {
    const ids = [];
    if (args !== null && typeof args === "object" && !Array.isArray(args)) {
      for (const key of Object.keys(args)) {
        const value = args[key];
        if (typeof value === "string" && value.startsWith(CHANNEL_PREFIX)) {
          const id = Number(value.slice(CHANNEL_PREFIX.length));
          if (channels.has(id)) ids.push(id);
        }
      }
    }
    return ids;
  }

  function invoke(cmd, args) {
    const body = args === undefined ? {} : args;
    const request = { cmd: String(cmd), args: body, channels: channelIds(body) };
    return post(request).then((envelope) => {
      if (envelope && envelope.ok) return envelope.value;
      throw envelope ? envelope.error : "Vessa is not connected";
    });
  }

  function report(error) {
    try { console.error(error); } catch (ignored) {}
  }

  function receive(message) {
    if (!message || typeof message !== "object") return;
    if (message.kind === "event") {
      for (const entry of Array.from(listeners.values())) {
        if (entry.event === message.event) {
          try { entry.handler(message.payload, message.event); } catch (e) { report(e); }
        }
      }
    } else if (message.kind === "channel") {
      const channel = channels.get(message.channel);
      if (!channel) return;
      channel.pending.set(message.index, message.message);
      while (channel.pending.has(channel.next)) {
        const next = channel.pending.get(channel.next);
        channel.pending.delete(channel.next);
        channel.next += 1;
        try { channel.handler(next); } catch (e) { report(e); }
      }
    } else if (message.kind === "open") {
      window.open(message.url, "_blank", "noopener,noreferrer");
    }
  }

  function listen(event, handler) {
    const id = nextHandler++;
    const name = String(event);
    listeners.set(id, { event: name, handler });
    const release = () => {
      if (!listeners.delete(id)) return;
      invoke("plugin:event|unlisten", { event: name, eventId: id }).catch(() => {});
    };
    return invoke("plugin:event|listen", { event: name, handler: id }).then(
      () => release,
      (error) => { listeners.delete(id); throw error; });
  }

  function channel(handler) {
    const id = nextChannel++;
    channels.set(id, { handler, next: 0, pending: new Map() });
    return CHANNEL_PREFIX + id;
  }

  function closeChannel(ref) {
    if (typeof ref === "string" && ref.startsWith(CHANNEL_PREFIX)) {
      channels.delete(Number(ref.slice(CHANNEL_PREFIX.length)));
    }
  }

  const bridge = Object.freeze({ label, transport, invoke, listen, channel, closeChannel });
  Object.defineProperty(window, "__VESSA__", { value: bridge, writable: false, configurable: false });

  window.alert = (message) => {
    invoke("plugin:dialog|message", { message: String(message) }).catch(report);
  };

  const OPENABLE = /^(https?:|mailto:|tel:)/i;
  document.addEventListener("click", (event) => {
    const target = event.target;
    const link = target && target.closest ? target.closest("a[href]") : null;
    if (!link) return;
    const href = link.href;
    const external = link.target === "_blank" || event.ctrlKey || event.shiftKey;
    if (external && OPENABLE.test(href) && event.button === 0) {
      event.preventDefault();
      invoke("plugin:opener|open_url", { url: href }).catch(report);
    }
  }, true);

  document.addEventListener("mousedown", (event) => {
    const target = event.target;
    if (event.button !== 0 || !target || !target.closest) return;
    if (!target.closest("[data-vessa-drag-region]")) return;
    if (target.closest("button, input, select, textarea, a")) return;
    event.preventDefault();
    const command = event.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging";
    invoke(command).catch(report);
  });
)JS";

constexpr std::string_view kWebKit = R"JS(
  const transport = "webkit";
  const handler = window.webkit.messageHandlers.vessa;
  function post(request) {
    return handler.postMessage(JSON.stringify(request)).then((text) => JSON.parse(text));
  }
  window.__VESSA_RECEIVE__ = (message) => receive(message);
)JS";

constexpr std::string_view kWebSocket = R"JS(
  const transport = "websocket";
  const params = new URLSearchParams(location.search);
  const label = params.get("label") || "main";
  const token = params.get("token") || "";
  const pending = new Map();
  const queue = [];
  let nextCall = 1;
  let open = false;
  let closed = false;
  const address = (location.protocol === "https:" ? "wss://" : "ws://") + location.host +
    "/__vessa__/socket?label=" + encodeURIComponent(label) + "&token=" + encodeURIComponent(token);
  const socket = new WebSocket(address);
  socket.onopen = () => {
    open = true;
    for (const text of queue.splice(0)) socket.send(text);
  };
  socket.onclose = () => {
    closed = true;
    open = false;
    for (const resolve of pending.values()) resolve(null);
    pending.clear();
  };
  socket.onmessage = (event) => {
    let message;
    try { message = JSON.parse(event.data); } catch (e) { return; }
    if (message && message.kind === "reply") {
      const resolve = pending.get(message.id);
      if (resolve) {
        pending.delete(message.id);
        resolve(message);
      }
    } else {
      receive(message);
    }
  };
  function post(request) {
    if (closed) return Promise.resolve(null);
    request.id = nextCall++;
    const text = JSON.stringify(request);
    return new Promise((resolve) => {
      pending.set(request.id, resolve);
      if (open) socket.send(text); else queue.push(text);
    });
  }
)JS";

} // namespace

std::string page_shim_script(PageTransport transport, std::string_view label)
{
    std::string script = "(function () {\n  \"use strict\";\n  if (window.__VESSA__) return;\n";
    if (transport == PageTransport::webkit) {
        script += "  const label = " + json::compact(json::Json(std::string(label))) + ";\n";
        script += kWebKit;
    } else {
        script += kWebSocket;
    }
    script += kCommon;
    script += "})();\n";
    return script;
}

} // namespace vessa::platform
