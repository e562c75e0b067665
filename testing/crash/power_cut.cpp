// The parent's side of the power cut (power_cut.h): what the layer kept is put back into the profile's files.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

#include "testing/crash/power_cut.h"
#include "testing/crash/power_cut_journal.h"

namespace velnor::crash {

namespace {

/// What a file held at its last sync, as far as the journal tells.
struct Unsynced {
  std::optional<std::uint64_t> synced_size;
  std::map<std::uint64_t, std::string> sectors;  // the first image kept of each since then
};

std::map<std::string, Unsynced> unsynced_files(const std::vector<JournalRecord>& records) {
  std::map<std::string, Unsynced> files;
  for (const JournalRecord& r : records) {
    switch (r.kind) {
      case 'Z':
        if (!files[r.path].synced_size) files[r.path].synced_size = r.number;
        break;
      case 'P':
        files[r.path].sectors.emplace(r.number, r.bytes);
        break;
      case 'S':
        files[r.path] = Unsynced{r.number, {}};
        break;
      case 'D':
        files.erase(r.path);
        break;
    }
  }
  return files;
}

void write_at(int fd, const std::string& bytes, std::uint64_t offset, const std::string& path) {
  if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("the power cut cannot write " + path);
}

}  // namespace

std::optional<PowerCut> power_cut_named(std::string_view name) {
  if (name == "drop") return PowerCut::Drop;
  if (name == "tear") return PowerCut::Tear;
  return std::nullopt;
}

std::string_view power_cut_name(PowerCut cut) { return cut == PowerCut::Drop ? "drop" : "tear"; }

PowerCutDone cut_power(const std::filesystem::path& journal, PowerCut cut, std::mt19937_64& rng) {
  const auto even = [&] { return std::bernoulli_distribution(0.5)(rng); };
  PowerCutDone done;
  for (const auto& [path, file] : unsynced_files(read_journal(journal))) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;  // gone meanwhile
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw std::runtime_error("the power cut cannot read the size of " + path);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const bool cut_back = file.synced_size && (cut == PowerCut::Drop || even());
    bool changed = false;
    for (const auto& [sector, bytes] : file.sectors) {
      if (cut == PowerCut::Tear && !even()) continue;
      const std::uint64_t start = sector * kPowerCutSector;
      if (start >= size) continue;
      // What lay past the file's end then reads as zeros where the file keeps its size.
      std::string image = bytes;
      if (!cut_back) image.resize(std::min(kPowerCutSector, size - start), '\0');
      write_at(fd, image, start, path);
      ++done.sectors;
      changed = true;
    }
    if (cut_back) {
      if (size > *file.synced_size) {
        if (::ftruncate(fd, static_cast<off_t>(*file.synced_size)) != 0)
          throw std::runtime_error("the power cut cannot cut back " + path);
        ++done.cut_back;
        changed = true;
      }
    }
    if (changed) ++done.files;
  }
  std::error_code ignored;
  std::filesystem::remove(journal, ignored);
  return done;
}

}  // namespace velnor::crash
