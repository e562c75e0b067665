/*
 * Tests how downloads are named, saved, opened and revealed, how dropped files are read, and how
 * links are built and URLs opened. Pure naming rules are checked through tables of input and
 * expected result. The commands run through a test shell whose known folders and opener are fakes,
 * so a test can take a folder away, make the opener fail, or list what reached it. Files are real
 * ones under temporary folders, because links, pipes and taken names depend on the file system's
 * own behaviour.
 */
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "base/text.h"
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
using testing::TempDir;
namespace fs = std::filesystem;

// Quotes and escapes text as a JSON string, so names with backslashes, quotes or control
// characters can be put into command arguments.
std::string jstr(std::string_view text) { return json::to_text(std::string(text)); }

// The fixture keeps its own pointer to the SavedDownloads handed to the shell, so a test can ask
// directly which paths the commands recorded.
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
    // A successful save answers the path as a JSON string. A body that does not parse as one
    // becomes an empty path, so the caller's comparison fails as well.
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
  // Only the first run of leading dots goes, and white space is trimmed after it: ". .x" loses its
  // first dot, then the space, and ends as ".x", while ".bashrc" ends as "bashrc". A name with
  // nothing left, or only dots and spaces, becomes "attachment". The literal "a\x07" "b.txt" is
  // split because b is a hex digit and would otherwise be read as part of the escape.
  for (const auto& c : std::initializer_list<Case>{
           {"../../evil.txt", "evil.txt"},
           {"a\\b\\c.pdf", "c.pdf"},
           {"C:\\Windows\\x.dll", "x.dll"},
           {"C:x.txt", "C:x.txt"},  // a drive prefix means nothing here: the name stays one component
           {" ... ", "attachment"},
           {"   ", "attachment"},
           {"", "attachment"},
           // what would clean to "." or "..", or to other dots and spaces alone
           {"..  . ", "attachment"},
           {". ..", "attachment"},
           {". . ..", "attachment"},
           {".\xe3\x80\x80.", "attachment"},  // U+3000 is white space
           {". .x", ".x"},
           {".bashrc", "bashrc"},
           {". .env", ".env"},
           {"  na\x01me\x7f.txt\t", "name.txt"},
           {"a\x07" "b.txt", "ab.txt"},
           {"x\xc2\x85y\xc2\xa0", "xy"},  // U+0085 is a control character, a trailing U+00A0 is white space
           {"r\xc3\xa9sum\xc3\xa9.pdf", "r\xc3\xa9sum\xc3\xa9.pdf"},
           // format characters: a name reads as it is saved ("photo_<U+202E>gnp.exe" read "photo_exe.png")
           {"photo_\xe2\x80\xaegnp.exe", "photo_gnp.exe"},                           // U+202E
           {"\xe2\x81\xa7report\xe2\x81\xa9.pdf\xe2\x80\x8f", "report.pdf"},    // U+2067, U+2069, U+200F
           {"in\xe2\x80\x8bvoice\xc2\xad.pdf\xef\xbb\xbf", "invoice.pdf"},       // U+200B, U+00AD, U+FEFF
           {"\xe2\x80\xae.bashrc", "bashrc"},  // the leading dot goes once the control in front of it has
           {"\xe2\x80\xae\xe2\x80\xad", "attachment"},
       }) {
    EXPECT_EQ(sanitize_download_name(c.proposed), c.clean) << c.proposed;
  }
  // Number 0 means the name as it is. Other numbers go before the last extension only, so
  // "archive.tar.gz" becomes "archive.tar (2).gz". The leading dot of ".env" starts no extension,
  // so the number goes at the end.
  EXPECT_EQ(fitted_name(split_name("report.pdf"), 0, kDefaultNameMaxBytes), "report.pdf");
  EXPECT_EQ(fitted_name(split_name("report.pdf"), 1, kDefaultNameMaxBytes), "report (1).pdf");
  EXPECT_EQ(fitted_name(split_name("archive.tar.gz"), 2, kDefaultNameMaxBytes), "archive.tar (2).gz");
  EXPECT_EQ(fitted_name(split_name(".env"), 1, kDefaultNameMaxBytes), ".env (1)");
  EXPECT_EQ(fitted_name(split_name("README"), 3, kDefaultNameMaxBytes), "README (3)");
}

// A name longer than the folder takes failed with "File name too long": the stem is shortened at a whole
// UTF-8 character, the extension and the copy's number kept.
TEST(FileNames, ANameLongerThanTheFolderTakesIsShortened) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  struct Case {
    std::string name;
    std::uint64_t n;
    std::size_t max;
    std::string fitted;
  };
  // The limit is in bytes and covers the number and extension. With "abcdefghi.pdf", number 1 and
  // limit 12, " (1)" and ".pdf" take four bytes each, leaving four for "abcd"; number 12 takes one
  // more, leaving "abc". With three é before "x.txt" and limit 9, five bytes are left for the
  // stem: two é fit in four, and a third would need six. When the extension leaves no room for
  // even one character of the stem, the whole name is cut as one and the number follows.
  for (const auto& c : std::initializer_list<Case>{
           {"abcdefgh.pdf", 0, 12, "abcdefgh.pdf"},
           {"abcdefghi.pdf", 0, 12, "abcdefgh.pdf"},
           {"abcdefghi.pdf", 1, 12, "abcd (1).pdf"},
           {"abcdefghi.pdf", 12, 12, "abc (12).pdf"},
           {e + e + e + "x.txt", 0, 9, e + e + ".txt"},   // never half of é
           {e + e + e + "x.txt", 0, 10, e + e + e + ".txt"},
           {"a" + e + e + ".txt", 0, 8, "a" + e + ".txt"},
           {"README", 2, 5, "R (2)"},
           {"x.verylongextension", 0, 8, "x.verylo"},  // no room for the stem: cut as one
           {"x.verylongextension", 1, 8, "x.ve (1)"},
           {e + ".abcdef", 0, 8, e + ".abcde"},  // not even é fits before the extension
           {e + ".abcdef", 0, 7, e + ".abcd"},
       }) {
    const std::string fitted = fitted_name(split_name(c.name), c.n, c.max);
    EXPECT_EQ(fitted, c.fitted) << c.name << " (" << c.n << ") in " << c.max;
    // size() counts bytes, so this holds the limit for the names with é too.
    EXPECT_LE(fitted.size(), c.max);
  }
}

TEST(FileNames, MimeTypesAndBatchScripts) {
  struct Case {
    std::string_view name, mime;
  };
  // The last extension decides, whatever its case: "x.tar.gz" goes by gz and "a.pdf.exe" by exe. A
  // missing, empty, unknown or non-UTF-8 extension gives application/octet-stream, and so does
  // ".json", where the leading dot starts the name and not an extension.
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
  // The whole last extension must be bat or cmd in any case, so "run.cmdx" does not count, nor
  // does ".cmd", which is a bare name.
  for (const char* yes : {"run.CMD", "C:\\tools\\go.Bat", "/x/y.bat"}) EXPECT_TRUE(is_batch_script(yes)) << yes;
  for (const char* no : {"run.cmdx", "cmd", "bat", "a.ba", ".cmd", "a.exe"}) EXPECT_FALSE(is_batch_script(no)) << no;
}

TEST_F(FileCommands, SaveWritesIntoDownloadsAndNumbersTakenNames) {
  const fs::path first = saved_as("../../evil.txt", "one");
  EXPECT_EQ(first, downloads() / "evil.txt");
  EXPECT_EQ(slurp(first), "one");
  EXPECT_EQ(saved_as("a\\b\\c.pdf"), downloads() / "c.pdf");

  // With the plain name and numbers 1 and 2 taken, the save lands on 3, and the file planted first
  // keeps its content.
  plant(downloads() / "photo.png", "0");
  plant(downloads() / "photo (1).png", "1");
  plant(downloads() / "photo (2).png", "2");
  EXPECT_EQ(saved_as("photo.png", "3"), downloads() / "photo (3).png");
  EXPECT_EQ(slurp(downloads() / "photo.png"), "0");

  // Numbering works on the cleaned name: the second ".bashrc" collides with "bashrc" and becomes
  // "bashrc (1)".
  EXPECT_EQ(saved_as(".bashrc"), downloads() / "bashrc");
  EXPECT_EQ(saved_as(".bashrc"), downloads() / "bashrc (1)");
  EXPECT_EQ(saved_as(". .env"), downloads() / ".env");
  EXPECT_EQ(saved_as(". .env"), downloads() / ".env (1)");
  // Three different proposals clean to the same fallback name, so they share one run of numbers.
  EXPECT_EQ(saved_as(""), downloads() / "attachment");
  EXPECT_EQ(saved_as("..  . "), downloads() / "attachment (1)");
  EXPECT_EQ(saved_as(". .."), downloads() / "attachment (2)");

  EXPECT_EQ(saved_as("report.pdf"), downloads() / "report.pdf");
  EXPECT_EQ(saved_as("report.pdf"), downloads() / "report (1).pdf");
  EXPECT_EQ(saved_as("report.pdf"), downloads() / "report (2).pdf");
  EXPECT_EQ(saved_as("archive.tar.gz"), downloads() / "archive.tar.gz");
  EXPECT_EQ(saved_as("archive.tar.gz"), downloads() / "archive.tar (1).gz");
  EXPECT_EQ(saved_as("README", ""), downloads() / "README");
  EXPECT_EQ(fs::file_size(downloads() / "README"), 0u);  // an empty dataB64 writes an empty file
  EXPECT_EQ(saved_as("README"), downloads() / "README (1)");
}

TEST_F(FileCommands, SaveOfANameLongerThanTheFileSystemAllowsShortensItsStem) {
  std::string stem;
  for (int i = 0; i < 150; ++i) stem += "\xC3\xA9";  // 300 bytes
  const fs::path first = saved_as(stem + ".pdf", "one");
  const std::string name = first.filename().string();
  EXPECT_EQ(first.parent_path(), downloads());
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.ends_with(".pdf")) << name;
  EXPECT_TRUE(is_valid_utf8(name)) << "cut inside a character";
  // Of 255 bytes, ".pdf" takes 4 and leaves 251. Each é is two bytes, so the cut falls back to
  // 250, which is 125 whole characters.
  EXPECT_EQ(name, stem.substr(0, 250) + ".pdf");
  EXPECT_EQ(slurp(first), "one");
  const fs::path second = saved_as(stem + ".pdf", "two");
  // The first copy's name is taken, so " (1)" costs four more bytes: 247 are left, and the cut at
  // a whole character gives 246.
  EXPECT_EQ(second.filename().string(), stem.substr(0, 246) + " (1).pdf");
  EXPECT_EQ(slurp(second), "two");
}

TEST_F(FileCommands, SaveNeverWritesThroughALink) {
  fs::create_directories(downloads());
  const fs::path outside = shell_.root() / "outside.txt";
  // The link's target does not exist, so a check that follows links would call this name free, and
  // a plain create through it would make outside.txt. The name has to count as taken by the link
  // itself.
  fs::create_symlink(outside, downloads() / "x.txt");  // dangling
  // A folder takes a name just as a file does.
  fs::create_directory(downloads() / "y.txt");
  EXPECT_EQ(saved_as("x.txt", "data"), downloads() / "x (1).txt");
  EXPECT_EQ(saved_as("y.txt", "data"), downloads() / "y (1).txt");
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(FileCommands, SaveFallsBackThroughTheKnownFolders) {
  auto& folders = shell_.fakes().folders;
  // Taking the folders away one by one shows the order: Downloads, then Documents, then Home. With
  // none left the save fails and no other place is tried.
  folders.set(FakeKnownFolders::Folder::Downloads, std::nullopt);
  EXPECT_EQ(saved_as("a.txt"), shell_.root() / "Documents" / "a.txt");
  folders.set(FakeKnownFolders::Folder::Documents, std::nullopt);
  EXPECT_EQ(saved_as("a.txt"), shell_.root() / "home" / "a.txt");
  folders.set(FakeKnownFolders::Folder::Home, std::nullopt);
  EXPECT_EQ(save("a.txt", "x"), (ReplyOutcome{false, "unknown path"}));
}

TEST_F(FileCommands, SaveFailuresRecordNothing) {
  // A bad dataB64 answers the decoder's message.
  for (const auto& [data, text] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"QQ", "Invalid padding"},
           {"QQ==\n", "Invalid symbol 10, offset 4."},
           {"Q-==", "Invalid symbol 45, offset 1."}}) {
    // The messages give the byte value and its offset: in "QQ==\n" the newline is symbol 10 at
    // offset 4, and in "Q-==" the dash, outside the standard alphabet, is symbol 45 at offset 1.
    EXPECT_EQ(shell_.invoke("save_download", R"({"name":"a","mime":"","dataB64":)" + jstr(data) + "}"),
              (ReplyOutcome{false, std::string(text)}));
  }
  // The data is decoded before a file is made, so a bad dataB64 leaves no empty file behind.
  EXPECT_FALSE(fs::exists(downloads() / "a"));
  // A plain file stands where a parent folder is needed, so Downloads cannot be created below it
  // and the system's own error comes back as the answer.
  plant(shell_.root() / "blocked", "a file where the folder should be");
  shell_.fakes().folders.set(FakeKnownFolders::Folder::Downloads, shell_.root() / "blocked" / "Downloads");
  EXPECT_EQ(save("a.txt", "x"), (ReplyOutcome{false, "Not a directory (os error 20)"}));
  // A path is recorded only for a save that succeeded; otherwise open_download would accept a path
  // this run never wrote.
  EXPECT_FALSE(saved_->contains(shell_.root() / "blocked" / "Downloads" / "a.txt"));
  EXPECT_FALSE(shell_.invoke("save_download", R"({"name":"a","dataB64":""})").ok);  // mime is required
}

TEST_F(FileCommands, OnlyThisRunsDownloadsAreOpenedOrRevealed) {
  const fs::path saved = saved_as("report.pdf");
  const std::string text = saved.string();
  std::string doubled = text;
  // Makes the separator before the file name a double slash, another spelling of the same path.
  doubled.insert(doubled.rfind('/'), "/");
  std::string backslashed = text;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  // Each spelling must match the recorded download. Three spellings, each opened and revealed,
  // make the six requests counted below.
  for (const std::string& path : {text, doubled, backslashed}) {
    EXPECT_EQ(shell_.invoke("open_download", R"({"path":)" + jstr(path) + "}"), (ReplyOutcome{true, "null"}));
    EXPECT_EQ(shell_.invoke("reveal_download", R"({"path":)" + jstr(path) + "}"), (ReplyOutcome{true, "null"}));
  }
  // The opener is always given the path as it was saved.
  ASSERT_EQ(opened().size(), 6u);
  for (const auto& r : opened()) EXPECT_EQ(r.target, text) << r.action;

  std::string upper = text;
  // Case is not folded when paths are matched, so "REPORT.pdf" is not the download "report.pdf".
  upper.replace(upper.rfind("report"), 6, "REPORT");
  plant(downloads() / "planted.pdf", "from an earlier run");
  // Lying in the Downloads folder is not enough: planted.pdf is there, but no save of this run
  // recorded it.
  for (const std::string& path : {upper, (downloads() / "planted.pdf").string(), std::string("/etc/passwd")}) {
    EXPECT_EQ(shell_.invoke("open_download", R"({"path":)" + jstr(path) + "}"),
              (ReplyOutcome{false, std::string(kNotASessionDownload)}));
    EXPECT_EQ(shell_.invoke("reveal_download", R"({"path":)" + jstr(path) + "}"),
              (ReplyOutcome{false, std::string(kNotASessionDownload)}));
  }
  EXPECT_EQ(opened().size(), 6u);  // nothing refused reached the opener

  // The path is still a recorded download here, so the command gets as far as the opener, and each
  // command puts its own words before the opener's error.
  shell_.fakes().opener.fail_with("no handler");
  EXPECT_EQ(shell_.invoke("open_download", R"({"path":)" + jstr(text) + "}"),
            (ReplyOutcome{false, "couldn't open the file: no handler"}));
  EXPECT_EQ(shell_.invoke("reveal_download", R"({"path":)" + jstr(text) + "}"),
            (ReplyOutcome{false, "couldn't show the file in its folder: no handler"}));
}

TEST_F(FileCommands, OpenUrlTakesOnlyHttpAndHttps) {
  for (const char* url : {"https://example.org/a?b", "http://", "http://x"})
    EXPECT_EQ(shell_.invoke("open_url", R"({"url":)" + jstr(url) + "}"), (ReplyOutcome{true, "null"})) << url;
  // The prefix is compared exactly as written: upper case letters or a leading space are enough
  // for a refusal.
  for (const char* url : {"HTTPS://example.org", "Http://x", "ftp://x", "file:///etc/passwd", "mailto:a@b", " https://x", ""})
    EXPECT_EQ(shell_.invoke("open_url", R"({"url":)" + jstr(url) + "}"),
              (ReplyOutcome{false, "refusing to open a non-http(s) URL"}))
        << url;
  // The whole list is compared, which also shows that none of the refused URLs reached the opener.
  EXPECT_EQ(opened(), (std::vector<FakeOpener::Request>{
                          {"open_url", "https://example.org/a?b"}, {"open_url", "http://"}, {"open_url", "http://x"}}));
  shell_.fakes().opener.fail_with("no browser");
  EXPECT_EQ(shell_.invoke("open_url", R"({"url":"https://x"})"),
            (ReplyOutcome{false, "couldn't open the browser: no browser"}));
}

/// What read_dropped_file gives for `path`, as a command would answer it.
ReplyOutcome read_dropped(const fs::path& path) {
  auto r = read_dropped_file(path);
  if (!r) return {false, r.error()};
  // The value is itself optional: an empty one is written as null, the answer for something that
  // is not a regular file, such as a folder.
  return {true, json::to_text(*r)};
}

// The page reads a dropped file as the File object the drop gives it: no command reads a path for it, so
// that a script in the page can never read any file of the user's through the bridge.
TEST_F(FileCommands, NoCommandReadsAPathForThePage) {
  const fs::path file = shell_.root() / "drop" / "notes.MD";
  plant(file, "hello");
  const auto r = shell_.invoke("read_dropped_file", R"({"path":)" + jstr(file.string()) + "}");
  EXPECT_FALSE(r.ok);
  // This is the base64 of "hello", the file's content; it must not turn up even in the text of the
  // error.
  EXPECT_EQ(r.body.find("aGVsbG8="), std::string::npos);
}

TEST(DroppedFile, FilesAreReadUpToTheLimit) {
  TempDir temp;
  const fs::path dir = temp.path() / "drop";
  plant(dir / "notes.MD", "hello");
  const auto ok = read_dropped(dir / "notes.MD");
  EXPECT_EQ(ok, (ReplyOutcome{true, R"({"name":"notes.MD","mime":"text/plain","bytesB64":"aGVsbG8="})"}));

  EXPECT_EQ(read_dropped(dir), (ReplyOutcome{true, "null"}));
  const auto missing = read_dropped(dir / "nope");
  EXPECT_EQ(missing, (ReplyOutcome{false, "No such file or directory (os error 2)"}));
  fs::create_symlink(dir / "gone", dir / "dangling");
  // The link is followed to its missing target, so the answer is the same as for a path that is
  // not there.
  EXPECT_EQ(read_dropped(dir / "dangling"), missing);
  // A path with a NUL in it names no file: it is never cut short to the file before the NUL.
  const std::string with_nul = (dir / "notes.MD").string() + std::string("\0.png", 5);
  EXPECT_EQ(read_dropped(with_nul), (ReplyOutcome{false, "Invalid argument (os error 22)"}));
  // An empty file is still a file: it gives an object with empty bytesB64 and not null.
  plant(dir / ".bashrc", "");
  EXPECT_EQ(read_dropped(dir / ".bashrc"),
            (ReplyOutcome{true, R"({"name":".bashrc","mime":"application/octet-stream","bytesB64":""})"}));

  // The two sizes stand on either side of the boundary: a file of exactly the limit is read, one
  // byte more is refused.
  for (const std::uint64_t size : {kDroppedFileLimit, kDroppedFileLimit + 1}) {
    const fs::path big = dir / "big.bin";
    { std::ofstream(big, std::ios::binary | std::ios::trunc); }
    // Growing the file by its size alone saves the test from writing all those bytes itself.
    fs::resize_file(big, size);
    const auto r = read_dropped_file(big);
    if (size == kDroppedFileLimit) {
      ASSERT_TRUE(r.has_value()) << r.error();
      ASSERT_TRUE(r->has_value());
      // Base64 turns every started group of three bytes into four characters: 4 bytes give (4 + 2)
      // / 3 = 2 groups, so 8 characters.
      EXPECT_EQ((*r)->bytes_b64.size(), (size + 2) / 3 * 4);
      EXPECT_EQ((*r)->mime, "application/octet-stream");
    } else {
      EXPECT_EQ(r.error(), "\"big.bin\" is larger than the 25 MB attachment limit");
    }
  }
}

// Nothing but a regular file is ever opened: a pipe would hold a blocking open until a writer came.
TEST(DroppedFile, PipesAndDevicesAreNotOpened) {
  TempDir temp;
  const fs::path fifo = temp.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nothing ever writes to the pipe and /dev/zero has no end, so a reader that opened either could
  // hang or run to the limit; both must answer null.
  for (const fs::path& path : {fifo, fs::path("/dev/zero")}) EXPECT_EQ(read_dropped(path), (ReplyOutcome{true, "null"})) << path;
}

TEST_F(FileCommands, ADroppedFileReplacedAfterTheLookIsNotRead) {
  const fs::path dir = shell_.root() / "drop";
  plant(dir / "a.txt", "looked at");
  plant(dir / "other.txt", "put in its place");
  const auto looked = look_at_dropped_file(dir / "a.txt");
  // The outer check is that the look succeeded, the inner one that it found a regular file.
  ASSERT_TRUE(looked && *looked);
  // The rename leaves a regular file at the same path, so the path alone shows no change. The read
  // has to compare what it opens with what the look found.
  fs::rename(dir / "other.txt", dir / "a.txt");
  EXPECT_EQ(read_looked_at_file(dir / "a.txt", **looked).error(), "\"a.txt\" changed before it could be read");

  const auto again = look_at_dropped_file(dir / "a.txt");
  ASSERT_TRUE(again && *again);
  fs::remove(dir / "a.txt");
  ASSERT_EQ(::mkfifo((dir / "a.txt").c_str(), 0600), 0);  // the non-blocking open returns at once
  EXPECT_EQ(read_looked_at_file(dir / "a.txt", **again).error(), "\"a.txt\" changed before it could be read");
}

// The read stops one byte past the limit even when the file's size says less: a file that grows while it
// is read, or one of /proc, whose size is always 0.
TEST(DroppedFile, TheReadIsBoundedWhateverTheSizeSays) {
  const fs::path status("/proc/self/status");
  // The reported size is 0, so the look passes the limit of 100 and the bound has to come from the
  // read itself.
  const auto looked = look_at_dropped_file(status, 100);
  ASSERT_TRUE(looked && *looked);
  // The message names 25 MB whatever limit is passed in; here the read stopped because of the
  // limit of 100.
  EXPECT_EQ(read_looked_at_file(status, **looked, 100).error(), "\"status\" is larger than the 25 MB attachment limit");
  const auto whole = read_looked_at_file(status, **looked, 1 << 20);
  ASSERT_TRUE(whole) << whole.error();
  // More than 100 bytes came back from a file whose size says 0, so the size does not cut the read
  // short either.
  EXPECT_GT(crypto::base64_decode(whole->bytes_b64)->size(), 100u);
}

TEST(DroppedFileName, IsTheLastComponentWhenItIsText) {
  // A last component that is not valid UTF-8, or a path that ends in none or in "..", gives the
  // fixed name "file".
  EXPECT_EQ(dropped_file_name("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(dropped_file_name("/a/b\xff.txt"), "file");
  EXPECT_EQ(dropped_file_name("/"), "file");
  EXPECT_EQ(dropped_file_name("/a/.."), "file");
}

TEST_F(FileCommands, LinksAreBuiltFromTheirParts) {
  struct Case {
    std::string_view command, args, link;
  };
  // Host and workspace are trimmed. Without a host the workspace is left out as well, and a
  // channel link then takes the msg form; with a host, an empty workspace becomes "ws:default". An
  // empty anchor adds no last part. The invite token is kept as given, spaces included.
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
  // The anchor may be empty, but leaving it out of the arguments fails the command.
  EXPECT_FALSE(shell_.invoke("permalink_for", R"({"conv":"C","host":"H","workspace":"W"})").ok);
}

}  // namespace
}  // namespace velnor::desktop
