#pragma once
// The commands that seal and open attachment blobs in the shell, without a core: encrypt_blob and
// decrypt_blob. The Base64 work runs on the command's task, the sealing and opening on the blocking pool.
// No key, nonce or plaintext is kept after the call or written to a diagnostic line.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> blob_command_rows();

}  // namespace velnor::desktop
