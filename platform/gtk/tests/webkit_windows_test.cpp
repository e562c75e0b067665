/*
 * Runs the window layer against real GTK windows that show the embedded page, and checks both
 * sides: what the page sees through scripts, and what the program sees through its handlers. The
 * fixture builds a layer for each test and answers a few commands; open() makes a window and waits
 * for its page. GTK and WebKit work happens in the main loop, so a test starts something and then
 * pumps the loop until the effect shows or a limit is reached. The automation request tests at the
 * end need no window and work on argument lists and environment variables.
 */
#include "platform/gtk/webkit_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "desktop_session.h"
#include "json/writer.h"
#include "platform/gtk/bundle_files.h"
#include "webview_support.h"

namespace velnor::platform::gtk {
namespace {

using testing::pump_until;
using testing::page_json;
using testing::run_script;
using testing::wait_for_page;

// One echo call as the handler received it, with the payload written back to JSON text.
struct Seen {
  std::string command, webview, page_url, payload;
};

class WebkitWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stands before the layer is built; windows_ is an optional so that its construction can wait
    // until here.
    VELNOR_NEED_DESKTOP();
    windows_.emplace();
    windows_->on_invoke([this](Invoke& invoke) {
      if (invoke.command == "echo") {
        // Only echo is recorded, so the size of seen_ tells whether an echo got through to the
        // handler.
        seen_.push_back({invoke.command, invoke.webview, invoke.page_url,
                         json::to_json(std::get<json::Value>(invoke.payload))});
        invoke.reply.resolve(json::to_json(std::get<json::Value>(invoke.payload)));
        return true;
      }
      if (invoke.command == "fail") {
        // The quotes show whether the text is escaped properly on its way into the page.
        invoke.reply.reject("it \"failed\"");
        return true;
      }
      if (invoke.command == "later") {  // answered from another thread, after the handler returned
        // The reply is moved into the thread, which goes on after this call and cannot rely on
        // `invoke`.
        std::thread([reply = std::move(invoke.reply)]() mutable { reply.resolve("42"); }).detach();
        return true;
      }
      // False leaves the command unanswered here; the page then gets the layer's "Command ... not
      // found".
      return false;
    });
  }

  // Returns null when the window could not be made, so callers assert on the result. A page that
  // does not load is reported as a failure, but its window is still returned.
  std::shared_ptr<WebkitWindow> open(std::string label, std::string url, NavigationGuard guard = {}) {
    WindowSpec spec{.label = std::move(label), .title = "Velnor", .url = std::move(url), .width = 640, .height = 480,
                    .visible = true, .guard = std::move(guard)};
    // Taken before the spec is moved into create(), after which its url can no longer be relied
    // on.
    const std::string page = bundle_url(spec.url);
    auto created = windows_->create(std::move(spec));
    EXPECT_TRUE(created) << (created ? "" : created.error());
    if (!created) return nullptr;
    auto window = std::dynamic_pointer_cast<WebkitWindow>(*created);
    EXPECT_TRUE(wait_for_page(*window, page)) << window->page_url();
    return window;
  }

  std::vector<Seen> seen_;
  std::vector<std::string> asked_;
  std::optional<WebkitWindows> windows_;  // last: its windows go first
};

// True when every pixel equals the first one. Byte i is compared with byte i % 4, the same channel
// of the first pixel: in {1,2,3,255, 1,2,9,255} byte 6 is held against byte 2, and 9 against 3
// gives false. An image of one pixel or none counts as uniform.
bool uniform(const RgbaImage& image) {
  for (std::size_t i = 4; i < image.pixels.size(); ++i)
    if (image.pixels[i] != image.pixels[i % 4]) return false;
  return true;
}

TEST_F(WebkitWindowsTest, ShowsTheEmbeddedPageAndItsPictureIsNotEmpty) {
  auto window = open("main", "index.html");
  ASSERT_TRUE(window);
  // The page's modules have run: with no command known here the profile's state cannot be read, and the
  // page shows its diagnostics view with the rows of what it asked.
  ASSERT_TRUE(pump_until([&] {
    // Scripts hand back their result as JSON text, hence the comparison with a string.
    return run_script(window->view(), "return document.querySelectorAll('[aria-label=\"Profile state\"] dt').length;") != "0";
  }));
  // The outer optional says whether the callback has run, the inner result whether the picture was
  // taken.
  std::optional<PlatformResult<RgbaImage>> picture;
  window->snapshot([&](PlatformResult<RgbaImage> image) { picture = std::move(image); });
  ASSERT_TRUE(pump_until([&] { return picture.has_value(); }, 20000));
  ASSERT_TRUE(*picture) << picture->error();
  const RgbaImage& image = **picture;
  EXPECT_GE(image.width, 100u);
  EXPECT_GE(image.height, 100u);
  // Four bytes a pixel with no padding between rows; the width is widened first so that the
  // product is not computed in 32 bits.
  EXPECT_EQ(image.pixels.size(), std::size_t{image.width} * image.height * 4);
  // A blank page would pass the size checks above, but not this one.
  EXPECT_FALSE(uniform(image));
  // The layer names itself by the library the process runs with.
  EXPECT_TRUE(windows_->layer_name().starts_with("WebKitGTK 2.")) << windows_->layer_name();
}

TEST_F(WebkitWindowsTest, PagesOfTheBundleInvokeAndGetTheAnswers) {
  auto window = open("main", "index.html?popout=a%20b");
  ASSERT_TRUE(window);
  // Drops anything the page may have echoed while loading, so that the count below covers this
  // test's calls.
  seen_.clear();
  // Object keys come back sorted at both levels, alpha before zeta and a before b, while the array
  // keeps its order.
  EXPECT_EQ(page_json(window->view(), "velnor.invoke('echo', {zeta: [1, 'x'], alpha: {b: 2, a: 1}})"),
            R"({"alpha":{"a":1,"b":2},"zeta":[1,"x"]})");
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].webview, "main");
  // The query arrives as it was written, with %20 still encoded.
  EXPECT_EQ(seen_[0].page_url, "velnor-app://bundle/index.html?popout=a%20b");
  EXPECT_EQ(seen_[0].payload, R"({"alpha":{"a":1,"b":2},"zeta":[1,"x"]})");
  // The reply's text is taken as JSON, so the page gets the number 42 and not a string.
  EXPECT_EQ(run_script(window->view(), "return await velnor.invoke('later');"), "42");
  // The last three calls go past velnor.invoke to the raw message handler, to send what it is not
  // meant to send: arguments that are JSON but no object, arguments that are not JSON, and a
  // message that is no object at all. The expected texts are JSON strings, hence the inner quotes.
  const std::pair<const char*, const char*> failures[] = {
      {"await velnor.invoke('fail')", "\"it \\\"failed\\\"\""},
      {"await velnor.invoke('nope')", "\"Command nope not found\""},
      {"await window.webkit.messageHandlers.velnor.postMessage({command: 'echo', args: '[1]'})",
       "\"the invoke carries no command name or no JSON arguments\""},
      {"await window.webkit.messageHandlers.velnor.postMessage({command: 'echo', args: '{'})",
       "\"the invoke carries no command name or no JSON arguments\""},
      {"await window.webkit.messageHandlers.velnor.postMessage('echo')",
       "\"the invoke carries no command name or no JSON arguments\""},
  };
  for (const auto& [call, text] : failures) {
    // A rejection may arrive as a plain string or as an error object; both are reduced to their
    // text. A call that wrongly succeeds gives "answered", which matches no expected text.
    const std::string body = "try { " + std::string(call) +
                             "; return 'answered'; } catch (e) { return typeof e === 'string' ? e : "
                             "String(e && e.message !== undefined ? e.message : e); }";
    EXPECT_EQ(run_script(window->view(), body), text) << call;
  }
  // Still the one valid echo: the malformed ones were turned away before the handler.
  EXPECT_EQ(seen_.size(), 1u);
}

TEST_F(WebkitWindowsTest, ForeignPagesAreRefusedBeforeTheHandler) {
  auto window = open("main", "index.html");
  ASSERT_TRUE(window);
  seen_.clear();
  // The base address alone makes the page foreign; its markup is given here, so nothing has to be
  // fetched.
  webkit_web_view_load_html(window->view(), "<p>elsewhere</p>", "https://foreign.example/");
  ASSERT_TRUE(wait_for_page(*window, "https://foreign.example/"));
  // The message is well formed, so the page's address is what is left to refuse it for.
  EXPECT_EQ(run_script(window->view(),
                       "try { await window.webkit.messageHandlers.velnor.postMessage({command: 'echo', args: '{}'});"
                       " return 'answered'; } catch (e) { return String(e && e.message !== undefined ? e.message : e); }"),
            "\"this page may not invoke commands\"");
  EXPECT_TRUE(seen_.empty());
  // Events are not handed to a foreign page either.
  run_script(window->view(), "window.velnor = {deliver() { window.leaked = true; }}; return 1;");
  ASSERT_TRUE(windows_->emit("velnor://event", "{}"));
  // The condition never holds, so the loop runs for the whole limit and a late delivery has time
  // to show.
  pump_until([] { return false; }, 300);
  EXPECT_EQ(run_script(window->view(), "return window.leaked === true;"), "false");
}

TEST_F(WebkitWindowsTest, BundleResponsesCarryTheContentPolicyAndUnknownFilesFail) {
  auto window = open("main", "index.html");
  ASSERT_TRUE(window);
  // The header is compared with the policy written as a JSON string, the form in which the
  // script's result comes back.
  EXPECT_EQ(run_script(window->view(), "return (await fetch('app.css')).headers.get('content-security-policy');"),
            json::to_json(json::Value(std::string(kBundleContentPolicy))));
  EXPECT_EQ(run_script(window->view(), "return (await fetch('lib/dom.js')).headers.get('content-type');"),
            "\"text/javascript\"");
  EXPECT_EQ(run_script(window->view(), "try { await fetch('missing.js'); return 'found'; } catch (e) { return 'failed'; }"),
            "\"failed\"");
  // The scheme is right but the host is not "bundle", so even a file name that exists must fail.
  EXPECT_EQ(run_script(window->view(),
                       "try { await fetch('velnor-app://elsewhere/index.html'); return 'found'; } catch (e) { return 'failed'; }"),
            "\"failed\"");
}

TEST_F(WebkitWindowsTest, TheGuardDecidesNavigationsAndNewWindowsAreNotOpened) {
  // Records each address it is asked about and turns down just those that begin with "file:".
  auto window = open("main", "index.html", [this](std::string_view url) {
    asked_.emplace_back(url);
    return url.substr(0, 5) != "file:";
  });
  ASSERT_TRUE(window);
  // The window's first load passes through the guard too, and exactly once.
  ASSERT_EQ(asked_, std::vector<std::string>{"velnor-app://bundle/index.html"});
  // As a file dropped on the window would.
  webkit_web_view_load_uri(window->view(), "file:///etc/hostname");
  ASSERT_TRUE(pump_until([&] { return asked_.size() == 2; }));
  EXPECT_EQ(asked_[1], "file:///etc/hostname");
  // Being asked does not yet show that the load was stopped, so the loop runs on before the
  // address is checked.
  pump_until([] { return false; }, 300);
  EXPECT_EQ(window->page_url(), "velnor-app://bundle/index.html");

  // Counts GTK's top-level windows. The list is freed but not the widgets in it, which it does not
  // own.
  const auto toplevels = [] {
    GList* list = gtk_window_list_toplevels();
    const guint n = g_list_length(list);
    g_list_free(list);
    return n;
  };
  const guint before = toplevels();
  run_script(window->view(), "window.open('velnor-app://bundle/index.html?popout=x', '_blank'); return 1;");
  pump_until([] { return false; }, 300);
  // The request must neither add a window nor, as the next check shows, load the address in the
  // present one.
  EXPECT_EQ(toplevels(), before);
  EXPECT_EQ(window->page_url(), "velnor-app://bundle/index.html");

  // The same kind of address goes through as a plain navigation, so the guard does not block
  // everything.
  run_script(window->view(), "location.href = 'velnor-app://bundle/index.html?popout=y'; return 1;");
  EXPECT_TRUE(wait_for_page(*window, "velnor-app://bundle/index.html?popout=y"));
}

TEST_F(WebkitWindowsTest, EventsReachEveryBundleWindow) {
  auto main = open("main", "index.html");
  auto popout = open("popout-x-0123456789abcdef", "index.html?popout=x");
  ASSERT_TRUE(main && popout);
  const std::string listen =
      "window.got = []; velnor.listen((name, payload) => window.got.push([name, payload])); return 1;";
  // Both pages listen before the first event is sent, so each has to collect both, in order.
  run_script(main->view(), listen);
  run_script(popout->view(), listen);
  // U+2028 and a closing script tag are texts that could break a payload pasted carelessly into a
  // script or a page; they must arrive unchanged.
  ASSERT_TRUE(windows_->emit("velnor://event", R"({"type":"x","text":"\u2028</script>"})"));
  // The join comes before the loop runs again, so emit() from another thread must return without
  // waiting for the loop; otherwise this line would never finish.
  std::thread([this] { (void)windows_->emit("velnor://open-url", R"("velnor://msg/1")"); }).join();
  for (const auto& w : {main, popout}) {
    ASSERT_TRUE(pump_until([&] { return run_script(w->view(), "return window.got.length;") == "2"; })) << w->label();
    // JSON.stringify writes U+2028 as it is.
    EXPECT_EQ(page_json(w->view(), "window.got"),
              "[[\"velnor://event\",{\"type\":\"x\",\"text\":\"\xE2\x80\xA8</script>\"}],"
              "[\"velnor://open-url\",\"velnor://msg/1\"]]");
  }
}

TEST_F(WebkitWindowsTest, CloseRequestsDestroyUnlessPreventedAndClosedWindowsAnswerSo) {
  std::vector<std::pair<std::string, WindowEvent::Kind>> events;
  bool keep_open = true;
  windows_->on_window_event([&](Window& window, WindowEvent& event) {
    events.emplace_back(window.label(), event.kind);
    // With keep_open true the request is turned down; set to false further down, it lets the
    // window go.
    if (event.kind == WindowEvent::Kind::CloseRequested) event.prevent_close = keep_open;
  });
  auto window = open("main", "index.html");
  ASSERT_TRUE(window);
  auto twin = windows_->create(WindowSpec{.label = "main", .url = "index.html"});
  // A label in use is refused with an error and the first window stays as it was.
  ASSERT_FALSE(twin);
  EXPECT_EQ(twin.error(), "a window labelled 'main' exists already");
  EXPECT_EQ(windows_->find("main"), window);
  // Labels are compared with regard to letter case.
  EXPECT_EQ(windows_->find("MAIN"), nullptr);

  const auto requests = [&] {
    return std::count_if(events.begin(), events.end(),
                         [](const auto& e) { return e.second == WindowEvent::Kind::CloseRequested; });
  };
  GtkWidget* widget = gtk_widget_get_toplevel(GTK_WIDGET(window->view()));
  // Asks for the close as a click on the title bar does; the request is handled in the loop, hence
  // the wait.
  gtk_window_close(GTK_WINDOW(widget));
  ASSERT_TRUE(pump_until([&] { return requests() == 1; }));
  EXPECT_EQ(windows_->find("main"), window);
  EXPECT_TRUE(window->set_title("Velnor — x"));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(widget)), "Velnor — x");
  EXPECT_TRUE(window->hide());
  EXPECT_FALSE(gtk_widget_get_visible(widget));
  EXPECT_TRUE(window->show());
  EXPECT_TRUE(window->unminimize());
  EXPECT_TRUE(window->set_focus());
  EXPECT_TRUE(gtk_widget_get_visible(widget));

  keep_open = false;
  gtk_window_close(GTK_WINDOW(widget));
  // Once the window is destroyed its label is no longer found, even though this test still holds
  // the object.
  ASSERT_TRUE(pump_until([&] { return windows_->find("main") == nullptr; }));
  EXPECT_EQ(requests(), 2);
  EXPECT_EQ(events.back(), std::make_pair(std::string("main"), WindowEvent::Kind::Destroyed));
  // The object outlives its GTK window through `window`, and each call on it must answer with the
  // closed text instead of reaching for the widget.
  for (auto result : {window->show(), window->hide(), window->set_focus(), window->set_title("x"), window->close()}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), kWindowClosedText);
  }
  // The label is free again; close() destroys without asking.
  auto again = open("main", "index.html");
  ASSERT_TRUE(again);
  // Forgets the earlier requests, so that the count at the end belongs to this close alone.
  events.clear();
  std::atomic<bool> closed{false};
  std::thread closer([&] { closed = again->close().has_value(); });  // served by the loop below
  // The loop has to run before the join: close() on the other thread waits to be served by it, and
  // joining first would leave both waiting. The flag is atomic because that thread writes it while
  // this one reads it.
  EXPECT_TRUE(pump_until([&] { return windows_->find("main") == nullptr && closed; }));
  closer.join();
  EXPECT_EQ(requests(), 0);
}

// The first case opens above the minimum and keeps its size. The second asks for 200 by 700 with a
// minimum of 380 by 320, so the width is raised to 380 and the height stays 700.
TEST_F(WebkitWindowsTest, TheInnerSizeNeverFallsBelowTheMinimum) {
  struct Case {
    double width, height;
    std::pair<int, int> opened;
  };
  for (const auto& c : {Case{720, 640, {720, 640}}, Case{200, 700, {380, 700}}}) {
    auto created = windows_->create(WindowSpec{.label = "sized", .url = "index.html", .width = c.width,
                                               .height = c.height, .min_width = 380, .min_height = 320});
    ASSERT_TRUE(created) << created.error();
    GtkWidget* view = GTK_WIDGET(std::dynamic_pointer_cast<WebkitWindow>(*created)->view());
    // Measures the web view itself, so anything drawn around it does not count.
    const auto inner = [&] {
      return std::make_pair(gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view));
    };
    EXPECT_TRUE(pump_until([&] { return inner() == c.opened; })) << inner().first << "x" << inner().second;
    // Made smaller than its minimum (by the program here: no window manager runs), it stops there.
    gtk_window_resize(GTK_WINDOW(gtk_widget_get_toplevel(view)), 100, 100);
    EXPECT_TRUE(pump_until([&] { return inner() == std::make_pair(380, 320); }))
        << inner().first << "x" << inner().second;
    ASSERT_TRUE((*created)->close());
    // The next round uses the same label, which is free only after this window is gone.
    ASSERT_TRUE(pump_until([&] { return windows_->find("sized") == nullptr; }));
  }
}

// The first argument is skipped as the program's path, and the flag may stand at any later place.
// It must match whole and in its letter case, and an empty list is no request.
TEST(WebkitAutomationRequest, OnlyTheExactFlagAfterTheProgramPathAsksForIt) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"velnor-desktop"}, false},
      {{"velnor-desktop", "--automation"}, true},
      {{"velnor-desktop", "velnor://open", "--automation"}, true},
      {{"--automation"}, false},  // the program path itself
      {{"velnor-desktop", "--automation=1"}, false},
      {{"velnor-desktop", "--Automation"}, false},
      {{}, false},
  };
  for (const auto& [args, asked] : cases) {
    const auto automation = requested_automation(args, "Velnor", "1.2.3");
    EXPECT_EQ(automation.has_value(), asked) << ::testing::PrintToString(args);
    if (automation) {
      EXPECT_EQ(automation->name, "Velnor");
    }
  }
}

TEST(WebkitAutomationRequest, TheInspectorsVariablesStayOnlyForAutomation) {
  // Three names begin with WEBKIT_INSPECTOR_. The fourth shares only WEBKIT_ and must survive the
  // removal.
  const auto set = [] {
    ::setenv("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9", 1);
    ::setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9", 1);
    ::setenv("WEBKIT_INSPECTOR_OTHER", "x", 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE_FOR_TEST", "1", 1);
  };
  set();
  // With the flag given, nothing is removed and the list of removed names is empty.
  EXPECT_TRUE(remove_inspector_variables({"velnor-desktop", "--automation"}).empty());
  EXPECT_NE(std::getenv("WEBKIT_INSPECTOR_SERVER"), nullptr);

  auto removed = remove_inspector_variables({"velnor-desktop"});
  // Sorted because the order of the variables in the environment is not fixed.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"WEBKIT_INSPECTOR_HTTP_SERVER", "WEBKIT_INSPECTOR_OTHER",
                                               "WEBKIT_INSPECTOR_SERVER"}));
  // Checks the environment itself, not just the list of names that was returned.
  for (const char* name : {"WEBKIT_INSPECTOR_HTTP_SERVER", "WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_OTHER"})
    EXPECT_EQ(std::getenv(name), nullptr) << name;
  EXPECT_NE(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE_FOR_TEST"), nullptr);
  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE_FOR_TEST");
}

TEST_F(WebkitWindowsTest, OnlyAnAutomatedLayerLetsWebDriverDriveItsViews) {
  auto window = open("main", "index.html");
  ASSERT_TRUE(window);
  EXPECT_FALSE(webkit_web_view_is_controlled_by_automation(window->view()));
  EXPECT_FALSE(webkit_web_context_is_automation_allowed(webkit_web_view_get_context(window->view())));
  // The window is let go before its layer, so nothing of the first layer is held when the second
  // is built.
  window.reset();
  windows_.reset();

  // This layer replaces the fixture's and has no invoke handler, as SetUp() gave its handler to
  // the first one.
  windows_.emplace(WebkitAutomation{"Velnor", "1.2.3"});
  window = open("main", "index.html");
  ASSERT_TRUE(window);
  EXPECT_TRUE(webkit_web_view_is_controlled_by_automation(window->view()));
  EXPECT_TRUE(webkit_web_context_is_automation_allowed(webkit_web_view_get_context(window->view())));
  // The bundle is served to an automated view as to any other.
  EXPECT_EQ(run_script(window->view(), "return document.title;"), "\"Velnor\"");
}

}  // namespace
}  // namespace velnor::platform::gtk
