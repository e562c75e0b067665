// The disk phase of the crash harness: the victim's writes fail as on a full disk, then its profile folder
// is read-only. A write that fails answers a clear error, nothing stored is lost or corrupted, no frame is
// acknowledged that was not stored, and the victim goes on once the disk takes writes again.
//
// The full disk is a limit on the size of the files the victim writes (RLIMIT_FSIZE, SIGXFSZ ignored: a
// write past it fails with EFBIG): it needs no privilege, so it runs on any machine, and it strikes the
// database and its log at once. The read-only folder is the folder's and the files' modes; a harness run
// as root (whom modes do not bind) runs that victim as the unprivileged user "nobody" (65534), to whom
// the profile is handed for the case and handed back after.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <thread>

#include "testing/crash/run.h"

namespace velnor::crash {

namespace {

namespace fs = std::filesystem;

/// The size under which the victim's writes fail: one page, far below its database, so that a page
/// written to the database or to its log fails, as on a disk without a free block (a larger limit let a
/// small transaction in at the start of the log, and what it wrote was rightly acknowledged).
constexpr const char* kFullDiskBytes = "4096";
constexpr unsigned kNobody = 65534;

/// Every file of the profile folder and its bytes.
std::map<std::string, std::string> contents_of(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    out[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

/// Sets the modes (and, for a root harness, the owner) of the folder and its files.
bool hand_over(const fs::path& folder, mode_t dir_mode, mode_t file_mode, uid_t owner) {
  std::error_code ec;
  std::vector<fs::path> paths = {folder};
  for (const auto& entry : fs::directory_iterator(folder, ec)) paths.push_back(entry.path());
  for (const fs::path& p : paths) {
    if (::geteuid() == 0 && ::chown(p.c_str(), owner, owner) != 0) return false;
    if (::chmod(p.c_str(), p == folder ? dir_mode : file_mode) != 0) return false;
  }
  return true;
}

}  // namespace

void Run::disk_phase() {
  next_life();
  last_kill = "none (the disk phase)";
  const std::string dm = world.dm();
  const std::string ch = world.channel();

  // A full disk.
  Answer limited = world.ask_victim(std::string("fsize ") + kFullDiskBytes);
  if (!limited.ok) throw CheckFailed("the victim cannot limit its file sizes: " + limited.text);
  for (int i = 0; i < 3; ++i) world.peer_send(1, dm);
  for (int i = 0; i < 2; ++i) world.peer_send(2, ch);
  int refused_sends = 0;
  for (const std::string& conv : {dm, ch}) {
    world.post_victim_send(conv);
  }
  world.post_victim("export " + (world.folder() / "full-disk.backup").string());
  world.until([&] { return world.victim_idle(); });
  // Time for the victim to try every frame that came.
  world.until([] { return false; }, 500ms);
  const std::vector<std::string> refusals = world.take_refusals();
  for (const std::string& r : refusals) {
    if (r.find("export") != std::string::npos) continue;
    ++refused_sends;
  }
  const bool export_refused = std::any_of(refusals.begin(), refusals.end(),
                                          [](const std::string& r) { return r.find("export") != std::string::npos; });
  if (!export_refused) throw CheckFailed("a backup export on a full disk was not refused");
  if (refused_sends < 2)
    throw CheckFailed("a send on a full disk was answered (" + std::to_string(refused_sends) + " of 2 refused)");
  const std::size_t queued = world.router().queued_frames(world.victim_device());
  if (queued < 5)
    throw CheckFailed("on a full disk the victim acknowledged frames it could not store (" + std::to_string(queued) +
                      " of 5 left queued)");
  Answer integrity = world.ask_victim("integrity");
  if (!integrity.ok || integrity.text != "ok")
    throw CheckFailed("the database is damaged on a full disk: " + integrity.text);
  // Space again: the victim goes on, and what came meanwhile is stored once.
  Answer lifted = world.ask_victim("fsize none");
  if (!lifted.ok) throw CheckFailed("the victim cannot lift its file-size limit: " + lifted.text);
  world.check(true);
  figures.disk.push_back("full disk: " + std::to_string(refused_sends) + " of 2 sends and the backup export refused, " +
                         std::to_string(queued) + " frames left unacknowledged, then all stored once");

  // A kill while the disk is full, amid frames and sends it cannot store, then a start with room (the
  // limit was the killed process's): the restart's checks find everything acknowledged stored once.
  limited = world.ask_victim(std::string("fsize ") + kFullDiskBytes);
  if (!limited.ok) throw CheckFailed("the victim cannot limit its file sizes: " + limited.text);
  for (int i = 0; i < 2; ++i) world.peer_send(1, dm);
  world.peer_send(2, ch);
  for (const std::string& conv : {dm, ch}) world.post_victim_send(conv);
  world.until([] { return false; }, std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(more)));
  world.victim_ended();
  const std::size_t refused_before_kill = world.take_refusals().size();
  last_kill = "a kill on a full disk";
  restart_and_check({}, true);
  figures.disk.push_back("killed on a full disk (" + std::to_string(refused_before_kill) +
                         " sends refused before), then started with room: all stored once");

  // A read-only profile folder: a backup export into it is refused while the victim runs, and a start
  // on it fails with a clear error and changes no byte; with the modes back, the victim goes on.
  const fs::path folder = world.victim_folder();
  const bool root = ::geteuid() == 0;
  world.victim().quit(10s);
  // The user the profile is handed to passes through the run's folder (a temporary folder is its maker's
  // alone) while the case runs.
  struct stat run_folder {};
  ::stat(folder.parent_path().c_str(), &run_folder);
  struct GiveBack {
    fs::path path;
    mode_t mode;
    ~GiveBack() { ::chmod(path.c_str(), mode); }
  } give_back{folder.parent_path(), run_folder.st_mode & 07777};
  if (root) ::chmod(folder.parent_path().c_str(), (run_folder.st_mode & 07777) | 0011);
  if (root && !hand_over(folder, 0700, 0600, kNobody)) {
    hand_over(folder, 0700, 0600, 0);
    figures.disk.push_back("read-only folder: left out (this root harness cannot hand the profile to user 65534)");
    restart_and_check({}, true);
    return;
  }
  const std::optional<unsigned> as = root ? std::optional<unsigned>(kNobody) : std::nullopt;
  world.start_victim({}, as);
  if (!world.ask_victim("resume").ok) throw CheckFailed("the victim cannot resume as user 65534");
  if (!hand_over(folder, 0500, 0600, root ? kNobody : ::geteuid())) throw CheckFailed("cannot make the profile read-only");
  Answer exported = world.ask_victim("export " + (folder / "into-read-only.backup").string());
  if (exported.ok) throw CheckFailed("a backup export into a read-only folder was not refused");
  world.victim().quit(10s);

  // Then a start on the read-only profile: refused with a clear error, or a victim that reads its profile
  // and refuses every write clearly, acknowledging nothing it could not store.
  if (!hand_over(folder, 0500, 0400, root ? kNobody : ::geteuid())) throw CheckFailed("cannot make the profile read-only");
  const auto before = contents_of(folder);
  const std::optional<std::string> refused = world.try_start_victim(as);
  std::string outcome;
  if (refused) {
    if (refused->find("profile database") == std::string::npos)
      throw CheckFailed("a start on a read-only profile failed without a clear error: " + *refused);
    outcome = "start refused (" + *refused + ")";
  } else {
    (void)world.ask_victim("resume");
    const std::size_t queued_before = world.router().queued_frames(world.victim_device());
    world.peer_send(1, dm);
    world.peer_send(1, dm);
    world.post_victim_send(dm);
    world.until([&] { return world.victim_idle(); });
    world.until([] { return false; }, 500ms);
    const std::vector<std::string> refusals = world.take_refusals();
    if (refusals.empty()) throw CheckFailed("a send from a read-only profile was not refused");
    const std::size_t queued = world.router().queued_frames(world.victim_device());
    if (queued < queued_before + 2)
      throw CheckFailed("a victim on a read-only profile acknowledged frames it could not store");
    outcome = "the victim reads it and refuses to write (" + refusals.front() + "), " + std::to_string(queued) +
              " frames left unacknowledged";
    world.victim().quit(10s);
  }
  auto after = contents_of(folder);
  // The shared-memory index is SQLite's to rebuild; the database and its log are what must not change.
  std::erase_if(after, [](const auto& f) { return f.first.ends_with("-shm"); });
  auto kept = before;
  std::erase_if(kept, [](const auto& f) { return f.first.ends_with("-shm"); });
  if (!hand_over(folder, 0700, 0600, root ? 0 : ::geteuid())) throw CheckFailed("cannot give the profile back");
  if (kept != after) throw CheckFailed("a start on a read-only profile changed its files");
  figures.disk.push_back("read-only folder: export refused (" + exported.text + "); " + outcome +
                         "; no byte of the database changed");
  restart_and_check({}, true);
}

}  // namespace velnor::crash
