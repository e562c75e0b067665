// One program of the run, started for WebDriver: its own home (data, configuration, cache and runtime
// folders, so its own profile and single-instance socket), its own database key, and a WebKitWebDriver of
// its own that starts it with --automation and drives its main window. The program's standard error (the
// driver's, which it inherits) goes to <out>/logs/<name>.log.
import { spawn } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { Capabilities, Key, WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

import { checkAccessibility } from "./accessibility.mjs";
import { findByRoleInPage, nameMatcher } from "./roles.mjs";

export { Key };

/// How long a step may wait for the window to show what it expects. Far beyond what a passing run needs:
/// the programs are sanitizer builds, and CI's machine may have two cores.
export const kPatienceMs = 30000;

/// How long one WebDriver command may go unanswered before the step fails, naming the command. A script
/// is held to kPatienceMs by the driver itself and answers soon after; a driver or program that stopped
/// answering would otherwise hold the run until ctest's limit, with nothing said of what it waited for.
export const kCommandMs = 3 * kPatienceMs;

/// How long a screenshot may take before the run goes on without it.
const kScreenshotMs = 8000;

/// The sizes every screen is pictured at: the main window's own (the size it opens at) and a larger one.
/// The steps run at the first; the window goes back to it after each picture at the other.
export const kPictureSizes = [{ width: 900, height: 600 }, { width: 1280, height: 900 }];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/// Polls `probe` (an async function) until it answers something truthy, which it resolves with; fails
/// with `what` and the last error after `ms`.
export async function eventually(probe, what, ms = kPatienceMs) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`${what} (waited ${ms} ms)${last ? `: ${last.name} ${last.message}` : ""}`);
    await sleep(50);
  }
}

/// `promise`, or a failure saying `what` when it has not settled within `ms`.
export function within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} (waited ${ms} ms)`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

/// The child's exit code once it has ended and its output is read ("close"), or a failure saying `what`
/// (after a SIGKILL) when it has not within `ms`.
export function exited(child, ms, what) {
  const code = new Promise((resolve, reject) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve(child.exitCode);
    child.once("error", reject);
    child.once("close", resolve);
  });
  return within(code, ms, what).catch((e) => {
    child.kill("SIGKILL");
    throw e;
  });
}

/// The WebDriver client's executor, each command held to kCommandMs: a command the driver leaves
/// unanswered fails its step with the command's name instead of waiting for ever.
class BoundedExecutor extends Executor {
  constructor(client, name) {
    super(client);
    this.name = name;
  }

  execute(command) {
    return within(super.execute(command), kCommandMs, `${this.name}: WebDriver did not answer ${command.getName()}`);
  }
}

function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return !/^\d+ \(.*\) [ZX] /.test(stat);
  } catch {
    return false;
  }
}

export class Program {
  /// `name` names its folder, log and screenshots; `extraEnv` adds to the desktop's variables. With
  /// `keyring` the program is given no database key: it keeps one in the desktop's key store
  /// (Desktop.keyring()), as on a person's machine, and a new profile shows its recovery phrase.
  constructor(desktop, name, extraEnv = {}, { keyring = false } = {}) {
    this.desktop = desktop;
    this.name = name;
    this.home = path.join(desktop.folder, name);
    this.keyring = keyring;
    this.key = keyring ? null : crypto.randomBytes(32).toString("hex");
    this.extraEnv = extraEnv;
    this.shots = 0;
    for (const dir of ["data", "config", "cache", "run"]) fs.mkdirSync(path.join(this.home, dir), { recursive: true });
    fs.chmodSync(path.join(this.home, "run"), 0o700);
    fs.mkdirSync(path.join(desktop.paths.out, "logs"), { recursive: true });
    fs.mkdirSync(path.join(desktop.paths.out, "screens"), { recursive: true });
    this.logPath = path.join(desktop.paths.out, "logs", `${name}.log`);
    fs.writeFileSync(this.logPath, "");
    this.stepsPath = path.join(desktop.paths.out, "logs", `${name}.steps.log`);
    fs.writeFileSync(this.stepsPath, "");
  }

  /// The program's data folder (where its profiles live).
  get dataFolder() {
    return path.join(this.home, "data", "chat.velnor.desktop");
  }

  environment() {
    return {
      ...this.desktop.environment,
      DISPLAY: this.display,
      HOME: this.home,
      XDG_DATA_HOME: path.join(this.home, "data"),
      XDG_CONFIG_HOME: path.join(this.home, "config"),
      XDG_CACHE_HOME: path.join(this.home, "cache"),
      XDG_RUNTIME_DIR: path.join(this.home, "run"),
      ...(this.key ? { VELNOR_DB_KEY: this.key } : {}),
      ...this.extraEnv,
    };
  }

  async start() {
    if (!this.display) this.display = await this.desktop.display();
    const port = await freePort();
    const log = fs.openSync(this.logPath, "a");
    this.driver = spawn("WebKitWebDriver", [`--port=${port}`], { env: this.environment(), stdio: ["ignore", log, log] });
    fs.closeSync(log);
    this.driver.on("error", () => {});
    this.desktop.strays.add(this.driver.pid);
    const url = `http://127.0.0.1:${port}`;
    await eventually(async () => (await fetch(`${url}/status`, { signal: AbortSignal.timeout(2000) })).ok,
                     "WebKitWebDriver did not answer", 20000);
    // A connection per command: WebKitWebDriver can leave a command unanswered that arrives on a kept-alive
    // connection (node's default agent keeps them), and the client would wait for it forever.
    const client = new HttpClient(url, new http.Agent({ keepAlive: false }));
    const capabilities = new Capabilities({
      // The name the program gives its automation sessions: the driver checks it.
      browserName: "Velnor",
      // The window is one page that never navigates: no command waits for a page load. (With the default
      // strategy a command could wait out the page-load limit for a navigation that never completes.)
      pageLoadStrategy: "none",
      "webkitgtk:browserOptions": { binary: this.desktop.paths.program, args: ["--automation"] },
    });
    // The new session starts the program: a program that never opens its automation session fails here.
    const session = WebDriver.createSession(new BoundedExecutor(client, this.name), capabilities);
    await session.getSession();
    this.session = session;
    // The program is the driver's child.
    this.pid = Number(fs.readFileSync(`/proc/${this.driver.pid}/task/${this.driver.pid}/children`, "utf8").trim().split(/\s+/)[0]);
    this.desktop.strays.add(this.pid);
    await this.session.manage().setTimeouts({ script: kPatienceMs });
    this.step(`session ${(await this.session.getSession()).getId()} at ${url}, program ${this.pid}`);
  }

  /// Ends the program as a person does (SIGTERM: it closes its profile and exits), then its driver. Fails
  /// when the program does not end, or its log holds a sanitizer's report or its database key.
  async stop() {
    if (!this.driver) return;
    if (this.pid && alive(this.pid)) {
      process.kill(this.pid, "SIGTERM");
      await eventually(async () => !alive(this.pid), `${this.name} did not end on SIGTERM`, 60000).catch((e) => {
        process.kill(this.pid, "SIGKILL");
        throw e;
      });
    }
    const ended = exited(this.driver, 20000, `${this.name}'s WebKitWebDriver did not end on SIGTERM`);
    if (this.driver.exitCode === null) this.driver.kill("SIGTERM");
    await ended;
    this.desktop.strays.delete(this.pid);
    this.desktop.strays.delete(this.driver.pid);
    this.driver = null;
    this.session = null;
    const log = fs.readFileSync(this.logPath, "utf8");
    for (const fault of ["ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "Failed to setup app"])
      if (log.includes(fault)) throw new Error(`${this.name}'s log holds "${fault}" (${this.logPath})`);
    if (this.key && log.includes(this.key)) throw new Error(`${this.name}'s database key reached its log`);
  }

  /// How many times the program has started since its log began (each start writes the updater's line).
  starts() {
    return (fs.readFileSync(this.logPath, "utf8").match(/^updater not configured/gm) || []).length;
  }

  /// Waits until the program has started itself again (it restarts in place after a profile change), then
  /// ends it and starts it afresh under a new driver: a restarted process has left its driver's session.
  async afterRestart(startsBefore) {
    await eventually(async () => this.starts() > startsBefore, `${this.name} did not restart`, 60000);
    await this.stop();
    await this.start();
  }

  /// Runs `action` (an async function), which makes the page load anew (a profile or server switch), and
  /// waits until the new page has replaced the old one.
  async reloadedBy(action) {
    await this.script(() => { window.velnorOldPage = true; });
    await action();
    await eventually(async () => !(await this.script(() => window.velnorOldPage === true)), `${this.name}: the page did not load anew`);
  }

  /// Opens `url` as the desktop does when a link of the program's scheme is clicked: the program started
  /// again with the link, which hands it to the running one and ends. Fails when that launch fails.
  async openLink(url) {
    this.step(`open the link ${url}`);
    const log = fs.openSync(this.logPath, "a");
    const launch = spawn(this.desktop.paths.program, [url], { env: this.environment(), stdio: ["ignore", log, log] });
    fs.closeSync(log);
    const code = await exited(launch, kCommandMs, `${this.name}: the launch with ${url} did not end`);
    if (code !== 0) throw new Error(`${this.name}: the launch with ${url} ended with ${code}`);
  }

  /// Notes a step in <out>/logs/<name>.steps.log, where a failed run's last steps are read.
  step(what) {
    fs.appendFileSync(this.stepsPath, `${new Date().toISOString().slice(11, 23)} ${what}\n`);
  }

  /// Runs `fn` (a self-contained function) in the page with `args`.
  async script(fn, ...args) {
    const n = (this.calls = (this.calls || 0) + 1);
    if (process.env.VELNOR_UI_TRACE) this.step(`script ${n} ${fn.name || "anon"}`);
    try {
      return await this.session.executeScript(fn, ...args);
    } finally {
      if (process.env.VELNOR_UI_TRACE) this.step(`script ${n} done`);
    }
  }

  /// Every element of `role` whose accessible name fits `name` (see roles.mjs), now.
  findAll(role, name, within) {
    return this.script(findByRoleInPage, role, nameMatcher(name), within ?? null);
  }

  /// The first element of `role` named `name`, waited for. When none comes, the failure names what the
  /// page's alerts say.
  async find(role, name, { within, ms } = {}) {
    this.step(`find ${role} ${JSON.stringify(name)}`);
    try {
      return await eventually(
        async () => (await this.findAll(role, name, within))[0],
        `${this.name}: no ${role} named ${JSON.stringify(name)}${within ? " in its container" : ""}`,
        ms,
      );
    } catch (e) {
      // Only the alerts a person sees: a hidden region (the connection banner while the link is up) keeps
      // its words.
      const alerts = await this.script(() => [...document.querySelectorAll('[role="alert"]')]
        .filter((a) => a.getClientRects().length > 0)
        .map((a) => a.textContent.trim()).filter(Boolean)).catch(() => []);
      if (alerts.length) e.message += `; the alerts say ${JSON.stringify(alerts)}`;
      const pending = await this.script(() => document.getElementById("pending")?.textContent.trim() || "")
        .catch(() => "");
      if (pending) e.message += `; the page says "${pending}"`;
      throw e;
    }
  }

  /// Waits until no element of `role` named `name` is shown.
  async gone(role, name, { within, ms } = {}) {
    await eventually(
      async () => (await this.findAll(role, name, within)).length === 0,
      `${this.name}: the ${role} named ${JSON.stringify(name)} is still shown`,
      ms,
    );
  }

  async click(role, name, options) {
    // Found again when the page drew it anew between the finding and the click.
    return eventually(async () => {
      const el = await this.find(role, name, options);
      this.step(`click ${role} ${JSON.stringify(name)}`);
      try {
        await this.scrollTo(el);
        await el.click();
      } catch (e) {
        if (e.name === "StaleElementReferenceError") return null;
        throw e;
      }
      this.step("clicked");
      return el;
    }, `${this.name}: the ${role} named ${JSON.stringify(name)} could not be clicked`);
  }

  /// Scrolls `el` into its scrolling box's view, as a person does before using it: WebKitWebDriver does
  /// not scroll a box inside the page, and answers a click below that box's fold as not interactable.
  scrollTo(el) {
    return this.script((e) => e.scrollIntoView({ block: "center" }), el);
  }

  /// Types `text` into the textbox-like element of `role` named `name`, after clearing it.
  async fill(role, name, text, options) {
    const el = await this.find(role, name, options);
    this.step(`fill ${role} ${JSON.stringify(name)} with ${JSON.stringify(text)}`);
    await this.scrollTo(el);
    await el.clear();
    if (text) await el.sendKeys(text);
    // The keys may still be on their way to the page when sendKeys returns: a click that follows at once
    // would leave the field before they arrive. Done when the field holds the text.
    await eventually(
      async () => this.script((field, want) => typeof field.value !== "string" || field.value === want, el, text),
      `${this.name}: the ${role} named ${JSON.stringify(name)} does not hold ${JSON.stringify(text)}`,
    );
    return el;
  }

  /// The message article from `sender` ("Message from <sender>") whose visible text holds `text`, waited for.
  async message(sender, text, { ms } = {}) {
    this.step(`find the message from ${sender} holding ${JSON.stringify(text)}`);
    return eventually(async () => {
      const articles = await this.findAll("article", `Message from ${sender}`);
      for (const a of articles) if ((await this.text(a)).includes(text)) return a;
      return null;
    }, `${this.name}: no message from ${sender} holding ${JSON.stringify(text)}`, ms);
  }

  /// The element of `role` named `name` inside the message from `sender` holding `text`, waited for. The
  /// article is looked for again at each try: the timeline draws a message anew when it changes.
  async inMessage(sender, text, role, name, { ms } = {}) {
    this.step(`find ${role} ${JSON.stringify(name)} in the message from ${sender} holding ${JSON.stringify(text)}`);
    return eventually(async () => {
      for (const a of await this.findAll("article", `Message from ${sender}`)) {
        if (!(await this.text(a)).includes(text)) continue;
        const [found] = await this.findAll(role, name, a);
        if (found) return found;
      }
      return null;
    }, `${this.name}: no ${role} named ${JSON.stringify(name)} in a message from ${sender} holding ${JSON.stringify(text)}`, ms);
  }

  /// Presses `keys` where the focus is, as a person at the keyboard does.
  async press(...keys) {
    this.step(`press ${keys.map((k) => JSON.stringify(k)).join(" ")}`);
    await this.session.actions({ async: true }).sendKeys(...keys).perform();
  }

  /// What has the focus: {tag, name (its aria-label, else its text), article (the text of the message it is
  /// in, else "")}.
  focused() {
    return this.script(() => {
      const a = document.activeElement || document.body;
      return { tag: a.localName, name: (a.getAttribute("aria-label") || a.textContent || "").trim(),
               article: (a.closest("article") || {}).innerText || "" };
    });
  }

  /// The visible text of an element (its innerText).
  text(el) {
    return this.script((e) => e.innerText, el);
  }

  /// Waits until `el`'s visible text fits `test` (a function of the text); the text.
  async waitForText(el, test, what, ms) {
    return eventually(async () => {
      const t = await this.text(el);
      return test(t) ? t : null;
    }, `${this.name}: ${what}`, ms);
  }

  /// A picture of the window as it is now: <out>/screens/<name>-<n>-<what>.png; its path, or null when
  /// WebKit gave none within kScreenshotMs. The pictures document the screens; no test depends on one, and
  /// WebKit can leave a picture of an unchanged page waiting for a frame that never comes, so a late one
  /// is noted in the steps log and the run goes on (the driver still answers other commands meanwhile).
  /// Every screen pictured is also checked for accessibility (accessibility.mjs), which fails the step on
  /// any violation of WCAG 2.1 A or AA.
  async screenshot(what) {
    const file = await this.picture(what);
    await checkAccessibility(this, what);
    const [small, ...larger] = kPictureSizes;
    for (const size of larger) {
      await this.resize(size);
      try {
        await this.picture(what, size);
        await checkAccessibility(this, `${what} at ${size.width} × ${size.height}`);
      } finally {
        await this.resize(small);
      }
    }
    return file;
  }

  /// Makes the window `width` × `height` and waits until the page has taken the new size (noted in the
  /// steps log when it has not within a few seconds: the pictures document, they test nothing).
  async resize({ width, height }) {
    this.step(`resize to ${width} × ${height}`);
    await this.session.manage().window().setRect({ width, height });
    await eventually(() => this.script((w, h) => window.innerWidth === w && window.innerHeight === h, width, height),
                     "", 5000).catch(() => this.step(`the page did not take ${width} × ${height}`));
  }

  /// A picture of the window as it is now (see screenshot); `size` names a size other than the first of
  /// kPictureSizes, which its file's name then carries.
  async picture(what, size = null) {
    this.step(`screenshot ${what}${size ? ` at ${size.width} × ${size.height}` : ""}`);
    // A frame to draw: the picture is taken after the next one, which a page that changes nothing never
    // draws; so a change no eye sees (the root's outline, almost transparent) is painted a few times while
    // the picture waits. (Should neither picture come, the steps log says so.)
    await this.script(() => {
      const root = document.documentElement;
      const repaint = (n) => { root.style.outline = `1px solid rgba(0, 0, 0, ${n % 2 ? 0.004 : 0.008})`; };
      for (const [n, ms] of [50, 150, 400, 1000, 2500, 5000].entries()) setTimeout(() => repaint(n), ms);
      setTimeout(() => { root.style.outline = ""; }, 6000);
      repaint(1);
      return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));
    });
    let png = null;
    for (let attempt = 0; attempt < 2 && !png; ++attempt) {
      let timer;
      const late = new Promise((resolve) => (timer = setTimeout(() => resolve(null), kScreenshotMs)));
      png = await Promise.race([this.session.takeScreenshot(), late]);
      clearTimeout(timer);
    }
    if (!png) {
      this.step(`screenshot ${what} did not come within 2 × ${kScreenshotMs} ms`);
      return null;
    }
    if (!size) this.shots += 1;
    const file = path.join(this.desktop.paths.out, "screens",
                           `${this.name}-${String(this.shots).padStart(2, "0")}-${what}${size ? `-${size.width}x${size.height}` : ""}.png`);
    fs.writeFileSync(file, Buffer.from(png, "base64"));
    this.step("screenshot taken");
    return file;
  }
}
