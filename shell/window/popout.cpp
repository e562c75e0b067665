/*
 * Turns a request for a view into a window. popout_key names the view, popout_label makes a window
 * label from that name, and open_popout looks the label up to raise an open window or else creates
 * one. Requests with equal keys therefore share a window, even if their URLs differ. popout_url
 * carries the request's details to the page.
 */
#include "shell/window/popout.h"

#include <cstdint>

#include <fmt/format.h>

#include "base/text.h"
#include "shell/window/main_window.h"
#include "shell/window/navigation_guard.h"

namespace velnor::shell {

namespace {

constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// FNV-1a: each byte is mixed in before the multiplication, which wraps modulo 2^64 by design. The
// cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would change
// the hash.
std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = kFnvOffsetBasis;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_label_char(unsigned char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; }

// A byte that continues a UTF-8 sequence (keys are valid UTF-8: they come from JSON texts).
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// The first part present wins, so a request with thread "t" and artifact "a" in "c" has the key
// "c#t".
std::string popout_key(const PopoutRequest& r) {
  if (r.thread) return r.conv + "#" + *r.thread;
  if (r.artifact) return r.conv + "#artifact:" + *r.artifact;
  if (r.huddle) return r.conv + "#huddle";
  if (r.notes) return r.conv + "#notes";
  return r.conv;
}

std::string popout_label(std::string_view key) {
  std::string label(kPopoutLabelPrefix);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < key.size() && characters < kPopoutLabelReadable;) {
    const auto c = static_cast<unsigned char>(key[i]);
    // Continuation bytes are skipped with their lead byte, so é counts as one character towards
    // the limit and leaves one dash.
    std::size_t next = i + 1;
    while (next < key.size() && is_continuation(static_cast<unsigned char>(key[next]))) ++next;
    label.push_back(c < 0x80 && is_label_char(c) ? static_cast<char>(c) : '-');
    ++characters;
    i = next;
  }
  // Different keys can share a readable part, as "a:b" and "a#b" both give "a-b"; the hash of the
  // whole key tells them apart. Padding to 16 digits keeps its length fixed.
  label += fmt::format("-{:016x}", fnv1a64(key));
  return label;
}

std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::string popout_url(const PopoutRequest& r) {
  std::string url = "index.html?popout=" + percent_encode(r.conv);
  if (r.thread) url += "&thread=" + percent_encode(*r.thread);
  if (r.huddle) url += "&huddleVideo=1";
  if (r.notes) {
    url += "&notesPane=1";
    if (r.note) url += "&note=" + percent_encode(*r.note);
  }
  if (r.artifact) url += "&artifact=" + percent_encode(*r.artifact);
  return url;
}

std::string popout_title(std::string_view proposed) {
  // The cut comes before the trim, so leading blanks use up part of the limit, and a text that is
  // blank up to the cut gets the plain title.
  const std::string_view text = trim(first_scalars(proposed, kPopoutTitleChars));
  if (text.empty()) return std::string(kMainWindowTitle);
  return fmt::format("{} — {}", text, kMainWindowTitle);
}

platform::WindowSpec popout_window_spec(const PopoutRequest& request, std::string_view proposed_title,
                                        platform::Opener& opener) {
  platform::WindowSpec spec;
  spec.label = popout_label(popout_key(request));
  spec.title = popout_title(proposed_title);
  spec.url = popout_url(request);
  // The artifact alone picks the size, even where a thread determines the key.
  spec.width = request.artifact ? kArtifactPopoutWidth : kPopoutWidth;
  spec.height = request.artifact ? kArtifactPopoutHeight : kPopoutHeight;
  spec.min_width = kPopoutMinWidth;
  spec.min_height = kPopoutMinHeight;
  spec.guard = bundle_navigation_guard(opener);
  return spec;
}

platform::PlatformResult<void> open_popout(platform::App& app, const PopoutRequest& request,
                                           std::string_view proposed_title) {
  // Finding and creating are two steps: a request for the same view that creates its window in between
  // makes this creation fail with the layer's text for a label in use.
  if (const auto open = app.windows.find(popout_label(popout_key(request)))) {
    // The open window keeps its page and title; the new request's other details and proposed title
    // are not applied.
    bring_to_front(*open);
    return {};
  }
  auto created = app.windows.create(popout_window_spec(request, proposed_title, app.opener));
  if (!created) return unexpected(std::move(created).error());
  (void)(*created)->set_focus();
  return {};
}

}  // namespace velnor::shell
