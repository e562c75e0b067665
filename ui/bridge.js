// The native bridge of the bundle's pages: velnor.invoke(command, args) answers with the command's value
// or fails with its error text; velnor.listen(handler) hands every event to handler(name, payload).
"use strict";
(() => {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velnor;
  const listeners = [];
  const bridge = {
    async invoke(command, args = {}) {
      if (!channel) throw "the native bridge is not available";
      let answer;
      try {
        answer = await channel.postMessage({ command: String(command), args: JSON.stringify(args) });
      } catch (e) {
        throw typeof e === "string" ? e : String(e && e.message !== undefined ? e.message : e);
      }
      return JSON.parse(answer);
    },
    listen(handler) {
      listeners.push(handler);
    },
    // Called by the native side with the event's name and the JSON text of its payload.
    deliver(name, payload) {
      const value = JSON.parse(payload);
      for (const handler of listeners) {
        try {
          handler(name, value);
        } catch (e) {
          console.error(e);
        }
      }
    },
  };
  Object.defineProperty(window, "velnor", { value: Object.freeze(bridge) });
})();
