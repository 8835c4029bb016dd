  // What both transports share: the page's listeners and channels and the `window.__VESSA__`
  // object. A fragment, put by page_shim.cpp behind the transport's own part inside one function;
  // the transport defines `label`, `transport` and `post(request)`, a promise of the reply
  // envelope {ok, value | error} (or null without an answer), and hands native messages to
  // `receive(message)`; page_shim.cpp defines `build`, what the page learns about the program.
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
          const channel = channels.get(id);
          if (channel) {
            channel.handedOver = true;
            ids.push(id);
          }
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
    const entry = { event: name, handler, registered: false };
    listeners.set(id, entry);
    const release = () => {
      if (!listeners.delete(id)) return;
      invoke("plugin:event|unlisten", { event: name, eventId: id }).catch(() => {});
    };
    return invoke("plugin:event|listen", { event: name, handler: id }).then(
      () => { entry.registered = true; return release; },
      (error) => { listeners.delete(id); throw error; });
  }

  // A new connection knows none of the page's listeners: registers again, under the same
  // numbers, every one that was registered before. Listeners still waiting for their first
  // registration send it themselves.
  function relisten() {
    for (const [id, entry] of Array.from(listeners)) {
      if (!entry.registered) continue;
      invoke("plugin:event|listen", { event: entry.event, handler: id }).catch(report);
    }
  }

  // The native side ends a connection's streams with it: every channel handed over with a call
  // gets a last message saying why, and is dropped.
  function endChannels(reason) {
    for (const [id, channel] of Array.from(channels)) {
      if (!channel.handedOver) continue;
      channels.delete(id);
      try { channel.handler({ event: "error", code: reason }); } catch (e) { report(e); }
    }
  }

  function channel(handler) {
    const id = nextChannel++;
    channels.set(id, { handler, next: 0, pending: new Map(), handedOver: false });
    return CHANNEL_PREFIX + id;
  }

  function closeChannel(ref) {
    if (typeof ref === "string" && ref.startsWith(CHANNEL_PREFIX)) {
      channels.delete(Number(ref.slice(CHANNEL_PREFIX.length)));
    }
  }

  const bridge = Object.freeze({ label, transport, build, invoke, listen, channel, closeChannel });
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
