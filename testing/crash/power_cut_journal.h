#pragma once
// The journal of the power cut's file layer (power_cut.h): one record per write(2), appended. A record cut
// short at the end (the process was killed inside the write) is one whose write, sync or deletion never
// took place, and is left out.
//
//   'Z' path size          the file as first seen, or as synced before the journal started over: its size
//                          at its last sync
//   'P' path sector bytes  what the sector held before a write since the file's last sync (its bytes that
//                          existed then: fewer than a sector at the file's end, none past it)
//   'S' path size          the file was synced at this size: what was kept of it before is durable
//   'D' path               the file was deleted
//
// A path is a 16-bit length and its bytes, a size or sector a 64-bit number, the bytes a 16-bit length and
// the bytes; numbers are little-endian.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velnor::crash {

struct JournalRecord {
  char kind = 0;  // 'Z', 'P', 'S' or 'D'
  std::string path;
  std::uint64_t number = 0;  // the size, or the sector
  std::string bytes;         // 'P' only
};

/// The record as it is written, in one piece.
std::string encode_journal_record(const JournalRecord& record);

/// Every whole record of the journal at `path`, in order; none when it does not exist. Throws
/// std::runtime_error when it cannot be read or holds a record of no known kind.
std::vector<JournalRecord> read_journal(const std::filesystem::path& path);

}  // namespace velnor::crash
