// The desktop the window's tests run on: a private session bus with the tests' notification server on it,
// and one protocol test server that every program of the run talks to; each program gets a virtual X
// display of its own (display()), since a window that another one covers on a display without a window
// manager is not drawn, and WebDriver's pictures of it never come. Each piece is a child process of this
// one, ended (in reverse order) by stop().
import { spawn } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

/// What the run needs from the build, named by the test's command line (see ../CMakeLists.txt).
export function buildPaths() {
  const need = (name) => {
    const value = process.env[name];
    if (!value) throw new Error(`${name} is not set: run the window's tests through ctest`);
    return value;
  };
  return {
    program: need("VELNOR_UI_PROGRAM"),
    server: need("VELNOR_UI_TEST_SERVER"),
    notifier: need("VELNOR_UI_NOTIFIER"),
    seeder: process.env.VELNOR_UI_SEEDER,
    standInCli: process.env.VELNOR_UI_STAND_IN_CLI,
    out: need("VELNOR_UI_OUT"),
    mcpClient: need("VELNOR_UI_MCP_CLIENT"),
  };
}

/// Resolves with the first line of `stream` that `match` accepts (its value), rejects after `ms`.
function firstLine(child, stream, match, ms, what) {
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: stream });
    const timer = setTimeout(() => reject(new Error(`${what} did not start within ${ms} ms`)), ms);
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} ended (${code}) before it was ready`));
    });
    lines.on("line", (line) => {
      const value = match(line);
      if (value === undefined) return;
      clearTimeout(timer);
      lines.removeAllListeners("line");
      resolve(value);
    });
  });
}

export class Desktop {
  /// `serverArgs` are given to the protocol test server (`--org-admin alice` names an administrator of
  /// the organisation).
  constructor({ serverArgs = [] } = {}) {
    this.serverArgs = serverArgs;
    this.paths = buildPaths();
    this.children = [];
    this.strays = new Set();  // processes to end if this one ends early: the programs under test
    this.folder = fs.mkdtempSync(path.join(os.tmpdir(), "velnor-ui-"));
    fs.mkdirSync(this.paths.out, { recursive: true });
    // However this process ends (a failed step, ctest's time limit, Ctrl-C), nothing it started stays.
    this.cleanUp = () => {
      for (const pid of [...this.strays, ...this.children.map((c) => c.pid)]) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {}
      }
      fs.rmSync(this.folder, { recursive: true, force: true });
    };
    process.once("exit", this.cleanUp);
    for (const signal of ["SIGINT", "SIGTERM"]) process.once(signal, () => process.exit(1));
  }

  start(command, args, options = {}) {
    const child = spawn(command, args, { stdio: ["pipe", "pipe", "pipe"], ...options });
    child.on("error", () => {});
    this.children.push(child);
    return child;
  }

  /// The variables every program and tool of this desktop runs with (a program adds its DISPLAY).
  get environment() {
    return {
      PATH: process.env.PATH,
      DBUS_SESSION_BUS_ADDRESS: this.bus,
      VELNOR_WS: this.ws,
      GDK_BACKEND: "x11",
      NO_AT_BRIDGE: "1",
      GSETTINGS_BACKEND: "memory",
      LIBGL_ALWAYS_SOFTWARE: "1",
      WEBKIT_DISABLE_DMABUF_RENDERER: "1",
      WEBKIT_DISABLE_COMPOSITING_MODE: "1",
      ...(process.env.ASAN_OPTIONS ? { ASAN_OPTIONS: process.env.ASAN_OPTIONS } : {}),
      ...(process.env.UBSAN_OPTIONS ? { UBSAN_OPTIONS: process.env.UBSAN_OPTIONS } : {}),
    };
  }

  /// A new virtual X display; its name (":N").
  async display() {
    const xvfb = this.start("Xvfb", ["-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"]);
    return ":" + (await firstLine(xvfb, xvfb.stdout, (l) => (/^\d+$/.test(l) ? l : undefined), 20000, "Xvfb"));
  }

  async open() {
    const config = path.join(this.folder, "bus.conf");
    fs.writeFileSync(
      config,
      `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=${this.folder}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>\n`,
    );
    const bus = this.start("dbus-daemon", [`--config-file=${config}`, "--nofork", "--print-address=1"]);
    this.bus = await firstLine(bus, bus.stdout, (l) => (l.startsWith("unix:") ? l : undefined), 20000, "the session bus");
    const server = this.start(this.paths.server, ["--port", "0", ...this.serverArgs]);
    this.ws = await firstLine(
      server,
      server.stdout,
      (l) => l.match(/^velnor-test-server listening on (ws:\/\/\S+)$/)?.[1],
      20000,
      "the protocol test server",
    );
    this.notifier = new Notifier(this.start(this.paths.notifier, [], { env: this.environment }));
    await this.notifier.ready;
  }

  /// A Secret Service on the desktop's bus: a gnome-keyring daemon with a new keyring of its own, unlocked,
  /// for the programs that keep their database key in the key store (Program's `keyring` option). A
  /// second call ends the one running and starts another with an empty keyring, as a machine whose key
  /// store lost its keys.
  async keyring() {
    if (this.keyringDaemon && this.keyringDaemon.exitCode === null) {
      const ended = new Promise((resolve) => this.keyringDaemon.once("exit", resolve));
      this.keyringDaemon.kill("SIGTERM");
      await ended;
      await this.waitForBusName("org.freedesktop.secrets", false);
    }
    const home = path.join(this.folder, `keyring-${(this.keyrings = (this.keyrings || 0) + 1)}`);
    fs.mkdirSync(path.join(home, "run"), { recursive: true, mode: 0o700 });
    const daemon = this.start("gnome-keyring-daemon", ["--unlock", "--components=secrets", "--foreground"], {
      env: { PATH: process.env.PATH, HOME: home, XDG_DATA_HOME: path.join(home, "data"), XDG_RUNTIME_DIR: path.join(home, "run"),
             DBUS_SESSION_BUS_ADDRESS: this.bus },
    });
    daemon.stdin.end(`${crypto.randomBytes(18).toString("base64")}\n`);
    this.keyringDaemon = daemon;
    await this.waitForBusName("org.freedesktop.secrets", true);
  }

  /// Waits (20 s at most) until `name` has an owner on the bus, or has none when `owned` is false.
  async waitForBusName(name, owned) {
    const end = Date.now() + 20000;
    for (;;) {
      const reply = await new Promise((resolve) => {
        const ask = spawn("dbus-send", ["--session", "--print-reply=literal", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus.NameHasOwner", `string:${name}`],
                          { env: { PATH: process.env.PATH, DBUS_SESSION_BUS_ADDRESS: this.bus } });
        let out = "";
        ask.stdout.on("data", (d) => (out += d));
        ask.on("error", () => resolve(""));
        ask.on("exit", () => resolve(out));
      });
      if (/true/.test(reply) === owned) return;
      if (Date.now() > end) throw new Error(`${name} ${owned ? "never came" : "never went"} on the desktop's bus`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  async stop() {
    for (const child of this.children.reverse()) {
      if (child.exitCode !== null || child.signalCode !== null) continue;
      const ended = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      const late = setTimeout(() => child.kill("SIGKILL"), 10000);
      await ended;
      clearTimeout(late);
    }
    this.children = [];
    process.removeListener("exit", this.cleanUp);
    this.cleanUp();
  }
}

/// The tests' notification server (velnor-ui-notifier): what the programs ask it to show, and a click on
/// one of them as the desktop would report it.
class Notifier {
  constructor(child) {
    this.child = child;
    this.shown = [];
    this.waiters = [];
    const lines = readline.createInterface({ input: child.stdout });
    this.ready = new Promise((resolve, reject) => {
      child.once("exit", (code) => reject(new Error(`the notification server ended (${code})`)));
      lines.on("line", (line) => {
        if (line === "ready") return resolve();
        const match = line.match(/^shown (\d+) (.*)$/);
        if (!match) return;
        this.shown.push({ id: Number(match[1]), ...JSON.parse(match[2]) });
        for (const wake of this.waiters.splice(0)) wake();
      });
    });
  }

  /// The first notification that `match` accepts, shown within `ms`.
  async waitFor(match, ms = 30000) {
    const end = Date.now() + ms;
    for (;;) {
      const found = this.shown.find(match);
      if (found) return found;
      const left = end - Date.now();
      if (left <= 0) throw new Error(`no such notification was shown; shown: ${JSON.stringify(this.shown)}`);
      await new Promise((resolve) => {
        this.waiters.push(resolve);
        setTimeout(resolve, left);
      });
    }
  }

  /// The desktop's report that the person clicked the notification.
  click(id) {
    this.child.stdin.write(`click ${id}\n`);
  }
}
