// What a message carries beside its text: a poll's, a note's or an artifact's event (its `poll`, `note` or
// `artifact`, JSON tagged by "t"), or a meeting. The first event of a poll, a note or an artifact opens it
// and is a message of its own; every later one (a vote, a closing, a note's operations, a revision, ...)
// only changes it: it is shown in what it changes, and neither counts as unread nor is notified.

/// The event a record carries: {family: "poll" | "note" | "artifact", event (null when it does not read)},
/// or null.
export function contentEvent(record) {
  for (const family of ["poll", "note", "artifact"]) {
    const text = record && record[family];
    if (typeof text !== "string" || !text) continue;
    try {
      const event = JSON.parse(text);
      if (event && typeof event === "object" && !Array.isArray(event) && typeof event.t === "string") return { family, event };
    } catch {
      // An event that does not read is not shown.
    }
    return { family, event: null };
  }
  return null;
}

/// Whether the event opens a poll, a note or an artifact (the others change one).
export function opens(found) {
  return !!found && !!found.event && ((found.family === "artifact" && found.event.t === "pub") ||
                                      (found.family !== "artifact" && found.event.t === "create"));
}

/// Whether `record` only changes a poll, a note or an artifact.
export function onlyChanges(record) {
  const found = contentEvent(record);
  return !!found && !!found.event && !opens(found);
}

/// The words a message that opens a poll, a note or an artifact, or shares a meeting, is told by in a list
/// or a notification ("Poll: Where do we eat?"), or null.
export function carriedWords(record) {
  const found = contentEvent(record);
  if (opens(found)) {
    const { family, event } = found;
    const what = String((family === "poll" ? event.question : event.title) || "").split("\n")[0].slice(0, 80);
    return `${{ poll: "Poll", note: "Note", artifact: "Artifact" }[family]}: ${what}`;
  }
  if (record && typeof record.meeting === "string" && record.meeting) {
    try {
      const m = JSON.parse(record.meeting);
      return `Meeting: ${m && typeof m.title === "string" ? m.title.slice(0, 80) : ""}`;
    } catch {
      return "Meeting";
    }
  }
  return null;
}
