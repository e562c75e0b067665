// The program's events as the page takes them: "velnor://event" carries a UiEvent, tagged by its `kind`;
// the other events ("velnor://open-url", "velnor://notify-open", "velnor://update-progress",
// "velnor://assistant") are handed on by name.

const byKind = new Map();
const byName = new Map();

/// Calls `handler(uiEvent)` for every UiEvent of `kind` ("message", "typing", "read_receipt", ...); "*" for all.
export function onUiEvent(kind, handler) {
  if (!byKind.has(kind)) byKind.set(kind, new Set());
  byKind.get(kind).add(handler);
  return () => byKind.get(kind).delete(handler);
}

/// Calls `handler(payload)` for every event named `name` other than "velnor://event".
export function onEvent(name, handler) {
  if (!byName.has(name)) byName.set(name, new Set());
  byName.get(name).add(handler);
  return () => byName.get(name).delete(handler);
}

function run(handlers, value) {
  for (const handler of handlers || []) {
    try {
      handler(value);
    } catch (error) {
      console.error(error);
    }
  }
}

velnor.listen((name, payload) => {
  if (name === "velnor://event" && payload && typeof payload === "object") {
    run(byKind.get(payload.kind), payload);
    run(byKind.get("*"), payload);
  } else {
    run(byName.get(name), payload);
  }
});
