/*
 * Simulates windows as plain state that tests can read and steer. Each operation on a window
 * records its name, then changes the state unless a fault is set. The window list finds windows by
 * label among those not closed, and plays the user's and the page's part: closing, navigating and
 * invoking commands. Handlers are copied under the list's mutex and called after it is released,
 * so they can call back into the list.
 */
#include "platform/window/fake_windows.h"

#include <algorithm>

namespace velnor::platform {

FakeWindow::FakeWindow(WindowSpec spec) : label_(std::move(spec.label)), guard_(std::move(spec.guard)) {
  state_.title = std::move(spec.title);
  // Must come before the next line, which moves the URL out of spec.
  state_.page_url = bundle_url(spec.url);
  state_.url = std::move(spec.url);
  const InnerSize size = opening_size(spec);
  state_.width = size.width;
  state_.height = size.height;
  state_.min_width = spec.min_width;
  state_.min_height = spec.min_height;
  state_.visible = spec.visible;
}

// The caller holds mutex_. The call is logged before the fault is looked at, so failed attempts
// appear in the log too.
PlatformResult<void> FakeWindow::record(const char* call) {
  state_.calls.emplace_back(call);
  if (fault_) return unexpected(*fault_);
  return {};
}

PlatformResult<void> FakeWindow::show() {
  std::lock_guard lock(mutex_);
  auto r = record("show");
  if (r) state_.visible = true;
  return r;
}

PlatformResult<void> FakeWindow::hide() {
  std::lock_guard lock(mutex_);
  auto r = record("hide");
  if (r) {
    state_.visible = false;
    // A hidden window cannot keep the focus, and showing it again does not give it back.
    state_.focused = false;
  }
  return r;
}

PlatformResult<void> FakeWindow::unminimize() {
  std::lock_guard lock(mutex_);
  auto r = record("unminimize");
  if (r) state_.minimized = false;
  return r;
}

PlatformResult<void> FakeWindow::set_focus() {
  std::lock_guard lock(mutex_);
  auto r = record("set_focus");
  if (r) state_.focused = true;
  return r;
}

PlatformResult<void> FakeWindow::set_title(std::string_view title) {
  std::lock_guard lock(mutex_);
  auto r = record("set_title");
  if (r) state_.title = std::string(title);
  return r;
}

PlatformResult<void> FakeWindow::set_overlay_icon(std::optional<RgbaImage> image) {
  std::lock_guard lock(mutex_);
  auto r = record("set_overlay_icon");
  if (r) state_.overlay = std::move(image);
  return r;
}

PlatformResult<void> FakeWindow::close() {
  std::lock_guard lock(mutex_);
  auto r = record("close");
  // Closing only sets a flag: holders of the window can still read its state, and the list skips
  // it from then on.
  if (r) state_.closed = true;
  return r;
}

FakeWindow::State FakeWindow::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void FakeWindow::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  fault_ = std::move(error);
}

// Stands for the user's action, so it is neither logged nor subject to the fault.
void FakeWindow::minimize() {
  std::lock_guard lock(mutex_);
  state_.minimized = true;
  state_.focused = false;
}

void FakeWindow::resize(double width, double height) {
  std::lock_guard lock(mutex_);
  // Sizes below the minimum are raised to it: with a minimum width of 400, asking for 300 gives
  // 400.
  state_.width = std::max(width, state_.min_width);
  state_.height = std::max(height, state_.min_height);
}

void FakeWindow::set_page_url(std::string url) {
  std::lock_guard lock(mutex_);
  state_.page_url = std::move(url);
}

PlatformResult<std::shared_ptr<Window>> FakeWindows::create(WindowSpec spec) {
  std::lock_guard lock(mutex_);
  if (create_fault_) return unexpected(*create_fault_);
  // A closed window frees its label for a new one. Reading the state takes the window's mutex
  // while the list's is held, so code holding a window's mutex must not call into the list.
  const bool taken = std::any_of(windows_.begin(), windows_.end(), [&](const auto& w) {
    return w->label() == spec.label && !w->state().closed;
  });
  if (taken) return unexpected("a window labelled `" + spec.label + "` already exists");
  auto window = std::make_shared<FakeWindow>(std::move(spec));
  windows_.push_back(window);
  return std::shared_ptr<Window>(window);
}

std::shared_ptr<Window> FakeWindows::find(std::string_view label) { return window(label); }

void FakeWindows::on_window_event(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::shared_ptr<FakeWindow> FakeWindows::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  for (const auto& w : windows_)
    if (w->label() == label && !w->state().closed) return w;
  return nullptr;
}

std::vector<std::string> FakeWindows::labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& w : windows_)
    if (!w->state().closed) out.push_back(w->label());
  return out;
}

// Returns false both when no open window has the label and when the handler vetoes the close by
// setting prevent_close. The shared pointer keeps the window alive through both events.
bool FakeWindows::request_close(std::string_view label) {
  const auto w = window(label);
  if (!w) return false;
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  WindowEvent event{WindowEvent::Kind::CloseRequested, false};
  if (handler) handler(*w, event);
  if (event.prevent_close) return false;
  (void)w->close();
  WindowEvent destroyed{WindowEvent::Kind::Destroyed, false};
  if (handler) handler(*w, destroyed);
  return true;
}

// A window without a guard may go anywhere. A refused URL leaves the page address as it was, and
// the opening URL in the state does not change either way.
bool FakeWindows::navigate(std::string_view label, std::string_view url) {
  const auto w = window(label);
  if (!w) return false;
  const bool allowed = !w->guard() || w->guard()(url);
  if (allowed) w->set_page_url(std::string(url));
  return allowed;
}

void FakeWindows::on_invoke(InvokeHandler handler) {
  std::lock_guard lock(mutex_);
  invoke_handler_ = std::move(handler);
}

std::string FakeWindows::layer_name() const { return std::string(kFakeLayerName); }

// True means that an open window was found and the call handed over, not that the command
// succeeded; the outcome goes through the reply.
bool FakeWindows::invoke_from(std::string_view label, std::string command, Payload payload, Reply::Deliver deliver) {
  const auto w = window(label);
  if (!w) return false;
  InvokeHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = invoke_handler_;
  }
  // The page address is read at the time of the call, so after a navigation the command carries
  // the new page and not the opening one.
  deliver_invoke(handler, Invoke{std::move(command), w->label(), w->state().page_url, std::move(payload),
                                 Reply(std::move(deliver))});
  return true;
}

void FakeWindows::fail_create_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  create_fault_ = std::move(error);
}

}  // namespace velnor::platform
