/*
 * Turns Base64 from the interface into bytes, seals or opens them on the blocking pool, and turns
 * the result back into Base64. Both commands follow the same path: decode, run the job, translate
 * a core error to text, encode. What encrypt_blob answers (key, nonce and ciphertext) is what
 * decrypt_blob needs to get the plaintext back, so the caller has to keep all three.
 */
#include "desktop/files/blob_commands.h"

#include <string>
#include <utility>
#include <vector>

#include "core/keys/blob_sealing.h"
#include "crypto/base64.h"
#include "desktop/views/shell_views.h"
#include "shell/ipc/run_blocking.h"

namespace velnor::desktop {

// The arguments records (not in an anonymous namespace: their json::Record tables name them).
struct EncryptBlobArgs {
  std::string plaintext_b64;
};
// Only the ciphertext is decoded by the command; key and nonce go to open_blob as the text that
// arrived.
struct DecryptBlobArgs {
  std::string key;
  std::string nonce;
  std::string ciphertext_b64;
};

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::EncryptBlobArgs> {
  using T = velnor::desktop::EncryptBlobArgs;
  static constexpr std::string_view expecting = "encrypt_blob arguments";
  static constexpr json::Field<T> fields[] = {json::required<&T::plaintext_b64>("plaintextB64")};
};
template <>
struct velnor::json::Record<velnor::desktop::DecryptBlobArgs> {
  using T = velnor::desktop::DecryptBlobArgs;
  static constexpr std::string_view expecting = "decrypt_blob arguments";
  static constexpr json::Field<T> fields[] = {json::required<&T::key>("key"),
                                              json::required<&T::nonce>("nonce"),
                                              json::required<&T::ciphertext_b64>("ciphertextB64")};
};

namespace velnor::desktop {
namespace {

using shell::CommandContext;

boost::asio::awaitable<Result<SealedBlob, std::string>> encrypt_blob_command(CommandContext& ctx,
                                                                             EncryptBlobArgs args) {
  auto plain = crypto::base64_decode_checked(args.plaintext_b64);
  if (!plain) co_return unexpected(plain.error().text());
  // The job refers to this frame, which waits for it (run_blocking.h).
  auto seal = [&plain] { return seal_blob(*plain); };
  // Two types share the name SealedBlob: the qualified one comes from sealing and holds raw sealed
  // bytes, the one in this namespace is the answer and holds them as Base64. Dropping the
  // qualifier would pick the answer type.
  CoreResult<velnor::SealedBlob> sealed = co_await shell::run_blocking(ctx.runtime, seal);
  if (!sealed) co_return unexpected(core_error_text(std::move(sealed).error()));
  co_return SealedBlob{std::move(sealed->key), std::move(sealed->nonce),
                       crypto::base64_encode(sealed->sealed)};
}

boost::asio::awaitable<Result<std::string, std::string>> decrypt_blob_command(CommandContext& ctx,
                                                                              DecryptBlobArgs args) {
  // The ciphertext is judged first: a bad one is reported before the key and nonce are looked at.
  auto sealed = crypto::base64_decode_checked(args.ciphertext_b64);
  if (!sealed) co_return unexpected(sealed.error().text());
  // Captures by reference work because args is a by-value parameter and sealed a local: both live
  // in the coroutine frame, which stays suspended until the job is done.
  auto open = [&args, &sealed] { return open_blob(args.key, args.nonce, *sealed); };
  CoreResult<std::vector<std::uint8_t>> plain = co_await shell::run_blocking(ctx.runtime, open);
  if (!plain) co_return unexpected(core_error_text(std::move(plain).error()));
  // The plaintext goes back in the form encrypt_blob took it: bytes 1, 2, 3 become "AQID", and an
  // empty plaintext becomes an empty string.
  co_return crypto::base64_encode(*plain);
}

constexpr shell::CommandRow kBlobRows[] = {
    shell::task_command<&encrypt_blob_command>("encrypt_blob"),
    shell::task_command<&decrypt_blob_command>("decrypt_blob"),
};

}  // namespace

std::span<const shell::CommandRow> blob_command_rows() { return kBlobRows; }

}  // namespace velnor::desktop
