#pragma once
// Windows and webviews on GTK 3 and WebKitGTK. Every window holds one webview of the program's own web
// context, which serves the bundle (bundle_files.h) from kBundleScheme://kBundleHost/ with the bundle's
// content policy; other hosts of the scheme are not found. The scheme is a secure one, so its pages have
// the web platform's secure-context features.
//
// The IPC bridge: each webview has the script message handler "velnor"; a message is an object with the
// command's name ("command") and the JSON text of its arguments ("args"), answered through the message's
// reply. The calling page is the window's last committed page: an invoke reaches the command handler only
// through deliver_invoke, which refuses every page outside the bundle. Events go, as the call
// velnor.deliver(name, payload JSON text), to the windows whose committed page is a bundle page.
//
// Navigation policy: each navigation of a window's main frame asks the window's guard; a refused one is
// ignored and the page stays as it is. Requests for new windows (window.open, target="_blank") are
// ignored: windows of their own are the program's pop-outs, opened by its commands with create().
//
// A window has no taskbar overlay on this desktop; set_overlay_icon succeeds and draws nothing.
//
// Automation (WebDriver through WebKitWebDriver) is off unless the layer is built with a WebkitAutomation:
// then the web context allows it, every webview is created controlled by automation, and a session that
// asks for a browsing context gets the first window's webview (the program's main window, which is its
// first), with the page it has loaded. A user's run never allows it.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/events/event_sink.h"
#include "platform/window/windows.h"

namespace velnor::platform::gtk {

/// The name of the script message handler of the bridge (window.webkit.messageHandlers.velnor).
inline constexpr const char* kBridgeHandlerName = "velnor";
inline constexpr std::string_view kWindowClosedText = "the window is closed";
inline constexpr std::string_view kBadInvokeText = "the invoke carries no command name or no JSON arguments";

/// The program argument that starts it for WebDriver; nothing else allows automation.
inline constexpr std::string_view kAutomationArg = "--automation";

/// What a WebDriver session is told of the application it drives.
struct WebkitAutomation {
  std::string name;     // "Velnor"
  std::string version;  // "1.2.3"; parts that are not numbers count as 0
};

/// The automation that `args` (the process's, program path first) ask for: some only when one of them,
/// after the program path, is exactly kAutomationArg.
std::optional<WebkitAutomation> requested_automation(const std::vector<std::string>& args, std::string name,
                                                      std::string version);

/// The start of the names of the environment variables that open WebKit's remote inspector
/// (WEBKIT_INSPECTOR_SERVER, WEBKIT_INSPECTOR_HTTP_SERVER and their kin): a server on the address they
/// give, through which any local process attaches to the page and runs script in it.
inline constexpr std::string_view kInspectorVariablePrefix = "WEBKIT_INSPECTOR_";

/// Removes every variable whose name starts with kInspectorVariablePrefix from the process environment,
/// unless `args` ask for automation (requested_automation), whose WebDriver hands the program its own.
/// The names removed, for a line on standard error. Call before the window layer starts and before any
/// other thread runs: it changes the environment.
std::vector<std::string> remove_inspector_variables(const std::vector<std::string>& args);

class WebkitWindows;

class WebkitWindow final : public Window, public std::enable_shared_from_this<WebkitWindow> {
 public:
  WebkitWindow(WebkitWindows& owner, WindowSpec spec);
  ~WebkitWindow() override;

  const std::string& label() const override { return label_; }
  PlatformResult<void> show() override;
  PlatformResult<void> hide() override;
  PlatformResult<void> unminimize() override;
  PlatformResult<void> set_focus() override;
  PlatformResult<void> set_title(std::string_view title) override;
  PlatformResult<void> set_overlay_icon(std::optional<RgbaImage> image) override;
  PlatformResult<void> close() override;

  /// The URI of the last page the webview committed to ("" before the first).
  std::string page_url() const;
  /// Takes a picture of the webview's visible area; `done` runs on the main thread. Main thread only.
  void snapshot(std::function<void(PlatformResult<RgbaImage>)> done);

  // Main thread only, for the window layer itself.
  void build(WebKitWebContext* context, const WindowSpec& spec);
  WebKitWebView* view() const { return view_; }
  void deliver_event(const std::string& name, const std::string& payload);

 private:
  // Runs `action` on the main thread while the window exists.
  PlatformResult<void> on_widget(const std::function<void(GtkWindow*)>& action);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer);
  static void on_destroy(GtkWidget*, gpointer);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer);

  WebkitWindows& owner_;
  const std::string label_;
  const NavigationGuard guard_;
  GtkWidget* window_ = nullptr;  // main thread; null once destroyed
  WebKitWebView* view_ = nullptr;
  mutable std::mutex page_mutex_;
  std::string page_url_;
};

class WebkitWindows final : public Windows, public EventSink {
 public:
  /// Main thread only, after open_display(). Without `automation` no WebDriver session can start.
  explicit WebkitWindows(std::optional<WebkitAutomation> automation = std::nullopt);
  ~WebkitWindows() override;
  WebkitWindows(const WebkitWindows&) = delete;
  WebkitWindows& operator=(const WebkitWindows&) = delete;

  PlatformResult<std::shared_ptr<Window>> create(WindowSpec spec) override;
  std::shared_ptr<Window> find(std::string_view label) override;
  void on_window_event(WindowEventHandler handler) override;
  void on_invoke(InvokeHandler handler) override;
  std::string layer_name() const override;
  PlatformResult<void> emit(std::string_view event, std::string payload) override;

  /// The window of that label as this layer's own type, or nullptr.
  std::shared_ptr<WebkitWindow> find_webkit(std::string_view label);

  // For the windows: their events and invokes, on the main thread.
  void raise(WebkitWindow& window, WindowEvent& event);
  void invoke(Invoke invoke);
  void forget(const WebkitWindow& window);

  /// Whether webviews are created controlled by automation.
  bool automated() const { return automation_.has_value(); }

 private:
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer);
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer);

  const std::optional<WebkitAutomation> automation_;
  WebKitWebContext* context_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<WebkitWindow>> windows_;
  std::shared_ptr<WindowEventHandler> events_;
  std::shared_ptr<InvokeHandler> invoke_;
};

}  // namespace velnor::platform::gtk
