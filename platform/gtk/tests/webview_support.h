#pragma once
// Helpers of the webview tests: running a script in a page and waiting for pages to load.

#include <webkit2/webkit2.h>

#include <string>

#include "desktop_session.h"
#include "json/value.h"
#include "platform/gtk/webkit_windows.h"

namespace velnor::platform::gtk::testing {

/// Runs `body` as an async function in the page and waits for its outcome: the JSON text of the value it
/// returns, "undefined", or "error: " and the message of what it threw.
inline std::string run_script(WebKitWebView* view, const std::string& body) {
  struct Answer {
    bool done = false;
    std::string text;
  } answer;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* a = static_cast<Answer*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          a->text = std::string("error: ") + (error ? error->message : "?");
          if (error) g_error_free(error);
        } else {
          if (jsc_value_is_undefined(value)) {
            a->text = "undefined";
          } else {
            char* json = jsc_value_to_json(value, 0);
            a->text = json ? json : "null";
            g_free(json);
          }
          g_object_unref(value);
        }
        a->done = true;
      },
      &answer);
  if (!pump_until([&] { return answer.done; }, 20000)) return "error: the script did not end";
  return answer.text;
}

/// The JSON text the page's JSON.stringify gives for the value of `expression` (awaited), or the
/// outcome of run_script when that is no string. Values crossing into the test lose their key order;
/// the page's own text keeps it.
inline std::string page_json(WebKitWebView* view, const std::string& expression) {
  const std::string quoted = run_script(view, "return JSON.stringify(await (" + expression + "));");
  auto text = json::parse(quoted);
  if (!text || !text->is_string()) return quoted;
  return text->as_string();
}

/// Waits until the window has committed to `url` and finished loading.
inline bool wait_for_page(WebkitWindow& window, const std::string& url) {
  return pump_until(
      [&] { return window.view() && window.page_url() == url && !webkit_web_view_is_loading(window.view()); },
      20000);
}

}  // namespace velnor::platform::gtk::testing
