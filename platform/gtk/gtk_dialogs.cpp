/*
 * Shows a file chooser on the main thread while the asking thread waits for the answer.
 * run_on_main only puts the dialog up and returns; the response signal comes later from the event
 * loop, stores the path in a shared Choice and wakes the waiter. The waiter also gives up when the
 * loop ends. Filters are turned into glob patterns that ignore letter case.
 */
#include "platform/gtk/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/gtk/main_thread.h"

namespace velnor::platform::gtk {
namespace {

// Owned jointly by the waiting thread and the signal handler, since the waiter may leave while the
// dialog is still open. The mutex guards done and path.
struct Choice {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  std::optional<std::filesystem::path> path;
};

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the floating reference
  }
}

}  // namespace

std::string extension_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    if (ascii_letter(c)) {
      // ASCII letters differ by case in bit 0x20 alone: 'G' (0x47) gives 'g' (0x67), and clearing
      // the bit gives 'G' back, so the pattern gets "[gG]".
      const char lower = static_cast<char>(c | 0x20);
      pattern.append("[").push_back(lower);
      pattern.push_back(static_cast<char>(lower & ~0x20));
      pattern.push_back(']');
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // A class of one character takes away its special meaning: '*' becomes "[*]".
      pattern.append("[").push_back(c);
      pattern.push_back(']');
    } else {
      pattern.push_back(c);
    }
  }
  return pattern;
}

std::optional<std::filesystem::path> GtkDialogs::pick_file(const OpenFileDialog& dialog) {
  // Waiting here would stop the very loop that has to deliver the response.
  if (on_main_thread()) {
    std::fprintf(stderr, "velnor: a file dialog was asked for on the main thread; answered as cancelled\n");
    return std::nullopt;
  }
  auto choice = std::make_shared<Choice>();
  const bool ran = run_on_main([&] {
    GtkWidget* widget = gtk_file_chooser_dialog_new(dialog.title.empty() ? nullptr : dialog.title.c_str(), nullptr,
                                                    GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(widget);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    if (dialog.start_folder) gtk_file_chooser_set_current_folder(chooser, dialog.start_folder->c_str());
    add_filters(chooser, dialog.filters);
    // The signal connection owns this heap copy of the pointer; its destroy callback deletes it
    // when the handler is released with the dialog.
    auto* held = new std::shared_ptr<Choice>(choice);
    g_signal_connect_data(
        widget, "response",
        G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
          auto& c = **static_cast<std::shared_ptr<Choice>*>(data);
          std::optional<std::filesystem::path> path;
          // Any other response, such as Cancel or closing the window, leaves the path empty.
          if (response == GTK_RESPONSE_ACCEPT) {
            if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
              path = std::filesystem::path(name);
              g_free(name);
            }
          }
          {
            std::lock_guard lock(c.mutex);
            // The first response wins; a later one cannot change a path the waiter may be reading.
            if (!c.done) c.path = std::move(path);
            c.done = true;
          }
          c.changed.notify_all();
          // Comes last, as destroying the dialog can release the handler's hold on the Choice that
          // c refers to.
          gtk_widget_destroy(GTK_WIDGET(d));
        }),
        held, +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Choice>*>(data); },
        GConnectFlags{});
    gtk_widget_show(widget);
  });
  if (!ran) return std::nullopt;
  // A dialog still open when the event loop ends answers none, so the caller is not held for ever.
  std::unique_lock lock(choice->mutex);
  // The end of the loop does not signal this condition variable, so the wait wakes every 200 ms to
  // ask for it.
  while (!choice->changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return choice->done; }))
    if (loop_has_ended()) return std::nullopt;
  return choice->path;
}

}  // namespace velnor::platform::gtk
