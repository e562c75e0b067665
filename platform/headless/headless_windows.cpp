#include "platform/headless/headless_windows.h"

#include <algorithm>
#include <utility>

namespace velnor::platform {
namespace {

class HeadlessTrayIcon final : public TrayIcon {
 public:
  explicit HeadlessTrayIcon(std::string id) : id_(std::move(id)) {}
  const std::string& id() const override { return id_; }
  PlatformResult<void> set_icon(RgbaImage) override { return {}; }
  PlatformResult<void> set_tooltip(std::string_view) override { return {}; }

 private:
  const std::string id_;
};

template <class T, class Key>
std::shared_ptr<T> find_in(const std::vector<std::shared_ptr<T>>& items, std::string_view key, Key key_of) {
  const auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return key_of(*item) == key; });
  return it == items.end() ? nullptr : *it;
}

}  // namespace

HeadlessWindow::HeadlessWindow(const WindowSpec& spec)
    : label_(spec.label), size_(opening_size(spec)), min_{spec.min_width, spec.min_height} {}

PlatformResult<std::shared_ptr<Window>> HeadlessWindows::create(WindowSpec spec) {
  std::lock_guard lock(mutex_);
  if (find_in(windows_, spec.label, [](const Window& w) { return w.label(); }))
    return unexpected("a window labelled '" + spec.label + "' exists already");
  auto window = std::make_shared<HeadlessWindow>(spec);
  windows_.push_back(window);
  return std::shared_ptr<Window>(window);
}

std::shared_ptr<Window> HeadlessWindows::find(std::string_view label) {
  std::lock_guard lock(mutex_);
  return find_in(windows_, label, [](const Window& w) { return w.label(); });
}

void HeadlessWindows::on_window_event(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  events_ = std::move(handler);
}

void HeadlessWindows::on_invoke(InvokeHandler handler) {
  std::lock_guard lock(mutex_);
  invoke_ = std::move(handler);
}

std::string HeadlessWindows::layer_name() const { return std::string(kHeadlessLayerName); }

PlatformResult<std::shared_ptr<TrayIcon>> HeadlessTray::create(TraySpec spec) {
  std::lock_guard lock(mutex_);
  if (find_in(icons_, spec.id, [](const TrayIcon& i) { return i.id(); }))
    return unexpected("a tray icon '" + spec.id + "' exists already");
  auto icon = std::make_shared<HeadlessTrayIcon>(std::move(spec.id));
  icons_.push_back(icon);
  return std::shared_ptr<TrayIcon>(icon);
}

std::shared_ptr<TrayIcon> HeadlessTray::find(std::string_view id) {
  std::lock_guard lock(mutex_);
  return find_in(icons_, id, [](const TrayIcon& i) { return i.id(); });
}

}  // namespace velnor::platform
