/*
 * Checks the text parts of pop-out windows (label, key, URL, percent encoding) against fixed
 * tables, then the unread badge pixel by pixel, and last the badge command against a fake shell.
 * The badge tests share at and count, which read one pixel and count the pixels of one colour; the
 * counts catch stray pixels that the sampled positions miss. The last test takes one shell through
 * a series of states, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <array>

#include "shell/tests/support/test_shell.h"
#include "shell/window/popout.h"
#include "shell/window/tray_icon.h"
#include "shell/window/tray_menu.h"
#include "shell/window/main_window.h"
#include "shell/window/unread_badge.h"

namespace velnor::shell {
namespace {

// A character outside ASCII letters, digits, '-' and '_' becomes one '-', even when it takes
// several bytes: in the last case é and # give the two dashes after "caf". The empty key leaves
// the readable part empty, and its hash is the start value of the hash function.
TEST(Popout, Labels) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "popout-abc-e71fa2190541574b"},
      {"", "popout--cbf29ce484222325"},
      {"ch:general#artifact:a1", "popout-ch-general-artifact-a1-5e3b4474c515629d"},
      {"gdm:café#notes", "popout-gdm-caf--notes-55578f7c53ac7427"},
  };
  for (const auto& [key, label] : cases) EXPECT_EQ(popout_label(key), label) << key;

  // The keys differ only after 32 characters, where the readable part is cut. The size is 7 for
  // the prefix, 32 readable characters, a dash and 16 hex digits, 56 in all, so the first 40
  // characters end just before the hash.
  const std::string a = std::string(32, 'x') + "-one";
  const std::string b = std::string(32, 'x') + "-two";
  const std::string la = popout_label(a);
  const std::string lb = popout_label(b);
  EXPECT_EQ(la.size(), 56u);
  EXPECT_EQ(la.substr(0, 40), lb.substr(0, 40)) << "the same readable part";
  EXPECT_NE(la, lb) << "the hash covers the whole key";
}

PopoutRequest req(std::string conv, std::optional<std::string> thread = {}, std::optional<std::string> note = {},
                  std::optional<std::string> artifact = {}, bool huddle = false, bool notes = false) {
  return PopoutRequest{std::move(conv), std::move(thread), std::move(note), std::move(artifact), huddle, notes};
}

TEST(Popout, KeysAndUrls) {
  struct Case {
    PopoutRequest request;
    std::string key;
    std::string url;
  };
  // The cases fix the precedence in the key, thread before artifact and huddle before notes, while
  // the URL still carries the parts that the key leaves out. A note without the notes pane appears
  // in neither.
  const Case cases[] = {
      {req("ch:x y"), "ch:x y", "index.html?popout=ch%3Ax%20y"},
      {req("c", "t", {}, "a"), "c#t", "index.html?popout=c&thread=t&artifact=a"},
      {req("c", {}, {}, "a1"), "c#artifact:a1", "index.html?popout=c&artifact=a1"},
      {req("c", {}, {}, {}, true, true), "c#huddle", "index.html?popout=c&huddleVideo=1&notesPane=1"},
      {req("c", {}, "n1", {}, false, true), "c#notes", "index.html?popout=c&notesPane=1&note=n1"},
      {req("c", {}, "n1"), "c", "index.html?popout=c"},
      {req("a~b.c-d_e", "é"), "a~b.c-d_e#é", "index.html?popout=a~b.c-d_e&thread=%C3%A9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(popout_key(c.request), c.key);
    EXPECT_EQ(popout_url(c.request), c.url);
  }
  EXPECT_EQ(percent_encode("a/b?&=#%+"), "a%2Fb%3F%26%3D%23%25%2B");
}

struct Pixel {
  std::uint32_t x, y;
};

// Pixels lie row by row, four bytes each in the order red, green, blue, alpha. p must lie inside
// the image; with a width of 32, pixel (1, 16) starts at byte (16 * 32 + 1) * 4 = 2052.
std::array<std::uint8_t, 4> at(const platform::RgbaImage& img, Pixel p) {
  const std::size_t i = (static_cast<std::size_t>(p.y) * img.width + p.x) * 4;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], img.pixels[i + 3]};
}

constexpr std::array<std::uint8_t, 4> kRed = {224, 46, 46, 255};
constexpr std::array<std::uint8_t, 4> kWhite = {255, 255, 255, 255};
constexpr std::array<std::uint8_t, 4> kClear = {0, 0, 0, 0};

std::size_t count(const platform::RgbaImage& img, const std::array<std::uint8_t, 4>& colour) {
  std::size_t n = 0;
  for (std::uint32_t y = 0; y < img.height; ++y)
    for (std::uint32_t x = 0; x < img.width; ++x) n += at(img, {x, y}) == colour;
  return n;
}

TEST(UnreadBadge, DiscAndOneDigitAtScaleFour) {
  const auto img = unread_badge_image(1);
  ASSERT_EQ(img.width, 32u);
  ASSERT_EQ(img.height, 32u);
  ASSERT_EQ(img.pixels.size(), 4096u);
  // The disc's edge: radius 15.5 around the centre (16, 16) of pixel centres.
  EXPECT_EQ(at(img, {0, 0}), kClear);
  EXPECT_EQ(at(img, {0, 16}), kClear);
  EXPECT_EQ(at(img, {1, 16}), kRed);
  EXPECT_EQ(at(img, {16, 31}), kClear);
  EXPECT_EQ(at(img, {16, 30}), kRed);
  // "1": rows 010 110 010 010 111 in 4 × 4 cells from (10, 6).
  EXPECT_EQ(at(img, {14, 6}), kWhite);
  EXPECT_EQ(at(img, {17, 9}), kWhite);
  EXPECT_EQ(at(img, {13, 9}), kRed);
  EXPECT_EQ(at(img, {10, 10}), kWhite);
  EXPECT_EQ(at(img, {21, 21}), kRed);
  EXPECT_EQ(at(img, {21, 22}), kWhite);
  EXPECT_EQ(at(img, {21, 25}), kWhite);
  EXPECT_EQ(at(img, {22, 25}), kRed);
  EXPECT_EQ(at(img, {10, 26}), kRed);
  // The bitmap of "1" has 1 + 2 + 1 + 1 + 3 = 8 set cells, and a cell covers 4 × 4 = 16 pixels.
  EXPECT_EQ(count(img, kWhite), 8u * 16u);

  const auto nine = unread_badge_image(9);
  EXPECT_EQ(count(nine, kWhite), 12u * 16u);
  // Equal sums mean that a digit recolours pixels of the disc and adds none outside it.
  EXPECT_EQ(count(nine, kWhite) + count(nine, kRed), count(img, kWhite) + count(img, kRed));
}

TEST(UnreadBadge, TenAndMoreDrawNinePlusAtScaleThree) {
  const auto ten = unread_badge_image(10);
  EXPECT_EQ(unread_badge_image(57), ten);
  EXPECT_EQ(unread_badge_image(4294967295u), ten);
  // Twelve cells for the "9" and five for the "+", each 3 × 3 pixels.
  EXPECT_EQ(count(ten, kWhite), (12u + 5u) * 9u);
  // "9" from (5, 8), "+" from (17, 8): its middle row 111 spans columns 17 to 25 on rows 14 to 16.
  EXPECT_EQ(at(ten, {5, 8}), kWhite);
  EXPECT_EQ(at(ten, {13, 10}), kWhite);
  EXPECT_EQ(at(ten, {14, 8}), kRed);
  EXPECT_EQ(at(ten, {17, 11}), kRed);
  EXPECT_EQ(at(ten, {20, 11}), kWhite);
  EXPECT_EQ(at(ten, {17, 14}), kWhite);
  EXPECT_EQ(at(ten, {25, 16}), kWhite);
  EXPECT_EQ(at(ten, {26, 14}), kRed);
  EXPECT_EQ(at(ten, {20, 22}), kRed);
}

TEST(UnreadBadge, SetsOverlayTrayAndTooltip) {
  testing::TestShell shell;
  auto& fakes = shell.fakes();
  ASSERT_TRUE(create_main_window(shell.app()));
  // Without a tray icon only the overlay changes.
  EXPECT_TRUE(set_unread_badge(shell.app(), 3));
  EXPECT_EQ(fakes.windows.window("main")->state().overlay, unread_badge_image(3));

  ASSERT_TRUE(build_tray(shell.app()));
  auto tray = fakes.tray.icon(kTrayId);
  EXPECT_TRUE(set_unread_badge(shell.app(), 57));
  EXPECT_EQ(tray->icon(), tray_icon_image(true).value());
  EXPECT_EQ(tray->tooltip(), "Velnor — 57 unread");
  EXPECT_TRUE(set_unread_badge(shell.app(), 0));
  EXPECT_EQ(fakes.windows.window("main")->state().overlay, std::nullopt);
  EXPECT_EQ(tray->icon(), tray_icon_image(false).value());
  EXPECT_EQ(tray->tooltip(), "Velnor");

  // The overlay's failure is ignored; the tray's ends the command with its text.
  fakes.windows.window("main")->fail_with("no taskbar");
  tray->fail_tooltip_with("tooltip refused");
  // The texts reveal the order of the steps: the dotted icon is already in place when the tooltip
  // fails, and below, with both set to fail, it is the icon's text that comes back.
  EXPECT_EQ(set_unread_badge(shell.app(), 2).error(), "tooltip refused");
  EXPECT_EQ(tray->icon(), tray_icon_image(true).value());
  tray->fail_icon_with("icon refused");
  EXPECT_EQ(set_unread_badge(shell.app(), 2).error(), "icon refused");
}

}  // namespace
}  // namespace velnor::shell
