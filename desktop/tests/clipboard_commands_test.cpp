/*
 * Drives the clipboard commands by name through a test shell whose clipboard is a fake, so a test
 * can set what the clipboard holds, invoke a command with JSON arguments, and look at both the
 * reply and the clipboard afterwards. Images travel as base64 PNG text in arguments and replies,
 * and lie on the clipboard as plain RGBA pixels. The tests cover both directions, the refusals
 * that must leave earlier contents in place, and a clipboard that reports itself busy. Each test
 * gets a shell of its own, so nothing placed by one is seen by another.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "desktop/clipboard/clipboard_commands.h"
#include "json/writer.h"
#include "platform/image/png_decode.h"
#include "platform/image/png_encode.h"
#include "shell/tests/support/test_shell.h"
#include "testing/image/png_files.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;
using shell::testing::kNullAnswer;
using platform::RgbaImage;
using velnor::testing::Bytes;
using velnor::testing::PngColour;
using velnor::testing::PngSpec;
using velnor::testing::write_png;

// Takes the text as it stands, so a test can pass malformed base64; json::to_text adds the quotes
// and escapes, which keeps the arguments valid JSON even with a line break in the text.
std::string image_args(std::string_view png_b64) { return R"({"pngB64":)" + json::to_text(std::string(png_b64)) + "}"; }
std::string image_args(const Bytes& png) { return image_args(crypto::base64_encode(png)); }

class ClipboardCommands : public ::testing::Test {
 protected:
  ReplyOutcome invoke(std::string command, std::string_view args = "{}") { return shell_.invoke(std::move(command), args); }
  platform::FakeClipboard& clipboard() { return shell_.fakes().clipboard; }

  // Registers the clipboard rows alone. clipboard() returns a reference into this shell, so what a
  // test places there is what the commands work on.
  shell::testing::TestShell shell_{{clipboard_command_rows()}};
};

TEST_F(ClipboardCommands, TextIsWrittenAsItIsTheEmptyTextIncluded) {
  for (const std::string text : {"", "h\xC3\xA9llo \xF0\x9F\x98\x80\nline"}) {
    EXPECT_EQ(invoke("write_clipboard", R"({"text":)" + json::to_text(text) + "}"), kNullAnswer);
    EXPECT_EQ(clipboard().text(), text);
  }
  // A known text goes in first, so that the last check can tell a refused write from one that
  // wrote something before failing.
  ASSERT_TRUE(clipboard().write_text("kept"));
  EXPECT_EQ(invoke("write_clipboard", "{}"),
            (ReplyOutcome{false, "command write_clipboard missing required key text"}));
  EXPECT_EQ(invoke("write_clipboard", R"({"text":1})"),
            (ReplyOutcome{false,
                          "invalid args `text` for command `write_clipboard`: invalid type: integer `1`, expected a "
                          "string"}));
  EXPECT_EQ(clipboard().text(), "kept");
}

TEST_F(ClipboardCommands, ImagesOfEveryKindOfPngArePlacedAsRgba) {
  // One picture of a single row: `png` gives width, colour kind, bit depth, the row's raw bytes
  // and, for a palette, its colours and their alphas; `rgba` is the expected result, four bytes a
  // pixel.
  struct Case {
    const char* name;
    PngSpec png;
    Bytes rgba;
  };
  // Samples are brought to 8 bits. At 2 bits, 0b11010000 holds the samples 3 and 1, scaled by 85
  // to 255 and 85, and the low four bits are padding. At 16 bits only the high byte stays, so
  // 0x1234 gives 0x12. Palette alphas may be fewer than the colours: with {128, 0}, index 2 has no
  // entry and comes out opaque. At 4 bits, 0x10 is index 1, then index 0.
  const Case cases[] = {
      {"grey 8", {2, PngColour::Grey, 8, {{0, 200}}}, {0, 0, 0, 255, 200, 200, 200, 255}},
      {"grey 2", {2, PngColour::Grey, 2, {{0b11010000}}}, {255, 255, 255, 255, 85, 85, 85, 255}},
      {"grey 16", {1, PngColour::Grey, 16, {{0x12, 0x34}}}, {0x12, 0x12, 0x12, 255}},
      {"grey alpha 8", {1, PngColour::GreyAlpha, 8, {{7, 9}}}, {7, 7, 7, 9}},
      {"rgb 8", {1, PngColour::Rgb, 8, {{9, 8, 7}}}, {9, 8, 7, 255}},
      {"rgb 16", {1, PngColour::Rgb, 16, {{1, 0xff, 2, 0xff, 3, 0xff}}}, {1, 2, 3, 255}},
      {"rgba 8", {1, PngColour::Rgba, 8, {{1, 2, 3, 4}}}, {1, 2, 3, 4}},
      {"rgba 16", {1, PngColour::Rgba, 16, {{0xaa, 1, 0xbb, 2, 0xcc, 3, 0x40, 4}}}, {0xaa, 0xbb, 0xcc, 0x40}},
      {"palette with transparency", {3, PngColour::Palette, 8, {{1, 0, 2}}, {{10, 20, 30}, {40, 50, 60}, {7, 7, 7}}, {128, 0}},
       {40, 50, 60, 0, 10, 20, 30, 128, 7, 7, 7, 255}},
      {"palette 4 without transparency", {2, PngColour::Palette, 4, {{0x10}}, {{10, 20, 30}, {40, 50, 60}}, {}},
       {40, 50, 60, 255, 10, 20, 30, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes png = write_png(c.png);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(invoke("write_clipboard_image", image_args(png)), kNullAnswer);
    const auto image = clipboard().image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.png.width);
    EXPECT_EQ(image->height, 1u);
    EXPECT_EQ(image->pixels, c.rgba);
  }
}

TEST_F(ClipboardCommands, AnImageThatIsNotBase64OrNotAPngIsRefusedBeforeTheClipboard) {
  // A valid image is the base of the first two cases, so that the one added prefix or line break
  // is the sole reason for the refusal: 58 is the colon after "data", 10 the line break put in at
  // offset 20.
  const std::string png_b64 = crypto::base64_encode(write_png({1, PngColour::Rgb, 8, {{1, 2, 3}}}));
  ASSERT_TRUE(clipboard().write_text("kept"));
  const std::pair<std::string, std::string_view> cases[] = {
      // The decoder's own message.
      {"data:image/png;base64," + png_b64, "Invalid symbol 58, offset 4."},
      {png_b64.substr(0, 20) + "\n" + png_b64.substr(20), "Invalid symbol 10, offset 20."},
      {"QUI", "Invalid padding"},  // "AB" without its "="
      // The empty text is zero bytes, which the PNG decoder refuses.
      {"", "Read Error"},
      {crypto::base64_encode(std::string_view("GIF89a..")), "Not a PNG file"},
  };
  for (const auto& [text, error] : cases)
    EXPECT_EQ(invoke("write_clipboard_image", image_args(text)), (ReplyOutcome{false, std::string(error)})) << text;
  EXPECT_EQ(invoke("write_clipboard_image", "{}"),
            (ReplyOutcome{false, "command write_clipboard_image missing required key pngB64"}));
  EXPECT_EQ(clipboard().text(), "kept");
}

TEST_F(ClipboardCommands, AnImageReadsBackAsAnRgbaPngOfThreeKindsOfChunk) {
  EXPECT_EQ(invoke("read_clipboard_image"), kNullAnswer) << "an empty clipboard";
  ASSERT_TRUE(clipboard().write_text("only text"));
  EXPECT_EQ(invoke("read_clipboard_image"), kNullAnswer);

  // A 16-bit grey image with transparency from elsewhere, placed through the command and read back.
  ASSERT_EQ(invoke("write_clipboard_image", image_args(write_png({2, PngColour::GreyAlpha, 16, {{1, 0, 2, 0, 3, 0, 4, 0}}}))),
            kNullAnswer);
  const auto read = invoke("read_clipboard_image");
  ASSERT_TRUE(read.ok) << read.body;
  const auto png = crypto::base64_decode(json::from_text<std::string>(read.body).value_or(""));
  ASSERT_TRUE(png);
  std::vector<std::string> types;
  for (const auto& chunk : velnor::testing::png_chunks(*png)) types.push_back(chunk.type);
  // Needed before the count below: with just IHDR and IEND, zero IDAT chunks would equal size
  // minus 2 and an image without data would pass.
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  EXPECT_EQ(std::count(types.begin(), types.end(), "IDAT"), static_cast<std::ptrdiff_t>(types.size() - 2));
  // The IHDR fields: width 2 and height 1 as big-endian 32-bit numbers, bit depth 8, colour type 6
  // (RGBA), then compression, filter and interlace, all 0.
  EXPECT_EQ(velnor::testing::png_chunks(*png).front().data, (Bytes{0, 0, 0, 2, 0, 0, 0, 1, 8, 6, 0, 0, 0}));
  const auto decoded = platform::decode_png(*png);
  ASSERT_TRUE(decoded) << decoded.error();
  // Each 16-bit sample kept its high byte, so the first pixel's grey 0x0100 and alpha 0x0200
  // became 1, 1, 1, 2.
  EXPECT_EQ(*decoded, (RgbaImage{2, 1, {1, 1, 1, 2, 3, 3, 3, 4}}));
}

TEST_F(ClipboardCommands, AnotherProgramsImageIsCheckedAgainstItsSizeBeforeItIsRead) {
  const ReplyOutcome not_convertible{false, std::string(platform::kClipboardConversionText)};
  // A 2 by 2 image needs 16 bytes, so 15 and 17 miss by one on either side. The other two would
  // match if the size were computed in 32 bits: 0xffffffff squared wraps to 1, times 4 is the 4
  // bytes given, and 0x40000000 times 4 wraps to 0, the empty buffer. The check must therefore not
  // wrap.
  for (const RgbaImage& image : {RgbaImage{2, 2, Bytes(15)}, RgbaImage{2, 2, Bytes(17)},
                                 RgbaImage{0xffffffff, 0xffffffff, Bytes(4)}, RgbaImage{0x40000000, 4, {}}}) {
    clipboard().put_image(image);
    EXPECT_EQ(invoke("read_clipboard_image"), not_convertible) << image.width << "x" << image.height;
  }
  // Sizes that match but hold no pixels: the encoder says why.
  clipboard().put_image(RgbaImage{0, 3, {}});
  EXPECT_EQ(invoke("read_clipboard_image"), (ReplyOutcome{false, std::string(platform::kPngEmptyImageText)}));
}

TEST_F(ClipboardCommands, ABusyClipboardsTextIsPassedOnAndTheFileListNeverOpensIt) {
  // The failure stays set for the rest of the test, so the three commands that open the clipboard
  // all meet it, while the file list still succeeds.
  clipboard().fail_with(std::string(platform::kClipboardBusyText));
  const ReplyOutcome busy{false, std::string(platform::kClipboardBusyText)};
  EXPECT_EQ(invoke("write_clipboard", R"({"text":"x"})"), busy);
  EXPECT_EQ(invoke("write_clipboard_image", image_args(write_png({1, PngColour::Rgb, 8, {{1, 2, 3}}}))), busy);
  EXPECT_EQ(invoke("read_clipboard_image"), busy);
  EXPECT_EQ(invoke("read_clipboard_files", R"({"ignored":1})"), (ReplyOutcome{true, "[]"}));
}

}  // namespace
}  // namespace velnor::desktop
