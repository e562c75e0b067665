// The link to the server as the person sees it: while the core says the connection is closed
// (`connection_closed`, asked every kConnectionCheckMs and when the window comes to the front), a banner
// says so in words with a way to connect again (`reconnect`), whose failure is shown in its words.
import { el, button } from "./dom.js";
import { call } from "./calls.js";

/// How often the window asks whether the link to the server is up.
export const kConnectionCheckMs = 10000;

/// The banner; `start()` begins watching, `stop()` ends it.
export function connectionBanner() {
  const words = el("span", { text: "Not connected to the server: new messages cannot arrive and nothing can be sent." });
  const failure = el("span", { class: "failure" });
  const again = button("Reconnect", () => reconnect());
  const node = el("div", { class: "banner connection", hidden: true, attrs: { role: "alert", "aria-label": "Connection" } },
                  words, " ", again, " ", failure);
  let timer = null;
  let busy = false;

  async function check() {
    if (busy) return;
    try {
      const closed = await call("connection_closed", {}, "checking the connection");
      if (closed === node.hidden) console.info(`velnor page: the link to the server is ${closed ? "closed" : "up"}`);
      node.hidden = !closed;
      if (!closed) failure.textContent = "";
    } catch (error) {
      // No core to ask (no server set, a profile being switched): nothing to say about a link.
      node.hidden = true;
      console.error(`connection_closed: ${error}`);
    }
  }
  async function reconnect() {
    busy = true;
    again.disabled = true;
    failure.textContent = "Connecting…";
    try {
      await call("reconnect", {}, "connecting to the server");
      failure.textContent = "";
    } catch (error) {
      failure.textContent = `Could not connect: ${error}`;
    } finally {
      busy = false;
      again.disabled = false;
    }
    await check();
  }
  const onFocus = () => check();
  return {
    node,
    start() {
      clearInterval(timer);
      timer = setInterval(check, kConnectionCheckMs);
      window.addEventListener("focus", onFocus);
      check();
    },
    stop() {
      clearInterval(timer);
      window.removeEventListener("focus", onFocus);
      node.hidden = true;
    },
  };
}
