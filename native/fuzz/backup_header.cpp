// The reader of a backup file's header and of the code-form recovery sidecar (the same sealed record
// without the snapshot), opened with one fixed backup code: the seeds are sealed under it, so the inputs
// reach past the AEAD. A file that opens gives a UTF-8 key and exactly the bytes after its first newline
// as the snapshot.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "base/text.h"
#include "native/sqlcipher/backup_file.h"
#include "native/sqlcipher/db_key.h"

namespace {

// The 32 bytes 00 01 … 1f, written as a backup code.
constexpr std::string_view kCode =
    "00010203-04050607-08090a0b-0c0d0e0f-10111213-14151617-18191a1b-1c1d1e1f";

void require(bool ok, const char* what) {
  if (ok) return;
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velnor;
  const std::span<const std::uint8_t> file(data, size);
  if (auto opened = native::open_backup_file_bytes(file, kCode)) {
    require(is_valid_utf8(opened->key), "a backup opened to a key that is not UTF-8");
    const auto nl = std::find(file.begin(), file.end(), native::kBackupHeaderEnd);
    require(std::ranges::equal(opened->snapshot, std::span(nl + 1, file.end())),
            "a backup's snapshot is not what follows its header");
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto key = native::unwrap_key_with_code(kCode, text))
    require(is_valid_utf8(*key), "a sidecar opened to a key that is not UTF-8");
  return 0;
}
