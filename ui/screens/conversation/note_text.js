// The text of a note that several people write at once. Every character has an identity, the site that
// wrote it and a counter ({s, c}); an insert names the character it follows ("site.counter", "" for the
// start) and carries text whose characters take the counters c, c+1, …; a delete names a run of
// characters of one site (s, c … c+n-1), which stay as tombstones. Counters are Lamport clocks: a site's
// next counter is above every counter it has seen, so of two inserts after the same character the one
// with the higher (counter, site) comes first, on every device alike. The characters of a note's first
// text (its create event, or an edit that replaced the text) belong to the site "0". A snapshot sets the
// text, its characters' identities (runs) and the counters it covers (vec); operations it does not cover
// are applied again on top of it. Characters are Unicode scalar values.

/// The site that a note's first text is written by.
export const kBaseSite = "0";
/// The longest text one insert carries.
const kMaxInsertChars = 8192;
/// The longest run one delete names.
const kMaxDeleteChars = 64000;
/// The most operations one note_ops message carries.
export const kMaxOpsPerMessage = 512;

/// A site id for this window: 12 characters of [0-9a-z], never the base site.
export function newSite() {
  const bytes = crypto.getRandomValues(new Uint8Array(12));
  return [...bytes].map((b) => "0123456789abcdefghijklmnopqrstuvwxyz"[b % 36]).join("");
}

const later = (a, s, c) => a.c > c || (a.c === c && a.s > s);
const anchorOf = (item) => (item ? `${item.s}.${item.c}` : "");

export class NoteText {
  /// The text `body` written by the base site, its counters from `from`.
  constructor(body = "", from = 1) {
    this.items = [];          // {s, c, ch, del}, in the text's order
    this.vec = new Map();     // site → the highest counter seen
    this.covered = new Map(); // site → the highest counter the last snapshot covered
    this.log = [];            // operations applied since the last snapshot
    this.deleted = new Set(); // "site.counter" of characters deleted before their insert arrived
    this.pending = [];        // inserts whose anchor has not arrived yet
    this.reset(body, from);
  }
  reset(body, from = 1) {
    this.items = Array.from(body, (ch, i) => ({ s: kBaseSite, c: from + i, ch, del: false }));
    if (this.items.length) this.seen(kBaseSite, from + this.items.length - 1);
    this.log = [];
    this.pending = [];
  }
  seen(s, c) {
    if (!(c <= (this.vec.get(s) || 0))) this.vec.set(s, c);
  }
  /// The highest counter seen from any site.
  clock() {
    let top = 0;
    for (const c of this.vec.values()) top = Math.max(top, c);
    return top;
  }
  text() {
    let out = "";
    for (const item of this.items) if (!item.del) out += item.ch;
    return out;
  }
  indexOf(s, c) {
    return this.items.findIndex((item) => item.s === s && item.c === c);
  }
  /// Applies one operation (a NoteOp: {k: "i", s, c, a, x} or {k: "d", s, c, n}); an insert whose anchor
  /// has not arrived waits for it.
  apply(op, { logged = true } = {}) {
    if (!op || typeof op.s !== "string" || !Number.isSafeInteger(op.c)) return;
    if (op.k === "d") {
      const n = Math.min(Number(op.n) || 0, kMaxDeleteChars);
      for (let k = 0; k < n; ++k) {
        const at = this.indexOf(op.s, op.c + k);
        if (at >= 0) this.items[at].del = true;
        else this.deleted.add(`${op.s}.${op.c + k}`);
      }
      if (logged) this.log.push(op);
      return;
    }
    if (op.k !== "i" || typeof op.x !== "string" || typeof op.a !== "string") return;
    const chars = Array.from(op.x);
    if (!chars.length || this.indexOf(op.s, op.c) >= 0 || op.c + chars.length - 1 <= (this.covered.get(op.s) || 0)) return;
    let at = -1;
    if (op.a) {
      const dot = op.a.lastIndexOf(".");
      at = this.indexOf(op.a.slice(0, dot), Number(op.a.slice(dot + 1)));
      if (at < 0) {
        this.pending.push(op);
        return;
      }
    }
    let pos = at + 1;
    while (pos < this.items.length && later(this.items[pos], op.s, op.c)) ++pos;
    this.items.splice(pos, 0, ...chars.map((ch, k) => {
      const key = `${op.s}.${op.c + k}`;
      const del = this.deleted.delete(key);
      return { s: op.s, c: op.c + k, ch, del };
    }));
    this.seen(op.s, op.c + chars.length - 1);
    if (logged) this.log.push(op);
    this.retryPending();
  }
  retryPending() {
    if (!this.pending.length) return;
    const waiting = this.pending;
    this.pending = [];
    for (const op of waiting) this.apply(op);
  }
  /// Takes a snapshot's text: its body, the identities of its characters (runs: [{s, c, n}]) and the
  /// counters it covers; the operations seen that it does not cover are applied again over it.
  snapshot(body, runs, vec) {
    const chars = Array.from(body);
    const items = [];
    for (const run of runs || []) {
      for (let k = 0; k < run.n && items.length < chars.length; ++k) items.push({ s: run.s, c: run.c + k, ch: chars[items.length], del: false });
    }
    if (items.length !== chars.length) return false;
    const replay = this.log.concat(this.pending);
    this.items = items;
    this.covered = new Map(Object.entries(vec || {}).filter(([, c]) => Number.isSafeInteger(c)));
    for (const [s, c] of this.covered) this.seen(s, c);
    for (const item of items) this.seen(item.s, item.c);
    this.log = [];
    this.pending = [];
    for (const op of replay) this.apply(op);
    return true;
  }
  /// The runs and counters of the text as it stands, for a snapshot of it.
  state() {
    const runs = [];
    for (const item of this.items) {
      if (item.del) continue;
      const last = runs[runs.length - 1];
      if (last && last.s === item.s && last.c + last.n === item.c) ++last.n;
      else runs.push({ s: item.s, c: item.c, n: 1 });
    }
    return { runs, vec: Object.fromEntries([...this.vec].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))) };
  }
  /// The operations of `site` that turn the text into `wanted`, applied here: the characters between the
  /// common start and the common end deleted, the new ones inserted in their place.
  edit(wanted, site) {
    const visible = this.items.filter((item) => !item.del);
    const next = Array.from(wanted);
    let start = 0;
    while (start < visible.length && start < next.length && visible[start].ch === next[start]) ++start;
    let end = 0;
    while (end < visible.length - start && end < next.length - start &&
           visible[visible.length - 1 - end].ch === next[next.length - 1 - end]) ++end;
    const ops = [];
    for (const item of visible.slice(start, visible.length - end)) {
      const last = ops[ops.length - 1];
      if (last && last.s === item.s && last.c + last.n === item.c && last.n < kMaxDeleteChars) ++last.n;
      else ops.push({ k: "d", s: item.s, c: item.c, n: 1 });
    }
    for (const op of ops) this.apply(op);
    let anchor = anchorOf(visible[start - 1]);
    const inserted = next.slice(start, next.length - end);
    for (let from = 0; from < inserted.length; from += kMaxInsertChars) {
      const x = inserted.slice(from, from + kMaxInsertChars);
      const op = { k: "i", s: site, c: this.clock() + 1, a: anchor, x: x.join("") };
      this.apply(op);
      ops.push(op);
      anchor = `${site}.${op.c + x.length - 1}`;
    }
    return ops;
  }
}
