#pragma once
// What the crash harness runs and checks: the protocol test server on loopback, the victim (a client in a
// child process, on a profile folder that outlives each of its lives), two peers that are never killed,
// guests that come and go in the group (and may come back), the DM between the victim and the first peer,
// the channel of the victim and both peers, the victim's disappearing DM with the second peer, and the
// ledger of every message sent.
//
// The checks after a restart (check()): every message the server delivered and every message a side sent
// and answered with an id is stored exactly once on every side that belongs to its conversation (a
// disappearing one at most once, and one a deletion of it replaced while it waited may be missing); what the
// victim sent without answering is stored at most once, and at every side when the victim's history holds
// it and it never gave it up; a send given up is held by no other side, and none is told both sent and
// not delivered; no side showed a message as undecryptable (a guest only those written before it joined or
// streamed to it before its Welcome); no guest holds a message written for the group without it; no
// disappearing message arrived after it expired; the sides agree on the group's members, and a new
// message in each conversation reaches every side.
//
// Threading: one thread drives it all; the peers' cores run on threads of their own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/crash/guest_frames.h"
#include "testing/crash/victim_process.h"
#include "testing/e2e/e2e_client.h"
#include "testing/e2e/e2e_server.h"

namespace velnor::crash {

using namespace std::chrono_literals;

/// A check that failed: what was wrong.
struct CheckFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The victim died while the harness waited for its answer.
struct VictimDied : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// One message sent: by whom, in which conversation, its unique body and, once answered, its id. An edit
/// or a deletion of the victim's is a message of its own, naming the entry of the message it changes.
struct Sent {
  enum class Kind { Message, Edit, Deletion };
  std::string conv;
  std::string from;
  std::string body;  // a deletion's is empty
  std::string id;    // empty: its sender never answered (the victim died first) or refused it
  Kind kind = Kind::Message;
  std::optional<std::size_t> target{};  // the entry an edit or deletion changes
  /// Posted before the victim was told its target was sent: the target may have been waiting, and, when
  /// this is a deletion, then went with it (a waiting message its sender deletes is not sent again; one
  /// its sender edits is, before the edit).
  bool target_unconfirmed = false;
  bool refused = false;  // the victim refused it
  /// A peer's message sent while the link faults reorder the victim's stream: the server may have put it
  /// after the next one, so the victim may hold the two in the other order.
  bool reorderable = false;
  /// The wall clock (ms) by which the victim had sealed it: when its answer was taken in, or when the life
  /// that never answered it ended. None while neither.
  std::optional<std::int64_t> sealed_by_ms{};
};

/// A user who joins the channel for a while.
struct Guest {
  std::string user;
  std::string device;
  std::unique_ptr<e2e::E2eClient> client;
  std::shared_ptr<GuestFrames> frames;  // what the server streamed to it
  bool member = false;  // in the group as the peers last saw it
  bool left = false;  // it left: what reaches it until its removal is committed is no concern of the checks
  /// The victim's messages of the channel written for the group without this guest, as its add was posted:
  /// none of them may ever reach it. For the victim's own add, every one posted before (it seals in order);
  /// for a peer's, those it had sealed by then (answered, or of a life that had ended).
  std::vector<std::size_t> written_before;
  /// The ledger's size when the checks last found it out of the group (0: never in it): the victim's
  /// messages from there on were written without it, those before may have been written for it.
  std::size_t out_since = 0;
};

/// What one stored copy of a conversation holds: (id, body), oldest first.
using History = std::vector<std::pair<std::string, std::string>>;

struct WorldOptions {
  std::filesystem::path program;  // this harness's program, run as the victim
  std::filesystem::path folder;   // the run's own folder (the victim's profile, logs, backups)
  test_server::RouterOptions router;
  bool all_logs = false;  // keep the logs of every life, not only of the last two
};

/// How long after it is sent a message of the disappearing DM expires: short, so that waiting messages
/// expire before they are sent again when the victim comes back late (the harness waits that long before
/// some restarts).
inline constexpr std::chrono::milliseconds kDisappearAfter = 700ms;

class World {
 public:
  explicit World(WorldOptions options);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  /// Registers everyone and makes the DM and the channel; every side then reads each other.
  void set_up();

  // The victim.
  /// Starts the victim on its profile; `arm` ("POINT:N") arms a crash point from the start, `as_user` has
  /// it run as that user.
  void start_victim(const std::string& arm = {}, std::optional<unsigned> as_user = std::nullopt);
  /// Ends the victim if it still runs and takes in what its life answered: what it never answered it had
  /// sealed by now, if at all.
  void victim_ended();
  /// Starts the victim and gives its answer: none when it started, else why it did not.
  std::optional<std::string> try_start_victim(std::optional<unsigned> as_user, const std::string& arm = {});
  const std::filesystem::path& victim_folder() const { return victim_dir_; }
  /// Whether the victims started from now on run over the power cut's file layer (power_cut.h), its
  /// journal at power_cut_journal(), refusing the log's sync a checkpoint asks first when `refuse`.
  void use_power_cut_layer(bool on, bool refuse) {
    power_cut_ = on;
    refuse_checkpoint_sync_ = refuse;
  }
  std::filesystem::path power_cut_journal() const { return options_.folder / "power-cut.journal"; }
  VictimProcess& victim() { return victim_; }
  const std::string& victim_device() const { return victim_device_; }
  /// The victim's answer to `command`, pumping the others meanwhile. Throws VictimDied when it died first,
  /// CheckFailed when it gave no answer in time.
  Answer ask_victim(const std::string& command, std::chrono::milliseconds limit = 60s);
  /// Posts a command to the victim without waiting; victim_idle() says when every posted one is answered.
  int post_victim(const std::string& command);
  /// Posts a send from the victim; its answer is collected by collect_victim_sends().
  void post_victim_send(const std::string& conv);
  /// Posts an edit (or a deletion) of the victim's latest message of `conv`; nothing when it has none.
  void post_victim_change(const std::string& conv, bool deletion);
  /// The refusals the victim answered since the last call (a failed check when any is not expected).
  std::vector<std::string> take_refusals();
  /// Takes in the answers to the posted sends that have come.
  void collect_victim_sends();
  /// Whether every posted command of the victim is answered.
  bool victim_idle();

  // The peers and guests.
  e2e::E2eClient& peer(int n) { return n == 1 ? *p1_ : *p2_; }
  const std::string& peer_name(int n) const { return n == 1 ? p1_name_ : p2_name_; }
  /// Sends one message from peer `n`; its body is unique.
  void peer_send(int n, const std::string& conv);
  /// A guest to add to the channel: every other time one that was in it before and was removed (the
  /// victim knows its device and has acknowledged its key), else a new one, registered.
  Guest& guest_to_add();
  /// Notes the add of `g` about to be made, by the victim or by a peer (Guest::written_before).
  void note_add(Guest& g, bool by_victim);
  std::list<Guest>& guests() { return guests_; }
  /// A guest in the channel, if any.
  Guest* member_guest();
  /// `g` leaves the channel.
  void guest_leaves(Guest& g);
  /// Whether `g` knows the channel: its Welcome came.
  bool welcomed(Guest& g);
  /// Whether the link faults in force reorder the victim's stream (Sent::reorderable).
  void set_reordering(bool on) { reordering_ = on; }
  /// Peer `n` adds `g` to the channel, or removes the device `device` from it; a commit lost to another's is
  /// the server's to decide.
  void peer_adds(int n, Guest& g);
  void peer_removes(int n, const std::string& device);
  /// Peer `n`'s program stops and starts again on its profile; so does a guest's.
  void restart_peer(int n);
  void restart_guest(Guest& g);

  /// Lets every peer and guest apply what has come; calls the tick hook.
  void pump();
  /// Called by pump(): the harness kills the victim on time from here.
  std::function<void()> on_pump;

  /// Pumps until `done` holds or `limit` passes; whether it came to hold.
  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s);
  /// Waits until the victim, the peers and the server are quiet: nothing queued on any stream, every
  /// command answered. Throws VictimDied when the victim died meanwhile.
  void converge(std::chrono::milliseconds limit = 60s);
  /// The checks after a restart (see the header); throws CheckFailed. Sends a new message on every side.
  /// The messages sent since the last check are looked up one by one; `full_look` reads every side's
  /// whole history against the whole ledger.
  void check(bool full_look);

  const std::string& dm() const { return dm_; }
  const std::string& channel() const { return ch_; }
  /// The victim's DM with the second peer, whose every message disappears after kDisappearAfter.
  const std::string& disappearing() const { return dz_; }
  test_server::Router& router() { return server_->router(); }
  e2e::E2eServer& server() { return *server_; }
  const std::filesystem::path& folder() const { return options_.folder; }
  /// Starts life `life`: its logs go to a folder of their own (life_logs), and those of the lives two or
  /// more before it are let go (unless WorldOptions::all_logs).
  void begin_life(int life);
  /// The folder of life `life`'s logs: the victim's standard error ("victim.log": its core's lines, and
  /// every command it served with its answer and every event it told), what each peer and guest did and
  /// was told ("peer1.log", "peer2.log", "guests.log").
  std::filesystem::path life_logs(int life) const { return options_.folder / "logs" / ("life-" + std::to_string(life)); }
  /// The victim's standard error in the present life.
  std::filesystem::path victim_log() const { return life_logs(life_) / "victim.log"; }
  /// Appends one line to `side`'s log of the present life, stamped with the wall clock.
  void log(const std::string& side, const std::string& line);
  /// How many (message, side) pairs the checks confirmed, and the messages of the ledger.
  std::uint64_t deliveries_checked() const { return deliveries_checked_; }
  std::size_t messages() const { return sent_.size(); }
  /// How many messages guests were checked not to hold (written before the victim added them).
  std::uint64_t guest_checked() const { return guest_checked_; }
  /// How many checks of an unanswered send against every side were made (check_unanswered).
  std::uint64_t unanswered_checked() const { return unanswered_checked_; }
  /// How many times a peer or a guest stopped and started again.
  int restarts() const { return restarts_; }
  /// How many pairs of one sender's messages were checked to be held in the order they were written.
  std::uint64_t order_checked() const { return order_checked_; }
  /// How many checks that a send given up is held by no other side were made (check_given_up).
  std::uint64_t given_up_checked() const { return given_up_checked_; }
  /// How many of the victim's disappearing messages were checked to reach peer2 before they expired.
  std::uint64_t disappearing_checked() const { return disappearing_checked_; }
  /// The victim's answered sends it gave up as not delivered and was told of (a group that grew before the
  /// server confirmed them): the peers may lack them, the victim's own history keeps them.
  std::size_t given_up() const { return given_up_.size(); }
  /// Messages shown as undecryptable anywhere (0 in a passing run).
  std::uint64_t unreadable() const { return unreadable_; }
  /// Messages a guest could not read because they belong to the group as it was before the guest joined:
  /// the server routes a group's messages to a device from the commit that adds it, while a message
  /// encrypted before that commit, or streamed to it before its Welcome (the Welcome follows the commit's
  /// merge, a window as long as the adder stays dead), cannot be read by it. Any other message a guest
  /// shows as undecryptable fails the check (GuestFrames tells the two apart).
  std::uint64_t guest_unreadable() const { return guest_unreadable_; }
  /// Each side's stored state of the channel's group and the server's epoch, for a failed check.
  std::string channel_states();
  /// What the server holds for the victim and what the victim says of its link and its counts, for a failed
  /// check of what the victim holds or sends.
  std::string victim_link_state();
  /// The body the next message gets.
  std::string next_body(const std::string& from);

 private:
  History victim_history(const std::string& conv);
  static History peer_history(e2e::E2eClient& c, const std::string& conv);
  std::vector<std::string> victim_members(const std::string& conv);
  static std::vector<std::string> peer_members(e2e::E2eClient& c, const std::string& conv);
  void count_peer_unreadable();
  /// Logs the events `c` polled since the last call, under `side`.
  void log_events(const std::string& side, const e2e::E2eClient& c);
  /// Lets a guest apply what has come, counting what it could not read (see guest_unreadable()) and
  /// keeping for the next check what it should have read.
  void pump_guest(Guest& g);
  void check_history(const std::string& side, const History& h, const std::string& conv);
  /// Whether the victim was told its send `s` (of id `id`, its own or read from the victim's history) was
  /// not delivered.
  bool given_up(const Sent& s, const std::string& id) const;
  /// Whether a side other than the victim may lack the victim's send `s` (of id `id`): it was given up, it
  /// went with an edit or deletion of it sent while it waited, or it changes a message given up (whose
  /// notice stands for the change too).
  bool may_be_missing(const Sent& s, const std::string& id) const;
  /// Whether `s` may have expired: every message of the disappearing DM.
  bool disappears(const Sent& s) const { return s.conv == dz_; }
  /// No message of the disappearing DM reached peer2 after the victim's copy expired: the victim sends a
  /// waiting message again only before then.
  void check_disappeared_in_time(const CoreEvent::Message& m);
  /// Every message the victim sent without answering that a peer holds is in the victim's own history too
  /// (but one of the disappearing DM, whose copy at the victim may have expired first), and every one its
  /// history holds and it never gave up is at every peer.
  void check_unanswered(const std::string& conv, const History& victim,
                        const std::vector<std::pair<std::string, const History*>>& peers);
  /// The victim's sends it was told were not delivered: none was also told sent, and no other side holds one.
  void check_given_up();
  /// No guest the victim added holds a message the victim wrote before the add.
  void check_guests_hold_nothing_from_before();
  /// `side` holds each sender's messages of `conv` in the order the sender wrote them: a conversation's
  /// history is in the order its messages were stored, which is the order they arrived in.
  void check_order(const std::string& side, const History& h, const std::string& conv);
  /// Waits until nothing of the victim's waits to be settled (nothing left to send again, no leave to
  /// commit, no commit in flight): a resend pass still due would otherwise run after the sides were compared.
  void await_victim_settled();
  void check_reaches(const std::string& conv, const std::string& from, const std::string& id,
                     const std::vector<e2e::E2eClient*>& to);

  WorldOptions options_;
  std::unique_ptr<e2e::E2eServer> server_;
  std::string p1_name_ = "peer1";
  std::string p2_name_ = "peer2";
  std::unique_ptr<e2e::E2eClient> p1_;
  std::unique_ptr<e2e::E2eClient> p2_;
  std::list<Guest> guests_;
  std::list<Guest> former_;  // guests removed from the channel, which may come back
  int guest_count_ = 0;
  bool returning_turn_ = false;
  VictimProcess victim_;
  std::filesystem::path victim_dir_;
  bool power_cut_ = false;
  bool refuse_checkpoint_sync_ = false;
  std::string victim_key_;
  std::string victim_device_;
  std::string dm_;
  std::string ch_;
  std::string dz_;
  std::vector<Sent> sent_;
  std::map<int, std::size_t> posted_sends_;  // command number → entry of sent_
  std::map<int, std::string> posted_;       // every posted command not yet answered
  std::vector<std::string> refused_;        // posted commands the victim refused, with its answer
  std::map<e2e::E2eClient*, std::size_t> events_seen_;
  int life_ = 0;
  bool reordering_ = false;
  std::uint64_t order_checked_ = 0;
  int restarts_ = 0;
  std::map<const e2e::E2eClient*, std::size_t> events_logged_;

  std::uint64_t body_count_ = 0;
  std::size_t looked_upto_ = 0;  // the ledger's entries before it were looked up by an earlier check
  std::uint64_t deliveries_checked_ = 0;
  std::uint64_t unanswered_checked_ = 0;
  std::uint64_t given_up_checked_ = 0;
  std::uint64_t disappearing_checked_ = 0;
  std::uint64_t guest_checked_ = 0;
  std::uint64_t unreadable_ = 0;
  std::uint64_t guest_unreadable_ = 0;
  std::vector<std::string> guest_faults_;  // messages a guest should have read and could not
  std::size_t victim_unreadable_seen_ = 0;
  std::set<std::string> given_up_;  // ids of the victim's sends it was told were not delivered
  std::set<std::size_t> replaced_;  // entries a deletion of theirs, sent while they waited, may have replaced
};

}  // namespace velnor::crash
