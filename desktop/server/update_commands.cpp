/*
 * Looks for an application update and installs it in two separate commands joined by the
 * PendingUpdate slot. check_update fills the slot and answers with the version and notes;
 * install_update works from the record found there, so it fails until a check has found something.
 * Both return the first error they meet as text, and the restart comes only after a successful
 * install.
 */
#include "desktop/server/update_commands.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "desktop/update/pending_update.h"
#include "desktop/update/updater.h"
#include "json/writer.h"
#include "platform/events/event_sink.h"
#include "platform/lifecycle/lifecycle.h"

namespace velnor::desktop {
namespace {

using shell::CommandContext;

// The object holds just numbers or null, so nothing needs escaping. 4096 bytes with an unknown
// size gives {"downloaded":4096,"total":null}.
std::string progress_payload(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  std::string out = "{\"downloaded\":" + std::to_string(downloaded) + ",\"total\":";
  out += total ? std::to_string(*total) : std::string("null");
  out += '}';
  return out;
}

boost::asio::awaitable<Result<std::optional<UpdateInfo>, std::string>> check_update(CommandContext& ctx) {
  if (std::getenv(std::string(kUpdaterSwitchVariable).c_str()) != nullptr) co_return std::optional<UpdateInfo>();
  auto slot = ctx.state<PendingUpdate>("state");
  if (!slot) co_return unexpected(std::move(slot).error());
  auto facility = ctx.state<UpdaterFacility>("app");
  if (!facility) co_return unexpected(std::move(facility).error());
  auto updater = (*facility)->updater(kUpdateTimeLimit);
  if (!updater) co_return unexpected(std::move(updater).error());
  auto found = co_await updater->check();
  if (!found) co_return unexpected(std::move(found).error());
  // Finding nothing is a success with an empty answer, and it leaves the slot as it was: a record
  // kept by an earlier check stays there.
  if (!*found) co_return std::optional<UpdateInfo>();
  // The version and notes are copied before the record is moved into the slot; after the move they
  // could no longer be read from it.
  UpdateInfo info{(*found)->version, (*found)->notes};
  (*slot)->slot.with([&](std::optional<UpdateRecord>& held) { held = std::move(**found); });
  co_return std::optional(std::move(info));
}

/// Ends the process and starts the program again. The product's restart does not return; the test fake
/// records it and returns, and the command then answers null, which no page of the real program sees.
boost::asio::awaitable<Result<void, std::string>> install_update(CommandContext& ctx) {
  auto slot = ctx.state<PendingUpdate>("state");
  if (!slot) co_return unexpected(std::move(slot).error());
  // The record is copied out, so the lock is not held across the download. The slot keeps its own
  // copy, and a failed install can be tried again without a new check.
  auto record = (*slot)->slot.with([](const std::optional<UpdateRecord>& held) { return held; });
  if (!record) co_return unexpected(std::string(kNoPendingUpdateError));
  auto facility = ctx.state<UpdaterFacility>("app");
  if (!facility) co_return unexpected(std::move(facility).error());

  // The callback captures this counter and the event sink by reference. Both references stay valid
  // because the coroutine is suspended on download_and_install, with its locals alive, until that
  // call finishes.
  std::atomic<std::uint64_t> downloaded{0};
  platform::EventSink& events = ctx.app.events;
  UpdateProgress progress = [&](std::size_t length, std::optional<std::uint64_t> total) {
    // fetch_add returns the value before the addition, so the length is added again to get the
    // running total: pieces of 4096 and 1000 bytes report 4096, then 5096.
    const std::uint64_t now = downloaded.fetch_add(length) + length;
    (void)events.emit(kUpdateProgressEvent, progress_payload(now, total));  // a lost event changes nothing
  };
  auto installed = co_await (*facility)->download_and_install(std::move(*record), std::move(progress));
  if (!installed) co_return unexpected(std::move(installed).error());
  ctx.app.lifecycle.restart();
  co_return Result<void, std::string>();
}

constexpr shell::CommandRow kUpdateRows[] = {
    shell::task_command<&check_update>("check_update"),
    shell::task_command<&install_update>("install_update"),
};

}  // namespace

std::span<const shell::CommandRow> update_command_rows() { return kUpdateRows; }

}  // namespace velnor::desktop
