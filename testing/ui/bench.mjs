// The window's speed, measured in the real webview (not a test: it prints its figures). Two programs of
// a build, driven as in the window's tests:
//   1. opening a conversation of 100,000 stored messages until its newest page is drawn, against one of
//      100 (medians of 20 clicks each, interleaved);
//   2. a live message, from the sender's Enter in one window to its node in the other's timeline (median
//      of 19: the first waits for the send gate);
//   3. scrolling back through 5,000 messages: the most DOM nodes and the web process's largest resident
//      memory meanwhile, then its resident and private memory after 15 s idle;
//   4. a search of the stored messages: Enter in "Search messages" until the first result is shown (median
//      of 10 queries);
//   5. an open channel of 10,000 posts on the test server: a click on its list entry until its newest page
//      is drawn, and a thread of 500 replies: a click on its root's count until the thread shows the last
//      reply (medians of 10 each).
// Run it with the build's paths (cmake --build <build> --target ui_bench, which the release build is for);
// `--open-channels` runs only the fifth.
import fs from "node:fs";
import path from "node:path";
import { spawn } from "node:child_process";

import { Desktop } from "./harness/desktop.mjs";
import { Key, Program, eventually } from "./harness/program.mjs";
import { startNew } from "./harness/steps.mjs";

const kLong = 100_000;
const kShort = 100;
const kClicks = 20;
const kLiveMessages = 20;
const kScrollBack = 5_000;
/// How long the window stays idle after the scroll before its memory is read again.
const kIdleMs = 15_000;
const kSearches = 10;
const kChannelPosts = 10_000;
const kThreadReplies = 500;
const kChannelClicks = 10;
/// The posts sent at once while the channels are filled, and in one script of the page.
const kPostBatch = 50;
const kPostsPerCall = 500;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const round = (x) => Math.round(x * 10) / 10;

const desktop = new Desktop();
const alice = new Program(desktop, "alice");
const bob = new Program(desktop, "bob");

function seed(program, conv, count) {
  const db = path.join(program.dataFolder, "profiles", "default", "velnor.db");
  return new Promise((resolve, reject) => {
    const filler = spawn(desktop.paths.seeder, [db, conv, String(count)], {
      env: { PATH: process.env.PATH, VELNOR_DB_KEY: program.key },
    });
    let err = "";
    filler.stderr.on("data", (d) => (err += d));
    filler.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`velnor-ui-seed: ${err}`))));
  });
}

async function register(program) {
  await program.fill("textbox", "User name", program.name);
  await program.click("button", "Register");
  await program.find("navigation", "Main");
}

async function sendPast(program, text) {
  const box = await program.find("textbox", "Message");
  await box.sendKeys(text, Key.ENTER);
  await eventually(async () => {
    const [banner] = await program.findAll("alert", { includes: "Send anyway" });
    if (banner) {
      const [anyway] = await program.findAll("button", "Send anyway", banner);
      if (anyway) await anyway.click();
    }
    for (const a of await program.findAll("article", `Message from ${program.name}`)) {
      const t = await program.text(a);
      if (t.includes(text) && !/Sending…|Not sent/.test(t)) return true;
    }
    return false;
  }, `${program.name}: "${text}" was not sent`);
}

// In the page: clicks the list entry of `conv` and answers the milliseconds until the timeline holds the
// message `newestId` and a frame has been drawn after it.
function openAndTime(conv, newestId) {
  return new Promise((resolve) => {
    const entry = document.querySelector(`[role="list"] button[data-conversation="${CSS.escape(conv)}"]`);
    const shown = () => document.querySelector(`[role="log"] [data-message-id="${CSS.escape(newestId)}"]`);
    const start = performance.now();
    entry.click();
    const wait = () => {
      if (shown()) requestAnimationFrame(() => resolve(performance.now() - start));
      else requestAnimationFrame(wait);
    };
    wait();
  });
}

// The program's web process: its child running WebKitWebProcess.
function webProcess(program) {
  const children = fs.readFileSync(`/proc/${program.pid}/task/${program.pid}/children`, "utf8").trim().split(/\s+/);
  for (const pid of children) {
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("WebKitWebProcess")) return pid;
    } catch {}
  }
  return null;
}

/// The web process's resident size in MB.
// In the page: searches the stored messages for `query` (Enter in the searchbox) and answers the
// milliseconds until the first result naming it is in the list and a frame has been drawn after it.
function searchAndTime(query) {
  return new Promise((resolve) => {
    const box = document.querySelector('input[aria-label="Search messages"]');
    box.value = query;
    const start = performance.now();
    box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    const wait = () => {
      const first = document.querySelector('[aria-label="Search results"] button');
      if (first && first.textContent.includes(query)) requestAnimationFrame(() => resolve(performance.now() - start));
      else requestAnimationFrame(wait);
    };
    wait();
  });
}

// In the page: types `query` into the searchbox a key every 80 ms (an input event each, no Enter) and
// answers the milliseconds from the last key until the first result naming it is in the list and a frame
// has been drawn after it.
function typeAndTime(query) {
  return new Promise((resolve) => {
    const box = document.querySelector('input[aria-label="Search messages"]');
    box.value = "";
    box.dispatchEvent(new Event("input", { bubbles: true }));
    let at = 0;
    const key = () => {
      box.value = query.slice(0, ++at);
      const last = performance.now();
      box.dispatchEvent(new Event("input", { bubbles: true }));
      if (at < query.length) return setTimeout(key, 80);
      const wait = () => {
        const first = document.querySelector('[aria-label="Search results"] button');
        if (first && first.textContent.includes(query)) requestAnimationFrame(() => resolve(performance.now() - last));
        else requestAnimationFrame(wait);
      };
      wait();
    };
    setTimeout(key, 80);
  });
}

function webProcessRss(program) {
  try {
    const rss = fs.readFileSync(`/proc/${webProcess(program)}/status`, "utf8").match(/VmRSS:\s+(\d+) kB/);
    return rss ? Number(rss[1]) / 1024 : NaN;
  } catch {
    return NaN;
  }
}

/// The web process's private memory in MB (its pages no other process shares, clean and dirty).
function webProcessPrivate(program) {
  try {
    const rollup = fs.readFileSync(`/proc/${webProcess(program)}/smaps_rollup`, "utf8");
    const kb = (name) => Number((rollup.match(new RegExp(`${name}:\\s+(\\d+) kB`)) || [0, 0])[1]);
    return (kb("Private_Clean") + kb("Private_Dirty")) / 1024;
  } catch {
    return NaN;
  }
}

// In the page: makes the open channel `name` and posts its first message; answers {conv, root}.
async function makeChannel(name) {
  const workspaces = await velnor.invoke("list_workspaces", {});
  const conv = await velnor.invoke("create_open_channel", { name, workspaceId: workspaces.activeId || "" });
  return { conv, root: await velnor.invoke("send_message", { conv, body: `${name} begins` }) };
}

// In the page: posts the messages `from` to `to` in `conv` (as replies to `root` when it is given),
// `batch` at a time; answers the last one's id.
async function postRun(conv, root, from, to, batch) {
  let last = "";
  for (let i = from; i <= to; i += batch) {
    const sends = [];
    for (let j = i; j < Math.min(i + batch, to + 1); ++j) {
      sends.push(root ? velnor.invoke("send_reply", { conv, body: `reply ${j}`, replyTo: root })
                      : velnor.invoke("send_message", { conv, body: `post ${j}` }));
    }
    const ids = await Promise.all(sends);
    last = ids[ids.length - 1];
  }
  return last;
}

/// Makes the channel `name` and posts `count` more in it, a run of kPostsPerCall a page's script.
async function fillChannel(name, count, thread) {
  const { conv, root } = await alice.script(makeChannel, name);
  let last = root;
  for (let from = 1; from <= count; from += kPostsPerCall) {
    last = await alice.script(postRun, conv, thread ? root : "", from, Math.min(from + kPostsPerCall - 1, count), kPostBatch);
  }
  return { conv, root, last };
}

// In the page: clicks `selector` and answers the milliseconds until an element `shown` is there and a frame
// has been drawn after it.
function clickAndTime(selector, shown) {
  return new Promise((resolve) => {
    const start = performance.now();
    document.querySelector(selector).click();
    const wait = () => {
      if (document.querySelector(shown)) requestAnimationFrame(() => resolve(performance.now() - start));
      else requestAnimationFrame(wait);
    };
    wait();
  });
}

// 5. An open channel of kChannelPosts posts, and a thread of kThreadReplies replies in another: Bob opens
// each, Alice having posted them.
async function openChannels() {
  const filledAt = Date.now();
  const big = await fillChannel("long channel", kChannelPosts - 1, false);
  const threaded = await fillChannel("threaded channel", kThreadReplies, true);
  console.log(`posted ${kChannelPosts} and ${kThreadReplies + 1} open channel posts in ${Date.now() - filledAt} ms`);
  for (const name of ["long channel", "threaded channel"]) {
    await bob.click("button", "Browse open channels");
    await bob.click("button", `Join ${name}`, { within: await bob.find("dialog", "Browse open channels") });
    await bob.gone("dialog", "Browse open channels");
  }
  // Selectors made here, outside the page: an id is quoted as an attribute's value.
  const quoted = (id) => JSON.stringify(String(id));
  const entry = (conv) => `[role="list"] button[data-conversation=${quoted(conv)}]`;
  const inLog = (id) => `[role="log"][aria-label="Messages"] [data-message-id=${quoted(id)}]`;
  const opens = [];
  for (let i = 0; i < kChannelClicks + 1; ++i) {
    // Away and back: each click opens the channel anew.
    await bob.script((sel) => document.querySelector(sel).click(), entry(threaded.conv));
    await bob.find("button", { endsWith: "replies: open the thread" });
    const ms = await bob.script(clickAndTime, entry(big.conv), inLog(big.last));
    if (i > 0) opens.push(ms);
  }
  const threads = [];
  const count = `${inLog(threaded.root)} button.replies`;
  const lastReply = `[role="log"][aria-label="Replies"] [data-message-id=${quoted(threaded.last)}]`;
  await bob.script((sel) => document.querySelector(sel).click(), entry(threaded.conv));
  await bob.find("button", `${kThreadReplies} replies: open the thread`);
  for (let i = 0; i < kChannelClicks + 1; ++i) {
    const ms = await bob.script(clickAndTime, count, lastReply);
    if (i > 0) threads.push(ms);
    await bob.click("button", "Close thread");
  }
  // Of which the command: open_thread asked alone, answered with the root and its replies.
  const commands = [];
  for (let i = 0; i < kChannelClicks; ++i) {
    commands.push(await bob.script(async (conv, rootId) => {
      const start = performance.now();
      await velnor.invoke("open_thread", { conv, rootId });
      return performance.now() - start;
    }, threaded.conv, threaded.root));
  }
  console.log(`open channel of ${kChannelPosts} posts, click to its newest page drawn: median ${round(median(opens))} ms,` +
              ` largest ${round(Math.max(...opens))} ms; thread of ${kThreadReplies} replies, click to its last reply drawn:` +
              ` median ${round(median(threads))} ms, largest ${round(Math.max(...threads))} ms (${kChannelClicks} each), of which` +
              ` open_thread alone ${round(median(commands))} ms (median)`);
}

try {
  await desktop.open();
  await Promise.all([alice.start(), bob.start()]);
  await Promise.all([register(alice), register(bob)]);
  // The stored conversations' figures, unless only the open channels' are asked for.
  main: {
    if (process.argv.includes("--open-channels")) {
      await openChannels();
      break main;
    }

    // A DM with Bob and Alice's notes to herself, one message each, as the patterns of the stored ones.
    await startNew(alice, "New direct message");
    const dialog = await alice.find("dialog", "New direct message");
    await alice.fill("searchbox", "Search users", "bob", { within: dialog });
    await alice.click("button", { includes: "bob" }, { within: await alice.find("list", "Users", { within: dialog }) });
    await sendPast(alice, "the long conversation begins");
    await alice.click("button", { startsWith: "alice (you)" });
    await sendPast(alice, "the short conversation begins");
    const ids = await alice.script(async () => {
      const sync = await velnor.invoke("sync_conversations", {});
      return sync.conversations.map((c) => c.id);
    });
    const dm = ids.find((id) => id.startsWith("dm:"));
    const notes = ids.find((id) => id.startsWith("me:"));
    await alice.stop();
    const seededAt = Date.now();
    await seed(alice, dm, kLong - 1);
    await seed(alice, notes, kShort - 1);
    console.log(`seeded ${kLong} and ${kShort} stored messages in ${Date.now() - seededAt} ms`);
    await alice.start();
    await alice.find("navigation", "Main");
    const list = await alice.find("list", "Conversations");
    await alice.find("button", { startsWith: "bob" }, { within: list });
    await alice.find("button", { startsWith: "alice (you)" }, { within: list });

    const memory = (what) => console.log(`web process ${what}: ${round(webProcessRss(alice))} MB resident,` +
                                        ` ${round(webProcessPrivate(alice))} MB private`);
    await new Promise((resolve) => setTimeout(resolve, 3000));
    memory("after the start");

    // 1. Opening.
    const times = { long: [], short: [] };
    for (let i = 0; i < kClicks + 1; ++i) {
      for (const [which, conv, newest] of [["long", dm, `seed:${kLong - 1}`], ["short", notes, `seed:${kShort - 1}`]]) {
        const ms = await alice.script(openAndTime, conv, newest);
        if (i > 0) times[which].push(ms);  // the first of each warms the caches
      }
    }
    const openLong = median(times.long);
    const openShort = median(times.short);
    console.log(`open, newest page drawn: ${round(openLong)} ms with ${kLong} stored, ${round(openShort)} ms with ${kShort}` +
                ` (medians of ${kClicks}; ratio ${round(openLong / openShort)})`);

    memory("after the opening");

    // 2. Live messages: from Bob's Enter in his composer to the message's node in Alice's timeline, both
    // read on the one wall clock of the machine (each page's time origin and its performance.now()).
    await alice.script((conv) => document.querySelector(`[role="list"] button[data-conversation="${CSS.escape(conv)}"]`).click(), dm);
    await alice.find("log", "Messages");
    await alice.script(() => {
      window.__shown = new Map();
      const at = () => performance.timeOrigin + performance.now();
      new MutationObserver(() => {
        for (const a of document.querySelectorAll('[role="log"] article')) {
          const text = (a.querySelector(".body") || {}).textContent || "";
          if (text.startsWith("live ") && !window.__shown.has(text)) window.__shown.set(text, at());
        }
      }).observe(document.querySelector('[role="log"]'), { childList: true, subtree: true });
    });
    await bob.click("button", { startsWith: "alice" }, { within: await bob.find("list", "Conversations") });
    await bob.script(() => {
      window.__pressed = new Map();
      // Before the composer's own handler: the capture phase of the document.
      document.addEventListener("keydown", (e) => {
        if (e.key === "Enter" && !e.shiftKey && e.target.matches("textarea") && e.target.value.startsWith("live "))
          window.__pressed.set(e.target.value, performance.timeOrigin + performance.now());
      }, true);
    });
    for (let i = 0; i < kLiveMessages; ++i) {
      await sendPast(bob, `live ${i}`);
      await eventually(async () => (await alice.script((t) => window.__shown.has(t), `live ${i}`)),
                       `alice did not show live ${i}`);
    }
    const pressed = new Map(await bob.script(() => [...window.__pressed]));
    const shown = new Map(await alice.script(() => [...window.__shown]));
    // The first send past the gate waits for the person: only those sent at once are counted.
    const live = [...pressed].filter(([text]) => shown.has(text)).map(([text, t]) => shown.get(text) - t).slice(1);
    console.log(`live message, Enter in one window to its node in the other's: median ${round(median(live))} ms,` +
                ` largest ${round(Math.max(...live))} ms (${live.length} messages)`);

    memory("after the live messages");

    // 3. Scrolling back.
    let most = 0;
    let largest = 0;
    const before = webProcessRss(alice);
    const privateBefore = webProcessPrivate(alice);
    const start = Date.now();
    for (;;) {
      const at = await alice.script(() => {
        const log = document.querySelector('[role="log"]');
        log.scrollTop = 0;
        log.dispatchEvent(new Event("scroll"));
        const numbers = [...log.querySelectorAll("[data-message-id^='seed:']")].map((a) => Number(a.dataset.messageId.slice(5)));
        return { nodes: document.getElementsByTagName("*").length, oldest: Math.min(...numbers) };
      });
      most = Math.max(most, at.nodes);
      largest = Math.max(largest, webProcessRss(alice));
      if (at.oldest <= kLong - 1 - kScrollBack) break;
      if (Date.now() - start > 600_000) throw new Error(`scrolling back reached only ${at.oldest}`);
      await new Promise((resolve) => setTimeout(resolve, 30));
    }
    console.log(`scrolling back ${kScrollBack} messages in ${round((Date.now() - start) / 1000)} s: at most ${most} DOM nodes,` +
                ` web process at most ${round(largest)} MB resident (${round(before)} MB before, ${round(privateBefore)} MB private)`);
    await new Promise((resolve) => setTimeout(resolve, kIdleMs));
    const idle = webProcessRss(alice);
    const idlePrivate = webProcessPrivate(alice);
    console.log(`after ${kIdleMs / 1000} s idle: ${round(idle)} MB resident (${round(idle / before)} × before),` +
                ` ${round(idlePrivate)} MB private`);

    // 4. Searching the stored messages: a query's first results in the list.
    const searches = [];
    for (let i = 0; i < kSearches + 1; ++i) {
      const ms = await alice.script(searchAndTime, `message ${12345 + i * 7919}`);
      if (i > 0) searches.push(ms);  // the first warms the caches
    }
    console.log(`search over ${kLong + kShort} stored messages, Enter to the first result shown: median ${round(median(searches))} ms,` +
                ` largest ${round(Math.max(...searches))} ms (${kSearches} queries)`);
    const typed = [];
    for (let i = 0; i < kSearches; ++i) typed.push(await alice.script(typeAndTime, `message ${23456 + i * 7919}`));
    console.log(`search typed over ${kLong + kShort} stored messages, the last key to the first result shown: median ${round(median(typed))} ms,` +
                ` largest ${round(Math.max(...typed))} ms (${kSearches} queries)`);

    await openChannels();
  }
} finally {
  await Promise.allSettled([alice.stop(), bob.stop()]);
  await desktop.stop();
}
