#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/bundle_files.h"
#include "platform/gtk/gtk_dialogs.h"
#include "platform/gtk/pixbuf_image.h"

namespace velnor::platform::gtk {
namespace {

TEST(ExtensionPattern, MatchesEveryLetterCaseAndGlobCharactersLiterally) {
  const std::pair<const char*, const char*> cases[] = {
      {"png", "*.[pP][nN][gG]"},
      {"velnorbackup", "*.[vV][eE][lL][nN][oO][rR][bB][aA][cC][kK][uU][pP]"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"mp4", "*.[mM][pP]4"},
      {"a*[?]\\", "*.[aA][*][[][?][]][\\]"},
      {"", "*."},
  };
  for (const auto& [ext, pattern] : cases) EXPECT_EQ(extension_pattern(ext), pattern) << ext;
}

TEST(Bundle, ServesTheIndexAndEveryFileItNames) {
  const auto index = bundle_file("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->mime, "text/html");
  EXPECT_EQ(bundle_file("/index.html")->bytes.data(), index->bytes.data());
  const std::string html(index->bytes.begin(), index->bytes.end());
  int named = 0;
  for (const std::string attribute : {" src=\"", " href=\""}) {
    for (auto at = html.find(attribute); at != std::string::npos; at = html.find(attribute, at + 1), ++named) {
      const auto start = at + attribute.size();
      const std::string file = html.substr(start, html.find('"', start) - start);
      EXPECT_TRUE(bundle_file("/" + file)) << file;
    }
  }
  EXPECT_EQ(named, 3);
  for (const char* missing : {"/missing.js", "/index.html/", "index.html", "/../index.html", "//index.html"})
    EXPECT_FALSE(bundle_file(missing)) << missing;
}

// The path a module's import specifier names, from the importing file's path ("/screens/a.js" importing
// "../lib/b.js" names "/lib/b.js").
std::string resolved(std::string_view from, std::string_view specifier) {
  std::string base(from.substr(0, from.rfind('/')));
  while (specifier.starts_with("../")) {
    base = base.substr(0, base.rfind('/'));
    specifier.remove_prefix(3);
  }
  if (specifier.starts_with("./")) specifier.remove_prefix(2);
  return base + "/" + std::string(specifier);
}

// Every module of the bundle with the import specifiers it names, in order.
std::map<std::string, std::vector<std::string>> module_imports() {
  std::map<std::string, std::vector<std::string>> modules;
  for (const BundleEntry& entry : bundle_entries()) {
    if (!entry.path.ends_with(".js")) continue;
    auto& specifiers = modules[std::string(entry.path)];
    const std::string text(reinterpret_cast<const char*>(entry.bytes), entry.size);
    for (auto at = text.find(" from \""); at != std::string::npos; at = text.find(" from \"", at + 1)) {
      const auto start = at + 7;
      specifiers.push_back(text.substr(start, text.find('"', start) - start));
    }
  }
  return modules;
}

TEST(Bundle, EveryModuleImportsOnlyFilesOfTheBundle) {
  int imports = 0;
  for (const auto& [path, specifiers] : module_imports()) {
    for (const std::string& specifier : specifiers) {
      ++imports;
      EXPECT_TRUE(specifier.starts_with("./") || specifier.starts_with("../")) << path << ": " << specifier;
      EXPECT_TRUE(bundle_file(resolved(path, specifier))) << path << ": " << specifier;
    }
  }
  EXPECT_GT(imports, 10);
}

// The window's modules stand in four layers, read from the top down: app.js; the screens (a file directly
// in screens/); a screen's parts (the files of a folder of screens/); lib/, what several screens share,
// with bridge.js, the page's way to the program, beside it.
int layer_of(std::string_view path) {
  if (path == "/app.js") return 0;
  if (path.starts_with("/lib/") || path == "/bridge.js") return 3;
  if (path.starts_with("/screens/")) return path.find('/', 9) == std::string_view::npos ? 1 : 2;
  return -1;
}

// The folder of a screen's part ("/screens/conversation" for "/screens/conversation/timeline.js").
std::string_view parts_folder(std::string_view path) { return path.substr(0, path.find('/', 9)); }

// Each module imports only what stands below it: lib/ only lib/, a screen's part only lib/ and the parts
// of its own folder (never a screen, nor another screen's parts), a screen anything but app.js; and no
// module is imported again by what it imports, however far down, so that nothing leads back up.
TEST(Bundle, ModulesImportOnlyWhatStandsBelowThemAndNeverInACircle) {
  std::map<std::string, std::vector<std::string>> graph;
  for (const auto& [path, specifiers] : module_imports()) {
    EXPECT_GE(layer_of(path), 0) << path << " stands in no layer";
    for (const std::string& specifier : specifiers) {
      const std::string to = resolved(path, specifier);
      graph[path].push_back(to);
      const int from_layer = layer_of(path);
      const int to_layer = layer_of(to);
      EXPECT_NE(to_layer, 0) << path << " imports app.js";
      if (from_layer == 3) {
        EXPECT_EQ(to_layer, 3) << path << " (lib/) imports " << to;
      }
      if (from_layer == 2) {
        EXPECT_TRUE(to_layer == 3 || (to_layer == 2 && parts_folder(to) == parts_folder(path)))
            << path << " (a part of " << parts_folder(path) << ".js) imports " << to;
      }
    }
  }
  // A walk of the imports: a module met again while it is still on the walk's path closes a circle.
  std::map<std::string, int> seen;  // 1 while on the path, 2 once every import below it is walked
  std::vector<std::string> trail;
  std::function<void(const std::string&)> walk = [&](const std::string& module) {
    seen[module] = 1;
    trail.push_back(module);
    for (const std::string& next : graph[module]) {
      if (seen[next] == 1) {
        std::string circle;
        for (auto it = std::find(trail.begin(), trail.end(), next); it != trail.end(); ++it) circle += *it + " -> ";
        ADD_FAILURE() << "imports in a circle: " << circle << next;
      } else if (seen[next] == 0) {
        walk(next);
      }
    }
    trail.pop_back();
    seen[module] = 2;
  };
  for (const auto& [module, imports] : graph)
    if (seen[module] == 0) walk(module);
}

// Texts from outside (bodies, names, file names, error texts) reach the page's elements only as text: no
// file of the bundle parses markup, writes the document or evaluates text as script.
TEST(Bundle, NoFileParsesMarkupOrEvaluatesText) {
  for (const BundleEntry& entry : bundle_entries()) {
    const std::string text(reinterpret_cast<const char*>(entry.bytes), entry.size);
    for (const char* unsafe : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval(",
                               "new Function", "DOMParser", "createContextualFragment", "setTimeout(\"",
                               "javascript:"})
      EXPECT_EQ(text.find(unsafe), std::string::npos) << entry.path << " holds " << unsafe;
    if (entry.path.ends_with(".html")) {
      for (const char* inline_code : {"<script>", " on", "style="})
        EXPECT_EQ(text.find(inline_code), std::string::npos) << entry.path << " holds " << inline_code;
    }
  }
}

TEST(PixbufImage, KeepsPixelsBothWaysAndRefusesInconsistentImages) {
  const RgbaImage image{3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 0}};
  GdkPixbuf* pixbuf = pixbuf_of(image);
  ASSERT_NE(pixbuf, nullptr);
  EXPECT_EQ(image_of(pixbuf), image);
  g_object_unref(pixbuf);

  GdkPixbuf* opaque = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1, 1);
  gdk_pixbuf_fill(opaque, 0x102030ff);
  EXPECT_EQ(image_of(opaque), (RgbaImage{1, 1, {0x10, 0x20, 0x30, 0xff}}));
  g_object_unref(opaque);

  EXPECT_EQ(pixbuf_of(RgbaImage{}), nullptr);
  EXPECT_EQ(pixbuf_of(RgbaImage{2, 2, std::vector<std::uint8_t>(15)}), nullptr);
  EXPECT_FALSE(save_png(RgbaImage{1, 1, {}}, "/nonexistent/x.png"));
}

}  // namespace
}  // namespace velnor::platform::gtk
