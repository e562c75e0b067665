/*
 * Keeps the program's GTK windows and their webviews, and carries traffic between the pages and
 * the program. WebkitWindows::create makes a window on the main thread, lists it under its label
 * and has it build its widgets. From then on GTK and WebKit signals arrive in the static handlers
 * of WebkitWindow, which pass window events to raise and page messages to invoke on the owner.
 * Those two and emit copy what they need under the owner's mutex and work after letting it go.
 * Destroying the GTK window clears the widget pointers, raises the last event and takes the window
 * off the list.
 */
#include "platform/gtk/webkit_windows.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "json/value.h"
#include "platform/gtk/bundle_files.h"
#include "platform/gtk/main_thread.h"

namespace velnor::platform::gtk {
namespace {

// Both a URI outside the bundle's pages and a path the bundle lacks leave `file` empty, so the
// page sees the same not-found error for either.
void serve_bundle(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<BundleFile> file;
  if (uri && is_bundle_page(uri)) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    file = bundle_file(path ? path : "/");
  }
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found in the bundle");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto size = static_cast<gssize>(file->bytes.size());
  // The stream neither copies nor frees the bytes, as the null destroy function shows. WebKit may
  // read them after this function has returned, so whatever holds them must outlive the response.
  GInputStream* stream = g_memory_input_stream_new_from_data(file->bytes.data(), size, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  const std::string mime(file->mime);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string policy(kBundleContentPolicy);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // Given headers stand for the whole header: the type goes in them too, or nosniff refuses the scripts.
  soup_message_headers_set_content_type(headers, mime.c_str(), nullptr);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request now holds the response and the response holds the stream; only the references made
  // here are dropped.
  g_object_unref(response);
  g_object_unref(stream);
}

// The answer of one script message, carried to the main thread; the references are let go there.
struct ScriptReply {
  // Both pointers are references taken in on_script_message. Copying the struct copies the
  // pointers without counting, so among all copies answer() must run exactly once: it uses up the
  // references.
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  // A success reaches the page as a JavaScript string holding the body's text, not as a parsed
  // value; a failure becomes an error message that rejects the page's promise. Main thread only,
  // since it touches the page's JavaScript context.
  void answer(const ReplyOutcome& outcome) const {
    if (outcome.ok) {
      JSCValue* value = jsc_value_new_string(context, outcome.body.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply, outcome.body.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

// A missing property comes back from JavaScriptCore as undefined, so it ends as nullopt just like
// a number or an object: nothing is converted to text.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::optional<std::string> text;
  if (value && jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    text = s;
    g_free(s);
  }
  if (value) g_object_unref(value);
  return text;
}

// Only a JSON object passes. "{}" is accepted, while absent text, broken JSON, "null" and "[1]"
// all give nullopt, so a command without arguments still has to send "{}".
std::optional<json::Value> invoke_arguments(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value || !value->is_object()) return std::nullopt;
  return std::move(*value);
}

// One part of a version "1.2.3-pre+build": its leading digits, 0 where there are none.
guint64 version_part(const std::string& version, std::size_t index) {
  // Skips `index` dots, then reads digits. For "1.2.3-pre" and index 2, `at` moves from 0 to 2 to
  // 4, and the reading stops at '-' with 3. For "1.2" and index 2 the second dot is not found and
  // the part is 0.
  std::size_t at = 0;
  for (std::size_t i = 0; i < index; ++i) {
    at = version.find('.', at);
    if (at == std::string::npos) return 0;
    ++at;
  }
  guint64 value = 0;
  // The bound on `value` ends the loop before it can overflow: the largest value that is still
  // extended is 65534, which gives at most 655349. "70000" is therefore read whole and then cut to
  // 65535.
  for (; at < version.size() && version[at] >= '0' && version[at] <= '9' && value < 65535; ++at)
    value = value * 10 + static_cast<guint64>(version[at] - '0');
  return std::min<guint64>(value, 65535);
}

// GTK sizes are whole logical pixels.
gint logical_pixels(double size) { return static_cast<gint>(size + 0.5); }

// Copies the surface into tightly packed RGBA bytes with straight alpha. The surface need not be
// an image in memory, so it is mapped to one first, and each way out has to unmap it again.
PlatformResult<RgbaImage> image_of_surface(cairo_surface_t* surface) {
  cairo_surface_t* image = cairo_surface_map_to_image(surface, nullptr);
  const cairo_format_t format = cairo_image_surface_get_format(image);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
    cairo_surface_unmap_image(surface, image);
    return unexpected(std::string("the webview's picture has an unknown pixel format"));
  }
  cairo_surface_flush(image);
  RgbaImage out;
  out.width = static_cast<std::uint32_t>(cairo_image_surface_get_width(image));
  out.height = static_cast<std::uint32_t>(cairo_image_surface_get_height(image));
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  // Rows may be padded, so the source is addressed by its stride, while the output takes exactly
  // width * 4 bytes a row.
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(image));
  const unsigned char* data = cairo_image_surface_get_data(image);
  std::uint8_t* p = out.pixels.data();
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      std::uint32_t argb;
      // Cairo stores a pixel as one 32-bit number in the machine's byte order. Reading it whole
      // and shifting gives the same channels on every machine, which picking single bytes would
      // not.
      std::memcpy(&argb, data + y * stride + x * 4, 4);
      // The top byte of RGB24 is unused and may hold anything, so such pixels count as opaque.
      const std::uint32_t a = format == CAIRO_FORMAT_ARGB32 ? argb >> 24 : 0xff;
      const auto channel = [&](int shift) -> std::uint8_t {
        const std::uint32_t c = (argb >> shift) & 0xff;  // premultiplied by alpha
        // Undoes the premultiplication, rounding to nearest: c = 64 with a = 128 gives (16320 +
        // 64) / 128 = 128. Alpha 0 is handled apart to avoid dividing by zero, and the minimum
        // keeps a channel larger than its alpha within a byte. At alpha 255 the value stays as it
        // was.
        return static_cast<std::uint8_t>(a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
      };
      *p++ = channel(16);
      *p++ = channel(8);
      *p++ = channel(0);
      *p++ = static_cast<std::uint8_t>(a);
    }
  }
  cairo_surface_unmap_image(surface, image);
  return out;
}

}  // namespace

// ---- WebkitWindow

WebkitWindow::WebkitWindow(WebkitWindows& owner, WindowSpec spec)
    : owner_(owner), label_(std::move(spec.label)), guard_(std::move(spec.guard)) {}

WebkitWindow::~WebkitWindow() = default;

// The signals get a raw `this`. It stays valid because the owner's list holds the window until
// on_destroy, which disconnects the webview's handlers before the window leaves the list.
void WebkitWindow::build(WebKitWebContext* context, const WindowSpec& spec) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
  const InnerSize size = opening_size(spec);
  // logical_pixels adds a half before cutting off the fraction, so 800.4 becomes 800 and 800.5
  // becomes 801.
  gtk_window_set_default_size(GTK_WINDOW(window_), logical_pixels(size.width), logical_pixels(size.height));

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandlerName, nullptr);
  // The signal's detail, after "::", has to be the name the handler was registered under, or no
  // message arrives.
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), this);
  // The three properties can be set only while the view is constructed, hence g_object_new with
  // all of them at once.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                       "is-controlled-by-automation", owner_.automated() ? TRUE : FALSE, nullptr));
  g_object_unref(content);  // the view holds it
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  // With no developer tools, the pages' console lines go to standard error (WebKit logs them there).
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);

  // The webview fills the window, so its size request is the window's minimum inner size.
  if (spec.min_width > 0 || spec.min_height > 0)
    gtk_widget_set_size_request(GTK_WIDGET(view_), spec.min_width > 0 ? logical_pixels(spec.min_width) : -1,
                                spec.min_height > 0 ? logical_pixels(spec.min_height) : -1);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  // Showing a GTK window does not show its children. The view is shown even when the window starts
  // hidden, so that a later show() of the window alone brings up the page.
  gtk_widget_show(GTK_WIDGET(view_));
  // Loading starts after the handlers are connected, so the first navigation already goes through
  // the guard and its commit is recorded for page_url(). A window that is not visible loads its
  // page as well.
  webkit_web_view_load_uri(view_, bundle_url(spec.url).c_str());
  if (spec.visible) gtk_widget_show(window_);
}

// The lambda writes to a local and uses the caller's `action` by reference, so this relies on
// run_on_main returning only once the lambda has run. Its false result means the main loop is
// gone; `open` left false means the loop ran but the window had been destroyed.
PlatformResult<void> WebkitWindow::on_widget(const std::function<void(GtkWindow*)>& action) {
  bool open = false;
  if (!run_on_main([&] {
        // window_ is tested and used in the same turn on the main thread, where on_destroy also
        // clears it, so it cannot vanish between the two.
        if (!window_) return;
        open = true;
        action(GTK_WINDOW(window_));
      }))
    return unexpected(std::string(kLoopEndedText));
  if (!open) return unexpected(std::string(kWindowClosedText));
  return {};
}

PlatformResult<void> WebkitWindow::show() {
  return on_widget([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}
PlatformResult<void> WebkitWindow::hide() {
  return on_widget([](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
}
PlatformResult<void> WebkitWindow::unminimize() { return on_widget(gtk_window_deiconify); }
PlatformResult<void> WebkitWindow::set_focus() { return on_widget(gtk_window_present); }
// Destroying the widget sends no "delete-event": CloseRequested is not raised and no handler can
// prevent this close. on_destroy still runs and raises Destroyed.
PlatformResult<void> WebkitWindow::close() {
  return on_widget([](GtkWindow* w) { gtk_widget_destroy(GTK_WIDGET(w)); });
}

PlatformResult<void> WebkitWindow::set_title(std::string_view title) {
  // A string_view need not end in a zero byte, which GTK expects, so the title is copied first.
  const std::string copy(title);
  return on_widget([&](GtkWindow* w) { gtk_window_set_title(w, copy.c_str()); });
}

PlatformResult<void> WebkitWindow::set_overlay_icon(std::optional<RgbaImage>) { return {}; }

// Returns a copy made under the lock, because on_load_changed may replace the text on the main
// thread while another thread asks for it.
std::string WebkitWindow::page_url() const {
  std::lock_guard lock(page_mutex_);
  return page_url_;
}

void WebkitWindow::snapshot(std::function<void(PlatformResult<RgbaImage>)> done) {
  // With no webview, `done` is called before snapshot returns; otherwise it runs later from the
  // main loop. Callers must cope with both.
  if (!view_) {
    done(unexpected(std::string(kWindowClosedText)));
    return;
  }
  // The C callback can carry only a pointer, so the function moves to the heap. The callback takes
  // it back into a unique_ptr, which frees it on the failing and the succeeding path alike. It
  // does not use the WebkitWindow, which may be gone by then.
  auto* call = new std::function<void(PlatformResult<RgbaImage>)>(std::move(done));
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(PlatformResult<RgbaImage>)>> done(
            static_cast<std::function<void(PlatformResult<RgbaImage>)>*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!surface) {
          std::string text = error ? error->message : "the webview took no picture";
          if (error) g_error_free(error);
          (*done)(unexpected(std::move(text)));
          return;
        }
        auto image = image_of_surface(surface);
        // The pixels have been copied into `image`, so the surface can go before `done` runs.
        cairo_surface_destroy(surface);
        (*done)(std::move(image));
      },
      call);
}

void WebkitWindow::deliver_event(const std::string& name, const std::string& payload) {
  // Tested at delivery, not when the event was emitted: a window closed or moved off the bundle in
  // between gets nothing.
  if (!view_ || !is_bundle_page(page_url())) return;
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  // Name and payload travel as named arguments of the script, not as part of its source, so quotes
  // or line breaks in them need no escaping. The payload arrives as a string of JSON text.
  g_variant_dict_insert(&args, "name", "s", name.c_str());
  g_variant_dict_insert(&args, "payload", "s", payload.c_str());
  // No callback is given, so an exception thrown in the page's deliver function is not reported
  // here.
  webkit_web_view_call_async_javascript_function(view_, "velnor.deliver(name, payload);", -1,
                                                 g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

gboolean WebkitWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer data) {
  // TRUE tells WebKit that the decision has been made here; FALSE leaves it to WebKit's default
  // handling. Each path that ignores a decision must therefore return TRUE.
  auto* self = static_cast<WebkitWindow*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Response decisions go to the default handling, as does every navigation of a window created
  // without a guard.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !self->guard_) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The guard sees an empty string when the request has no URI, so it has to decide on that too.
  if (self->guard_(uri ? uri : "")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void WebkitWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // Only a commit changes the recorded page. While a navigation is merely under way the old page
  // is still the one running, and its messages must keep counting as its own.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<WebkitWindow*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  std::lock_guard lock(self->page_mutex_);
  self->page_url_ = uri ? uri : "";
}

gboolean WebkitWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                         WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebkitWindow*>(data);
  // The reply may be given long after this handler has returned, so the reply and its context are
  // referenced here and released in ScriptReply::answer.
  const ScriptReply answer{webkit_script_message_reply_ref(reply),
                           JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  // Whoever handles the command may answer from another thread; posting the outcome keeps
  // JavaScriptCore and WebKit calls on the main thread.
  Reply channel([answer](ReplyOutcome outcome) {
    post_to_main([answer, outcome = std::move(outcome)] { answer.answer(outcome); });
  });
  std::optional<std::string> command;
  std::optional<json::Value> args;
  // A message that is no object leaves both values empty and falls into the rejection below, so
  // the page gets an answer instead of waiting.
  if (jsc_value_is_object(message)) {
    command = string_property(message, "command");
    args = invoke_arguments(string_property(message, "args"));
  }
  if (!command || !args) {
    channel.reject(std::string(kBadInvokeText));
    return TRUE;
  }
  // The page's URL is taken now, while the message is being handled, so a navigation that commits
  // before the command is answered does not change who counts as the caller.
  self->owner_.invoke(Invoke{std::move(*command), self->label_, self->page_url(), std::move(*args), std::move(channel)});
  return TRUE;
}

gboolean WebkitWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebkitWindow*>(data);
  WindowEvent event{WindowEvent::Kind::CloseRequested};
  // The event goes by reference and a handler may set prevent_close on it. TRUE then stops GTK's
  // default, which is to destroy the window; FALSE lets it go on to on_destroy.
  self->owner_.raise(*self, event);
  return event.prevent_close ? TRUE : FALSE;
}

void WebkitWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebkitWindow*>(data);
  // forget() drops the list's reference, which may be the last one; `keep` holds the object until
  // this function ends.
  const auto keep = self->shared_from_this();
  // The view may outlive its window for a while (WebKit's own references): nothing of it reaches us now.
  if (self->view_) {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(self->view_), self);
    g_signal_handlers_disconnect_by_data(self->view_, self);
  }
  // Cleared before the event is raised, so a handler that calls back into this window gets the
  // closed-window error instead of touching dying widgets.
  self->window_ = nullptr;
  self->view_ = nullptr;
  WindowEvent event{WindowEvent::Kind::Destroyed};
  // The window is still listed while the handlers run: find() returns it and its label stays taken
  // until forget().
  self->owner_.raise(*self, event);
  self->owner_.forget(*self);
}

gboolean WebkitWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebkitWindow*>(data);
  WindowEvent event{WindowEvent::Kind::Focused};
  self->owner_.raise(*self, event);
  // FALSE lets GTK carry on with its own focus handling; the event is only observed.
  return FALSE;
}

gboolean WebkitWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebkitWindow*>(data);
  WindowEvent event{WindowEvent::Kind::Unfocused};
  self->owner_.raise(*self, event);
  return FALSE;
}

// ---- Automation

std::optional<WebkitAutomation> requested_automation(const std::vector<std::string>& args, std::string name,
                                                      std::string version) {
  // The search starts after the program path, and the minimum keeps the start within an empty
  // list. The match is exact, so "--automation=1" does not count.
  if (std::find(args.begin() + std::min<std::size_t>(1, args.size()), args.end(), kAutomationArg) == args.end())
    return std::nullopt;
  return WebkitAutomation{std::move(name), std::move(version)};
}

std::vector<std::string> remove_inspector_variables(const std::vector<std::string>& args) {
  std::vector<std::string> names;
  // Only whether automation is asked for matters here, so the name and version are left empty.
  if (requested_automation(args, {}, {})) return names;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with(kInspectorVariablePrefix)) names.emplace_back(text.substr(0, text.find('=')));
  }
  // Removal waits until the walk is over, because unsetenv changes the very array that `environ`
  // points to. The names are copies, so they do not depend on the entries being removed.
  for (const std::string& name : names) ::unsetenv(name.c_str());
  return names;
}

void WebkitWindows::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<WebkitWindows*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  // automation_ holds a value here, since the constructor connects this signal only when it does.
  webkit_application_info_set_name(info, self->automation_->name.c_str());
  const std::string& version = self->automation_->version;
  webkit_application_info_set_version(info, version_part(version, 0), version_part(version, 1),
                                      version_part(version, 2));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), self);
}

WebKitWebView* WebkitWindows::on_automation_view(WebKitAutomationSession*, gpointer data) {
  auto* self = static_cast<WebkitWindows*>(data);
  std::lock_guard lock(self->mutex_);
  // The list is in order of creation, so this is the oldest window that still has a webview. With
  // none, the session gets no view.
  for (const auto& w : self->windows_)
    if (w->view()) return w->view();
  return nullptr;
}

// ---- WebkitWindows

WebkitWindows::WebkitWindows(std::optional<WebkitAutomation> automation)
    : automation_(std::move(automation)), context_(webkit_web_context_new()) {
  // Registered in the constructor so that the scheme is known to the context before a webview can
  // load from it.
  webkit_web_context_register_uri_scheme(context_, std::string(kBundleScheme).c_str(), serve_bundle, nullptr,
                                         nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context_),
                                                         std::string(kBundleScheme).c_str());
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

WebkitWindows::~WebkitWindows() {
  std::vector<std::shared_ptr<WebkitWindow>> windows;
  {
    std::lock_guard lock(mutex_);
    // What the handlers reach may be gone by now: windows destroyed here raise nothing.
    events_.reset();
    invoke_.reset();
    // A copy is walked because closing a window runs on_destroy, whose forget() locks the mutex
    // and erases from windows_. For the same reason the lock ends before the windows are closed.
    windows = windows_;
  }
  run_on_main([&] {
    for (const auto& w : windows)
      if (w->view()) (void)w->close();
  });
  // One web context of the process may allow automation: this one lets go of it before it goes.
  if (automation_) webkit_web_context_set_automation_allowed(context_, FALSE);
  g_object_unref(context_);
}

PlatformResult<std::shared_ptr<Window>> WebkitWindows::create(WindowSpec spec) {
  std::shared_ptr<WebkitWindow> made;
  bool taken = false;
  // Exactly one of three outcomes is left behind: `made` is set, `taken` is set, or neither, which
  // means the lambda never ran because the loop had ended.
  run_on_main([&] {
    std::shared_ptr<WebkitWindow> window;
    {
      std::lock_guard lock(mutex_);
      // The label is checked and the window added under one lock, so two windows cannot end up
      // with the same label.
      for (const auto& w : windows_)
        if (w->label() == spec.label) {
          taken = true;
          return;
        }
      // The constructor gets its own copy of `spec` to move from; build() and the error text below
      // still need the original.
      window = std::make_shared<WebkitWindow>(*this, spec);
      windows_.push_back(window);
    }
    // Built after the lock is released, because the window's signal handlers reach raise, invoke
    // and forget, which lock the same non-recursive mutex. Until then the listed window has a null
    // view, which deliver_event and on_automation_view skip.
    window->build(context_, spec);
    made = std::move(window);
  });
  if (made) return std::shared_ptr<Window>(std::move(made));
  if (taken) return unexpected("a window labelled '" + spec.label + "' exists already");
  return unexpected(std::string(kLoopEndedText));
}

std::shared_ptr<WebkitWindow> WebkitWindows::find_webkit(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (const auto& w : windows_)
    if (w->label() == label) return w;
  return nullptr;
}

std::shared_ptr<Window> WebkitWindows::find(std::string_view label) { return find_webkit(label); }

void WebkitWindows::on_window_event(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  // A new handler replaces the old one. raise holds its own shared pointer, so a call already
  // running keeps the old handler alive to its end.
  events_ = std::make_shared<WindowEventHandler>(std::move(handler));
}

void WebkitWindows::on_invoke(InvokeHandler handler) {
  std::lock_guard lock(mutex_);
  invoke_ = std::make_shared<InvokeHandler>(std::move(handler));
}

std::string WebkitWindows::layer_name() const {
  // The WebKitGTK library this process runs with, which may be newer than the one it was built against.
  return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
         "." + std::to_string(webkit_get_micro_version());
}

// Success means only that the delivery was posted. The windows are those listed now, so one
// created before the delivery runs does not get this event, and the posted task keeps the listed
// ones alive until then.
PlatformResult<void> WebkitWindows::emit(std::string_view event, std::string payload) {
  std::vector<std::shared_ptr<WebkitWindow>> windows;
  {
    std::lock_guard lock(mutex_);
    windows = windows_;
  }
  post_to_main([windows = std::move(windows), name = std::string(event), payload = std::move(payload)] {
    for (const auto& w : windows) w->deliver_event(name, payload);
  });
  return {};
}

void WebkitWindows::raise(WebkitWindow& window, WindowEvent& event) {
  std::shared_ptr<WindowEventHandler> handler;
  {
    std::lock_guard lock(mutex_);
    // Called without the lock, so the handler may itself create, find or close windows or set
    // another handler.
    handler = events_;
  }
  if (handler && *handler) (*handler)(window, event);
}

void WebkitWindows::invoke(Invoke invoke) {
  std::shared_ptr<InvokeHandler> handler;
  {
    std::lock_guard lock(mutex_);
    handler = invoke_;
  }
  // With no handler set, an empty one is passed on, so deliver_invoke still receives the message
  // together with its reply channel.
  deliver_invoke(handler ? *handler : InvokeHandler{}, std::move(invoke));
}

void WebkitWindows::forget(const WebkitWindow& window) {
  std::lock_guard lock(mutex_);
  // Compared by address, not by label, so exactly the destroyed window leaves; its label is free
  // for create() from here on.
  std::erase_if(windows_, [&](const auto& w) { return w.get() == &window; });
}

}  // namespace velnor::platform::gtk
