/*
 * Drives the real GTK file chooser from both sides: a worker thread waits in pick_file while the
 * main thread finds the open dialog, answers it and keeps the loop running. The choice is read
 * once the worker has been joined.
 */
#include "platform/gtk/gtk_dialogs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "desktop_session.h"

namespace velnor::platform::gtk {
namespace {

using testing::pump_until;

// Polls the top-level windows until a visible file chooser turns up, and returns null if none does
// within pump_until's default of 10000 ms.
GtkFileChooserDialog* open_chooser() {
  GtkFileChooserDialog* found = nullptr;
  pump_until([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        found = GTK_FILE_CHOOSER_DIALOG(w->data);
    // Only the list belongs to the caller; the windows in it do not.
    g_list_free(windows);
    return found != nullptr;
  });
  return found;
}

class GtkDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VELNOR_NEED_DESKTOP();
    // The process id keeps test programs running side by side out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("velnor-dialog-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    // The extension differs in case from the filter "velnorbackup" used below.
    std::ofstream(folder_ / "backup.VelnorBackup") << "x";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // Opens the dialog on a worker, lets `act` answer it on the main thread, and returns the choice.
  std::optional<std::filesystem::path> pick(const OpenFileDialog& dialog,
                                            const std::function<void(GtkFileChooserDialog*)>& act) {
    std::atomic<bool> done{false};
    std::optional<std::filesystem::path> chosen;
    std::thread worker([&] {
      chosen = dialogs_.pick_file(dialog);
      done = true;
    });
    GtkFileChooserDialog* chooser = open_chooser();
    // Not fatal on purpose of the thread: leaving here with the worker unjoined would terminate
    // the process.
    EXPECT_NE(chooser, nullptr);
    if (chooser) act(chooser);
    // The answer still has to travel back to the worker through the main loop, so the loop runs
    // until pick_file has returned; only then can the join not block.
    EXPECT_TRUE(pump_until([&] { return done.load(); }));
    worker.join();
    return chosen;
  }

  GtkDialogs dialogs_;
  std::filesystem::path folder_;
};

TEST_F(GtkDialogsTest, AnswersTheChosenFileWithTheDialogsTitleAndFilters) {
  const OpenFileDialog dialog{"Restore a backup", folder_, {{"Velnor backup", {"velnorbackup"}}, {"Any", {"*"}}}};
  const auto chosen = pick(dialog, [&](GtkFileChooserDialog* chooser) {
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Restore a backup");
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
    ASSERT_EQ(g_slist_length(filters), 2u);
    EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "Velnor backup");
    g_slist_free(filters);
    const auto file = folder_ / "backup.VelnorBackup";
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), file.c_str());
    // The chooser loads its folder asynchronously, so the selection takes effect some time after
    // the request. Accepting before that could answer without a file.
    ASSERT_TRUE(pump_until([&] {
      gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
      const bool selected = name && file == name;
      g_free(name);
      return selected;
    }));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  });
  EXPECT_EQ(chosen, folder_ / "backup.VelnorBackup");
}

TEST_F(GtkDialogsTest, CancellingOrClosingAnswersNone) {
  // GTK_RESPONSE_DELETE_EVENT is the response a dialog gives when its window is closed.
  for (const int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_DELETE_EVENT}) {
    const auto chosen = pick(OpenFileDialog{}, [&](GtkFileChooserDialog* chooser) {
      gtk_dialog_response(GTK_DIALOG(chooser), response);
    });
    EXPECT_FALSE(chosen) << response;
  }
  // On the main thread the dialog would block the loop it needs: it answers none at once.
  EXPECT_FALSE(dialogs_.pick_file(OpenFileDialog{}));
}

}  // namespace
}  // namespace velnor::platform::gtk
