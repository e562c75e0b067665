#pragma once
// The pieces from which start-up and the server and profile commands open the active profile and start
// its core: the default profile id, the texts of the open failures, and the core thread starter.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/transport.h"
#include "desktop/profile/profile_files.h"
#include "native/commands/core_command.h"
#include "native/sqlcipher/db_key.h"
#include "native/sqlcipher/profile_db.h"
#include "platform/folders/known_folders.h"

namespace velnor::desktop {

/// "default": the profile opened when active_profile names none.
std::string default_profile_id();

/// "couldn't create the profile directory: " and the system's text.
std::string profile_dir_error(std::string_view error);

/// The profile's key, or the display text of the key error.
Result<native::LoadedDbKey, std::string> load_db_key_text(native::KeySources& keys, std::string_view profile_id,
                                                          const std::filesystem::path& sidecar,
                                                          const native::KeyFit& fits = {});

struct OpenedProfile {
  native::ProfileDbHandle db;
  native::LoadedDbKey key;
};

/// Opens the profile at `paths` with its key: load_db_key, then the database, which comes back with the
/// key. What an export stopped halfway left goes first (remove_unfinished_export, which looks for its file
/// in the backup folder of `folders`). A stored key that does not open the database gives way, when
/// VELNOR_RECOVERY_CODE is set, to the key the recovery sidecar holds, which then replaces it in the
/// credential store; without the variable the open fails with the "cannot decrypt" text, and the window
/// offers the phrase (recover_profile). A new sidecar is written only for a key that opens the database.
/// The error is the display text of the failure.
Result<OpenedProfile, std::string> open_profile(native::KeySources& keys, std::string_view profile_id,
                                                const ProfilePaths& paths, platform::KnownFolders& folders);

/// What recovering with a phrase answers when the key it unwraps does not open the database either.
inline constexpr std::string_view kRecoveredKeyDoesNotFit =
    "the recovery phrase opens the recovery sidecar, but the key in it does not open this profile's database "
    "either";

/// The check that a key opens the database at `db_path`, which succeeds too while there is no database
/// there; the check of a key being recovered with the phrase (kRecoveredKeyDoesNotFit when it does not).
native::KeyFit opens_database(const std::filesystem::path& db_path);

/// What a new core actor is started with, in this order.
struct CoreThreadInput {
  std::string ws_url;
  std::string version;
  InboundNotify signal;
  native::ProfileDbHandle db;
};

/// Starts a new core actor on a thread of its own and answers its queue's sender; the core ends when the
/// last sender is gone. "failed to spawn thread" when the system gives no thread. The product's is
/// kept_core_starter (core_threads.h).
using CoreStarter = std::function<Result<CoreCommandSender, std::string>(CoreThreadInput input)>;

}  // namespace velnor::desktop
