  // The browser transport of the page shim: calls and messages travel over one WebSocket to the
  // program. A fragment, put by page_shim.cpp in front of common.js inside one function.
  //
  // A socket can drop (the program restarted its listener, the machine slept, a proxy in between
  // gave up): the shim opens it again with the same address and token, after a pause that doubles
  // from half a second up to ten seconds and starts short again once a connection has lasted. The
  // new connection registers again every event listener the page had, so a page that only listens
  // (the dashboard) goes on by itself. Calls sent before the drop have lost their answer and fail;
  // calls made while there is no connection wait for the next one, for a bounded time.
  const transport = "websocket";
  const params = new URLSearchParams(location.search);
  const label = params.get("label") || "main";
  const token = params.get("token") || "";
  const address = (location.protocol === "https:" ? "wss://" : "ws://") + location.host +
    "/__vessa__/socket?label=" + encodeURIComponent(label) + "&token=" + encodeURIComponent(token);
  const NOT_CONNECTED = "Vessa is not connected";
  const FIRST_PAUSE_MS = 500;
  const LONGEST_PAUSE_MS = 10000;
  // A connection that lived this long was a working one: the next drop retries quickly again.
  const LASTED_MS = 10000;
  // How long a call made without a connection waits for one before it fails.
  const CALL_WAIT_MS = 15000;

  const pending = new Map();  // call id -> resolve, for calls sent on the open socket
  const waiting = new Map();  // call id -> { text, resolve, timer }, for calls not sent yet
  let nextCall = 1;
  let socket = null;
  let open = false;
  let connections = 0;
  let openedAt = 0;
  let pause = FIRST_PAUSE_MS;

  function connect() {
    const current = new WebSocket(address);
    socket = current;
    current.onopen = () => {
      if (socket !== current) return;
      open = true;
      openedAt = Date.now();
      connections += 1;
      // Listeners first: a call waiting to be sent may start what they report.
      if (connections > 1) relisten();
      for (const [id, call] of Array.from(waiting)) {
        waiting.delete(id);
        clearTimeout(call.timer);
        pending.set(id, call.resolve);
        current.send(call.text);
      }
    };
    current.onclose = () => {
      if (socket !== current) return;
      const lasted = open && Date.now() - openedAt >= LASTED_MS;
      open = false;
      socket = null;
      // The answers of the calls in flight went with the socket.
      const lost = Array.from(pending.values());
      pending.clear();
      for (const resolve of lost) resolve(null);
      endChannels(NOT_CONNECTED);
      if (lasted) pause = FIRST_PAUSE_MS;
      setTimeout(connect, pause);
      pause = Math.min(pause * 2, LONGEST_PAUSE_MS);
    };
    current.onmessage = (event) => {
      if (socket !== current) return;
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
  }

  function post(request) {
    request.id = nextCall++;
    const id = request.id;
    const text = JSON.stringify(request);
    return new Promise((resolve) => {
      if (open) {
        pending.set(id, resolve);
        socket.send(text);
        return;
      }
      const timer = setTimeout(() => {
        if (waiting.delete(id)) resolve(null);
      }, CALL_WAIT_MS);
      waiting.set(id, { text, resolve, timer });
    });
  }

  connect();
