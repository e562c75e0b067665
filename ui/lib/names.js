// Texts the window shows that come from someone else's choosing and carry meaning in their form: a file's
// name, which can hide its type behind bidirectional or invisible format characters, and a fingerprint,
// which people compare by eye.

/// Every format character (Unicode's general category Cf: the bidirectional controls, zero-width
/// characters, the soft hyphen...): "photo_<U+202E>gnp.exe" reads "photo_exe.png" until they go.
const kFormatCharacters = /\p{Cf}/gu;

/// `name` without its format characters, as the program saves it.
export function shownFileName(name) {
  return String(name).replace(kFormatCharacters, "");
}

/// A fingerprint in groups of four hexadecimal digits, for reading aloud and comparing by eye
/// ("0a1b 2c3d 4e5f 6a7b"); any other text as it is. The stored and compared text stays without spaces.
export function groupedFingerprint(fingerprint) {
  const text = String(fingerprint);
  if (!/^[0-9a-fA-F]+$/.test(text) || text.length % 4 !== 0) return text;
  return text.match(/.{4}/g).join(" ");
}
