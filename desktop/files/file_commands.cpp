#include "desktop/files/file_commands.h"

#include "desktop/files/downloads.h"

namespace velnor::desktop {

// The arguments records (not in an anonymous namespace: their json::Record tables name them).
struct SaveDownloadArgs {
  std::string name;
  std::string mime;  // required, but the save does not depend on it
  std::string data_b64;
};
struct DownloadPathArgs {
  std::string path;
};
struct OpenUrlArgs {
  std::string url;
};

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::SaveDownloadArgs> {
  using T = velnor::desktop::SaveDownloadArgs;
  static constexpr std::string_view expecting = "save_download arguments";
  static constexpr json::Field<T> fields[] = {json::required<&T::name>("name"), json::required<&T::mime>("mime"),
                                              json::required<&T::data_b64>("dataB64")};
};
template <>
struct velnor::json::Record<velnor::desktop::DownloadPathArgs> {
  using T = velnor::desktop::DownloadPathArgs;
  static constexpr std::string_view expecting = "path arguments";
  static constexpr json::Field<T> fields[] = {json::required<&T::path>("path")};
};
template <>
struct velnor::json::Record<velnor::desktop::OpenUrlArgs> {
  using T = velnor::desktop::OpenUrlArgs;
  static constexpr std::string_view expecting = "url arguments";
  static constexpr json::Field<T> fields[] = {json::required<&T::url>("url")};
};

namespace velnor::desktop {
namespace {

using shell::CommandContext;

Result<std::string, std::string> save_download_command(CommandContext& ctx, SaveDownloadArgs args) {
  auto saved = ctx.state<SavedDownloads>("saved");
  if (!saved) return unexpected(std::move(saved).error());
  return save_download(ctx.app, **saved, args.name, args.data_b64);
}

Result<void, std::string> open_download_command(CommandContext& ctx, DownloadPathArgs args) {
  auto saved = ctx.state<SavedDownloads>("saved");
  if (!saved) return unexpected(std::move(saved).error());
  return open_download(ctx.app, **saved, args.path);
}

Result<void, std::string> reveal_download_command(CommandContext& ctx, DownloadPathArgs args) {
  auto saved = ctx.state<SavedDownloads>("saved");
  if (!saved) return unexpected(std::move(saved).error());
  return reveal_download(ctx.app, **saved, args.path);
}

Result<void, std::string> open_url_command(CommandContext& ctx, OpenUrlArgs args) { return open_url(ctx.app, args.url); }

// The save touches files, so it runs on the blocking pool; the hand-offs answer at once. No row reads a
// path the page names ("read_dropped_file"): a drop reaches the page as a File object, and such a row would
// let a script in the page read any file of the user's.
constexpr shell::CommandRow kFileRows[] = {
    shell::blocking_command<&save_download_command>("save_download"),
    shell::main_command<&open_download_command>("open_download"),
    shell::main_command<&reveal_download_command>("reveal_download"),
    shell::main_command<&open_url_command>("open_url"),
};

}  // namespace

std::span<const shell::CommandRow> file_command_rows() { return kFileRows; }

}  // namespace velnor::desktop
