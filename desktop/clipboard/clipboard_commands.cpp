#include "desktop/clipboard/clipboard_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "crypto/base64.h"
#include "desktop/files/dropped_file.h"
#include "platform/clipboard/clipboard.h"
#include "platform/image/png_decode.h"
#include "platform/image/png_encode.h"
#include "shell/ipc/run_blocking.h"

namespace velnor::desktop {

// The arguments records (not in an anonymous namespace: their json::Record tables name them).
struct ClipboardTextArgs {
  std::string text;
};
struct ClipboardImageArgs {
  std::string png_b64;
};

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::ClipboardTextArgs> {
  using T = velnor::desktop::ClipboardTextArgs;
  static constexpr std::string_view expecting = "write_clipboard arguments";
  static constexpr json::Field<T> fields[] = {json::required<&T::text>("text")};
};
template <>
struct velnor::json::Record<velnor::desktop::ClipboardImageArgs> {
  using T = velnor::desktop::ClipboardImageArgs;
  static constexpr std::string_view expecting = "write_clipboard_image arguments";
  static constexpr json::Field<T> fields[] = {json::required<&T::png_b64>("pngB64")};
};

namespace velnor::desktop {
namespace {

using shell::CommandContext;

// The clipboard waits for other programs (the one that owns it, or holds it open): the writes do that on
// the blocking pool. What goes to the pool holds references only: GCC 12 may destroy what an awaiting
// expression's temporaries own twice.
boost::asio::awaitable<Result<void, std::string>> write_clipboard_command(CommandContext& ctx,
                                                                          ClipboardTextArgs args) {
  platform::Clipboard& clipboard = ctx.app.clipboard;
  auto write = [&clipboard, &args] { return clipboard.write_text(args.text); };
  auto written = co_await shell::run_blocking(ctx.runtime, write);
  co_return written;
}

// The Base64 and PNG decoding run on the command's task; only the clipboard's part goes to the pool.
boost::asio::awaitable<Result<void, std::string>> write_clipboard_image_command(CommandContext& ctx,
                                                                                ClipboardImageArgs args) {
  auto png = crypto::base64_decode_checked(args.png_b64);
  args.png_b64 = {};
  if (!png) co_return unexpected(png.error().text());
  auto image = platform::decode_png(*png);
  std::vector<std::uint8_t>().swap(*png);
  if (!image) co_return unexpected(std::move(image).error());
  platform::Clipboard& clipboard = ctx.app.clipboard;
  auto write = [&clipboard, &image] { return clipboard.write_image(*image); };
  auto written = co_await shell::run_blocking(ctx.runtime, write);
  co_return written;
}

// Entirely on the command's task. The image comes from whichever program put it on the clipboard: its
// size is checked against its pixels before anything reads them.
boost::asio::awaitable<Result<std::optional<std::string>, std::string>> read_clipboard_image_command(
    CommandContext& ctx) {
  auto image = ctx.app.clipboard.read_image();
  if (!image) co_return unexpected(std::move(image).error());
  if (!*image) co_return std::optional<std::string>();
  if (!platform::has_rgba_pixels(**image))
    co_return unexpected(std::string(platform::kClipboardConversionText));
  auto png = platform::encode_png(**image);
  if (!png) co_return unexpected(std::move(png).error());
  co_return std::optional<std::string>(crypto::base64_encode(*png));
}

// Files copied in the file manager never reach the interface here; the clipboard is not even opened.
boost::asio::awaitable<Result<std::vector<DroppedFile>, std::string>> read_clipboard_files_command(
    CommandContext&) {
  co_return std::vector<DroppedFile>{};
}

constexpr shell::CommandRow kClipboardRows[] = {
    shell::task_command<&write_clipboard_command>("write_clipboard"),
    shell::task_command<&write_clipboard_image_command>("write_clipboard_image"),
    shell::task_command<&read_clipboard_image_command>("read_clipboard_image"),
    shell::task_command<&read_clipboard_files_command>("read_clipboard_files"),
};

}  // namespace

std::span<const shell::CommandRow> clipboard_command_rows() { return kClipboardRows; }

}  // namespace velnor::desktop
