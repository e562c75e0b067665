#include "desktop/oidc/callback_request.h"

#include <boost/url/parse.hpp>

#include "base/text.h"

namespace velnor::desktop {

namespace {

#define VELNOR_CALLBACK_PAGE_HEAD                                           \
  "<!doctype html><meta charset=utf-8><title>Velnor</title><body style=\"" \
  "font-family:system-ui;text-align:center;padding-top:18vh;color:#1a1a1a\">"

constexpr std::string_view kSuccessPage = VELNOR_CALLBACK_PAGE_HEAD
    "<h2>You're signed in to Velnor</h2><p>You can close this tab and return to the app.</p></body>";
constexpr std::string_view kFailurePage = VELNOR_CALLBACK_PAGE_HEAD
    "<h2>Sign-in didn't complete</h2><p>You can close this tab and try again in the app.</p></body>";

#undef VELNOR_CALLBACK_PAGE_HEAD

// The second piece of the first line, split at runs of white space.
std::string request_target(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string piece;
  int index = 0;
  bool in_piece = false;
  for (std::size_t pos = 0; pos < line.size();) {
    const std::size_t from = pos;
    const auto c = next_scalar(line, pos);
    if (c && is_unicode_white_space(*c)) {
      if (in_piece && index == 1) return piece;
      if (in_piece) ++index;
      in_piece = false;
      continue;
    }
    in_piece = true;
    if (index == 1) piece.append(line.substr(from, pos - from));
  }
  return index == 1 && in_piece ? piece : std::string();
}

// The provider's error text as it may be shown: control characters escaped, at most
// kCallbackErrorShownScalars scalars, with "…" where it was cut.
std::string shown_error(std::string_view text) {
  const std::string escaped = escape_control_chars(text);
  std::size_t pos = 0;
  for (std::size_t n = 0; n < kCallbackErrorShownScalars && pos < escaped.size(); ++n) (void)next_scalar(escaped, pos);
  if (pos >= escaped.size()) return escaped;
  return escaped.substr(0, pos) + "\xE2\x80\xA6";  // U+2026
}

}  // namespace

std::string_view callback_success_page() { return kSuccessPage; }
std::string_view callback_failure_page() { return kFailurePage; }

std::string callback_page_answer(std::string_view page) {
  std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  out += std::to_string(page.size());
  out += "\r\nConnection: close\r\n\r\n";
  out += page;
  return out;
}

std::optional<CallbackParams> read_callback_request(std::string_view bytes) {
  const std::string target = request_target(utf8_lossy(bytes));
  const std::string_view path = std::string_view(target).substr(0, target.find('?'));
  if (path != kCallbackPath) return std::nullopt;
  CallbackParams out;
  // A request's target carries no fragment (browsers keep it to themselves), and Boost.URL 1.81 reads past
  // the end of the text when it steps through the parameters of an empty query before one ("?#x"): the
  // fragment is dropped before the target is parsed.
  const std::string url = "http://127.0.0.1" + target.substr(0, target.find('#'));
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return out;
  boost::urls::encoding_opts form;
  form.space_as_plus = true;
  for (const auto& param : parsed->params(form)) {
    if (param.key == "code") out.code = param.value;
    else if (param.key == "state") out.state = param.value;
    else if (param.key == "error") out.error = shown_error(param.value);
  }
  return out;
}

}  // namespace velnor::desktop
