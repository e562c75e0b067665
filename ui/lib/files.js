// Files: those the person hands the page (a picker, a drop, a paste), read for a command, and the file a
// message carries, as its record holds it; a file's size in words.

/// The file's bytes in Base64.
export async function base64Of(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

/// The attachment a record carries, read from its JSON text; null when it has none or it does not read.
export function attachmentOf(record) {
  if (!record.attachment) return null;
  try {
    const a = JSON.parse(record.attachment);
    return a && typeof a === "object" ? a : null;
  } catch {
    return null;
  }
}

/// A size in bytes in words: "512 B", "1.5 KiB", "3.2 MiB".
export function formatSize(bytes) {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MiB`;
}
