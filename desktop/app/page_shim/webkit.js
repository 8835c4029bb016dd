  const transport = "webkit";
  const handler = window.webkit.messageHandlers.vessa;
  function post(request) {
    return handler.postMessage(JSON.stringify(request)).then((text) => JSON.parse(text));
  }
  window.__VESSA_RECEIVE__ = (message) => receive(message);
