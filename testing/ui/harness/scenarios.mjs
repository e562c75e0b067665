// A scenario file's programs and its scenarios: the programs start before the first scenario and stop
// after the last (a stop fails on a sanitizer report or a key in a log), and the scenarios build on one
// another, so that after one fails the rest are skipped rather than each waiting out its steps' patience.
import { after, before, test } from "node:test";

import { Program } from "./program.mjs";

/// The programs named `names` on `desktop`, and `scenario(name, fn)` for the file's tests.
export function cast(desktop, names) {
  const programs = names.map((name) => new Program(desktop, name));
  before(async () => {
    await desktop.open();
    await Promise.all(programs.map((p) => p.start()));
  });
  after(async () => {
    const stops = await Promise.allSettled(programs.map((p) => p.stop()));
    await desktop.stop();
    for (const s of stops) if (s.status === "rejected") throw s.reason;
  });
  let broken = null;
  const scenario = (name, fn) => test(name, async (t) => {
    if (broken) return t.skip(`after "${broken}" failed`);
    try {
      await fn();
    } catch (e) {
      broken = name;
      throw e;
    }
  });
  return { programs, scenario };
}
