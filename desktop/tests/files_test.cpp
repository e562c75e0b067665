#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "desktop/files/downloads.h"
#include "desktop/files/dropped_file.h"
#include "desktop/files/file_commands.h"
#include "desktop/files/file_names.h"
#include "desktop/links/link_commands.h"
#include "desktop/tests/shell_test_support.h"
#include "json/writer.h"
#include "shell/tests/support/test_shell.h"

namespace velnor::desktop {
namespace {

using platform::FakeKnownFolders;
using platform::FakeOpener;
using platform::ReplyOutcome;
using testing::plant;
using testing::slurp;
namespace fs = std::filesystem;

std::string jstr(std::string_view text) { return json::to_text(std::string(text)); }

class FileCommands : public ::testing::Test {
 protected:
  FileCommands() : shell_({file_command_rows(), link_command_rows()}) {
    shell_.app().state.manage(saved_);
  }

  ReplyOutcome save(std::string_view name, std::string_view data) {
    return shell_.invoke("save_download", R"({"name":)" + jstr(name) + R"(,"mime":"x/y","dataB64":)" +
                                              jstr(crypto::base64_encode(data)) + "}");
  }
  // The saved file's path, failing the test when the save failed.
  fs::path saved_as(std::string_view name, std::string_view data = "bytes") {
    const auto r = save(name, data);
    EXPECT_TRUE(r.ok) << r.body;
    return json::from_text<std::string>(r.body).value_or("");
  }
  fs::path downloads() const { return shell_.root() / "Downloads"; }
  std::vector<FakeOpener::Request> opened() { return shell_.fakes().opener.requests(); }

  shell::testing::TestShell shell_;
  std::shared_ptr<SavedDownloads> saved_ = std::make_shared<SavedDownloads>();
};

TEST(DownloadNames, AreCleanedAndNumbered) {
  struct Case {
    std::string_view proposed, clean;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"../../evil.txt", "evil.txt"},
           {"a\\b\\c.pdf", "c.pdf"},
           {" ... ", "attachment"},
           {". . ..", ". .."},
           {"", "attachment"},
           {".bashrc", "bashrc"},
           {". .env", ".env"},
           {"  na\x01me\x7f.txt\t", "name.txt"},
           {"x\xc2\x85y\xc2\xa0", "xy"},  // U+0085 is a control character, a trailing U+00A0 is white space
           {"r\xc3\xa9sum\xc3\xa9.pdf", "r\xc3\xa9sum\xc3\xa9.pdf"},
       }) {
    EXPECT_EQ(sanitize_download_name(c.proposed), c.clean) << c.proposed;
  }
  EXPECT_EQ(numbered_name(split_name("report.pdf"), 1), "report (1).pdf");
  EXPECT_EQ(numbered_name(split_name("archive.tar.gz"), 2), "archive.tar (2).gz");
  EXPECT_EQ(numbered_name(split_name(".env"), 1), ".env (1)");
  EXPECT_EQ(numbered_name(split_name("README"), 3), "README (3)");
}

TEST(FileNames, MimeTypesAndBatchScripts) {
  struct Case {
    std::string_view name, mime;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"a.png", "image/png"},       {"a.JPG", "image/jpeg"},      {"a.jpeg", "image/jpeg"},
           {"NOTES.MD", "text/plain"},   {"p.HEIF", "image/heic"},     {"x.tar.gz", "application/gzip"},
           {"Makefile", "application/octet-stream"},                   {".json", "application/octet-stream"},
           {"a.", "application/octet-stream"},                         {"a.svg", "image/svg+xml"},
           {"a.mov", "video/quicktime"}, {"a.csv", "text/csv"},        {"a.\xff", "application/octet-stream"},
           {"a.pdf.exe", "application/octet-stream"},
       }) {
    EXPECT_EQ(mime_type_for(c.name), c.mime) << c.name;
  }
  for (const char* yes : {"run.CMD", "C:\\tools\\go.Bat", "/x/y.bat"}) EXPECT_TRUE(is_batch_script(yes)) << yes;
  for (const char* no : {"run.cmdx", "cmd", "bat", "a.ba", ".cmd", "a.exe"}) EXPECT_FALSE(is_batch_script(no)) << no;
}

TEST_F(FileCommands, SaveWritesIntoDownloadsAndNumbersTakenNames) {
  const fs::path first = saved_as("../../evil.txt", "one");
  EXPECT_EQ(first, downloads() / "evil.txt");
  EXPECT_EQ(slurp(first), "one");
  EXPECT_EQ(saved_as("a\\b\\c.pdf"), downloads() / "c.pdf");

  plant(downloads() / "photo.png", "0");
  plant(downloads() / "photo (1).png", "1");
  plant(downloads() / "photo (2).png", "2");
  EXPECT_EQ(saved_as("photo.png", "3"), downloads() / "photo (3).png");
  EXPECT_EQ(slurp(downloads() / "photo.png"), "0");

  EXPECT_EQ(saved_as(".bashrc"), downloads() / "bashrc");
  EXPECT_EQ(saved_as(".bashrc"), downloads() / "bashrc (1)");
  EXPECT_EQ(saved_as(". .env"), downloads() / ".env");
  EXPECT_EQ(saved_as(". .env"), downloads() / ".env (1)");
  EXPECT_EQ(saved_as(""), downloads() / "attachment");
}

TEST_F(FileCommands, SaveNeverWritesThroughALink) {
  fs::create_directories(downloads());
  const fs::path outside = shell_.root() / "outside.txt";
  fs::create_symlink(outside, downloads() / "x.txt");  // dangling
  fs::create_directory(downloads() / "y.txt");
  EXPECT_EQ(saved_as("x.txt", "data"), downloads() / "x (1).txt");
  EXPECT_EQ(saved_as("y.txt", "data"), downloads() / "y (1).txt");
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(FileCommands, SaveFallsBackThroughTheKnownFolders) {
  auto& folders = shell_.fakes().folders;
  folders.set(FakeKnownFolders::Folder::Downloads, std::nullopt);
  EXPECT_EQ(saved_as("a.txt"), shell_.root() / "Documents" / "a.txt");
  folders.set(FakeKnownFolders::Folder::Documents, std::nullopt);
  EXPECT_EQ(saved_as("a.txt"), shell_.root() / "home" / "a.txt");
  folders.set(FakeKnownFolders::Folder::Home, std::nullopt);
  EXPECT_EQ(save("a.txt", "x"), (ReplyOutcome{false, "unknown path"}));
}

TEST_F(FileCommands, SaveFailuresRecordNothing) {
  EXPECT_EQ(shell_.invoke("save_download", R"({"name":"a","mime":"","dataB64":"QQ"})"),
            (ReplyOutcome{false, std::string(kBadBase64)}));
  plant(shell_.root() / "blocked", "a file where the folder should be");
  shell_.fakes().folders.set(FakeKnownFolders::Folder::Downloads, shell_.root() / "blocked" / "Downloads");
  const auto r = save("a.txt", "x");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, std::error_code(ENOTDIR, std::generic_category()).message());
  EXPECT_FALSE(saved_->contains(shell_.root() / "blocked" / "Downloads" / "a.txt"));
  EXPECT_FALSE(shell_.invoke("save_download", R"({"name":"a","dataB64":""})").ok);  // mime is required
}

TEST_F(FileCommands, OnlyThisRunsDownloadsAreOpenedOrRevealed) {
  const fs::path saved = saved_as("report.pdf");
  const std::string text = saved.string();
  std::string doubled = text;
  doubled.insert(doubled.rfind('/'), "/");
  std::string backslashed = text;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  for (const std::string& path : {text, doubled, backslashed}) {
    EXPECT_EQ(shell_.invoke("open_download", R"({"path":)" + jstr(path) + "}"), (ReplyOutcome{true, "null"}));
    EXPECT_EQ(shell_.invoke("reveal_download", R"({"path":)" + jstr(path) + "}"), (ReplyOutcome{true, "null"}));
  }
  // The opener is always given the path as it was saved.
  ASSERT_EQ(opened().size(), 6u);
  for (const auto& r : opened()) EXPECT_EQ(r.target, text) << r.action;

  std::string upper = text;
  upper.replace(upper.rfind("report"), 6, "REPORT");
  plant(downloads() / "planted.pdf", "from an earlier run");
  for (const std::string& path : {upper, (downloads() / "planted.pdf").string(), std::string("/etc/passwd")}) {
    EXPECT_EQ(shell_.invoke("open_download", R"({"path":)" + jstr(path) + "}"),
              (ReplyOutcome{false, std::string(kNotASessionDownload)}));
    EXPECT_EQ(shell_.invoke("reveal_download", R"({"path":)" + jstr(path) + "}"),
              (ReplyOutcome{false, std::string(kNotASessionDownload)}));
  }
  EXPECT_EQ(opened().size(), 6u);  // nothing refused reached the opener

  shell_.fakes().opener.fail_with("no handler");
  EXPECT_EQ(shell_.invoke("open_download", R"({"path":)" + jstr(text) + "}"),
            (ReplyOutcome{false, "couldn't open the file: no handler"}));
  EXPECT_EQ(shell_.invoke("reveal_download", R"({"path":)" + jstr(text) + "}"),
            (ReplyOutcome{false, "couldn't show the file in its folder: no handler"}));
}

TEST_F(FileCommands, OpenUrlTakesOnlyHttpAndHttps) {
  for (const char* url : {"https://example.org/a?b", "http://", "http://x"})
    EXPECT_EQ(shell_.invoke("open_url", R"({"url":)" + jstr(url) + "}"), (ReplyOutcome{true, "null"})) << url;
  for (const char* url : {"HTTPS://example.org", "Http://x", "ftp://x", "file:///etc/passwd", "mailto:a@b", " https://x", ""})
    EXPECT_EQ(shell_.invoke("open_url", R"({"url":)" + jstr(url) + "}"),
              (ReplyOutcome{false, "refusing to open a non-http(s) URL"}))
        << url;
  EXPECT_EQ(opened(), (std::vector<FakeOpener::Request>{
                          {"open_url", "https://example.org/a?b"}, {"open_url", "http://"}, {"open_url", "http://x"}}));
  shell_.fakes().opener.fail_with("no browser");
  EXPECT_EQ(shell_.invoke("open_url", R"({"url":"https://x"})"),
            (ReplyOutcome{false, "couldn't open the browser: no browser"}));
}

TEST_F(FileCommands, DroppedFilesAreReadUpToTheLimit) {
  const fs::path dir = shell_.root() / "drop";
  plant(dir / "notes.MD", "hello");
  const auto ok = shell_.invoke("read_dropped_file", R"({"path":)" + jstr((dir / "notes.MD").string()) + "}");
  EXPECT_EQ(ok, (ReplyOutcome{true, R"({"name":"notes.MD","mime":"text/plain","bytesB64":"aGVsbG8="})"}));

  EXPECT_EQ(shell_.invoke("read_dropped_file", R"({"path":)" + jstr(dir.string()) + "}"), (ReplyOutcome{true, "null"}));
  const auto missing = shell_.invoke("read_dropped_file", R"({"path":)" + jstr((dir / "nope").string()) + "}");
  EXPECT_EQ(missing, (ReplyOutcome{false, std::error_code(ENOENT, std::generic_category()).message()}));

  for (const std::uint64_t size : {kDroppedFileLimit, kDroppedFileLimit + 1}) {
    const fs::path big = dir / "big.bin";
    { std::ofstream(big, std::ios::binary | std::ios::trunc); }
    fs::resize_file(big, size);
    const auto r = read_dropped_file(big);
    if (size == kDroppedFileLimit) {
      ASSERT_TRUE(r.has_value()) << r.error();
      ASSERT_TRUE(r->has_value());
      EXPECT_EQ((*r)->bytes_b64.size(), (size + 2) / 3 * 4);
      EXPECT_EQ((*r)->mime, "application/octet-stream");
    } else {
      EXPECT_EQ(r.error(), "\"big.bin\" is larger than the 25 MB attachment limit");
    }
  }
}

TEST(DroppedFileName, IsTheLastComponentWhenItIsText) {
  EXPECT_EQ(dropped_file_name("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(dropped_file_name("/a/b\xff.txt"), "file");
  EXPECT_EQ(dropped_file_name("/"), "file");
  EXPECT_EQ(dropped_file_name("/a/.."), "file");
}

TEST_F(FileCommands, LinksAreBuiltFromTheirParts) {
  struct Case {
    std::string_view command, args, link;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"permalink_for", R"({"conv":"C","anchor":"","host":"  H ","workspace":""})", "velnor://H/ws:default/msg/C"},
           {"permalink_for", R"({"conv":"C","anchor":"A","host":"","workspace":"W"})", "velnor://msg/C/A"},
           {"permalink_for", R"({"conv":"C","anchor":"A","host":"H","workspace":"W"})", "velnor://H/W/msg/C/A"},
           {"channel_permalink_for", R"({"conv":"C","host":"","workspace":"W"})", "velnor://msg/C"},
           {"channel_permalink_for", R"({"conv":"C","host":"H","workspace":" W "})", "velnor://H/W/channel/C"},
           {"invite_permalink_for", R"({"token":" T "})", "velnor://invite/ T "},
       }) {
    EXPECT_EQ(shell_.invoke(std::string(c.command), c.args), (ReplyOutcome{true, jstr(c.link)})) << c.args;
  }
  EXPECT_FALSE(shell_.invoke("permalink_for", R"({"conv":"C","host":"H","workspace":"W"})").ok);
}

}  // namespace
}  // namespace velnor::desktop
