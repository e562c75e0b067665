/*
 * Runs a server, a victim in a child process, two peers and a changing set of guests, and compares
 * what they hold of three conversations: a DM with peer1, a channel, and a disappearing DM with
 * peer2. What the victim and the peers are asked to write goes into the ledger sent_, which is
 * appended to and referred to by index. The victim's commands are posted and their answers taken
 * in later by collect_victim_sends, while a peer's send is complete when it returns. pump() moves
 * the sides forward and runs inside the waits that go through until(), converge() and
 * ask_victim(). set_up() comes first; after it, check() needs a running victim and brings the
 * sides to rest before comparing. A broken expectation is thrown as CheckFailed, the victim's
 * death during a question as VictimDied.
 */
#include "testing/crash/world.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/crash/group_state.h"
#include "testing/crash/stored_messages.h"
#include "testing/crash/world_texts.h"

namespace velnor::crash {

namespace {

using Clock = std::chrono::steady_clock;

// Cuts at any run of blanks, so an empty answer gives no words and doubled blanks give no empty
// ones. The child's list answers are read this way, which is why an id or a body may hold no
// blank.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(std::move(w));
  return out;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ",") + i;
  return out;
}

// The system clock and not the steady Clock used for limits: these times are compared with the
// messages' sent_at stamps in check_disappeared_in_time.
std::int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// A database key in SQLCipher's raw form: the harness opens the victim's profile hundreds of times, and
/// a passphrase would cost a key derivation each time. The form of the key plays no part in what is tested.
std::string raw_key() {
  // Thirty-two repeats of two hex digits make the 64 digits of a 32-byte key; the x'...' around
  // them tells SQLCipher to take it as it is.
  std::string key = "x'";
  for (int i = 0; i < 32; ++i) key += "5a";
  key += "'";
  return key;
}

}  // namespace

// The argument has been moved into options_ by the time the body runs, so everything below reads
// options_. The peers and the victim come later, in set_up().
World::World(WorldOptions options) : options_(std::move(options)) {
  server_ = std::make_unique<e2e::E2eServer>(options_.router);
  victim_dir_ = options_.folder / "victim";
  std::filesystem::create_directories(victim_dir_);
  victim_key_ = raw_key();
}

// The victim goes first, then these clients, while server_ still stands: members are destroyed
// only after this body has run.
World::~World() {
  victim_.kill();
  guests_.clear();
  p1_.reset();
  p2_.reset();
}

// One counter serves all senders, so a body names one message in the whole run: "victim-7" may be
// followed by "peer1-8", never by another 7. The checks rely on it to recognise a message whose id
// never came back.
std::string World::next_body(const std::string& from) { return from + "-" + std::to_string(++body_count_); }

// Unless all logs are wanted, only those of this life and the one before stay: beginning life 5
// removes those of life 3. Errors are ignored, since a log folder that is already there or already
// gone is no failure of the run.
void World::begin_life(int life) {
  life_ = life;
  std::error_code ignored;
  std::filesystem::create_directories(life_logs(life), ignored);
  if (life >= 2 && !options_.all_logs) std::filesystem::remove_all(life_logs(life - 2), ignored);
}

// The guests share one file, since many may come and go: "guest3" writes to guests.log, and the
// side's name in each line tells them apart.
void World::log(const std::string& side, const std::string& line) {
  const std::string file = side.starts_with("guest") ? std::string("guests") : side;
  std::ofstream out(life_logs(life_) / (file + ".log"), std::ios::app);
  out << wall_ms() << " " << side << " " << line << "\n";
}

void World::log_events(const std::string& side, const e2e::E2eClient& c) {
  // A reference into the map, so the loop itself moves the client's stored position. With 5 events
  // logged and 7 held, it writes those at 5 and 6; a client seen for the first time starts at 0.
  std::size_t& logged = events_logged_[&c];
  const auto& events = c.events();
  for (; logged < events.size(); ++logged) {
    if (const auto* m = events[logged].get_if<CoreEvent::Message>()) {
      log(side, std::string(m->undecryptable ? "undecryptable " : "message ") + m->conversation + " " + m->message.id +
                    " from " + m->message.sender + " at " + std::to_string(m->message.sent_at) + " \"" +
                    m->message.body + "\"");
    } else if (const auto* n = events[logged].get_if<CoreEvent::NotDelivered>()) {
      log(side, "not delivered " + n->conversation + " " + n->message_id);
    }
  }
}

// The throwing form of try_start_victim(), for callers to whom a failed start is a failed check.
// The two functions take the same arguments in opposite order.
void World::start_victim(const std::string& arm, std::optional<unsigned> as_user) {
  if (auto failed = try_start_victim(as_user, arm)) throw CheckFailed("the victim did not start on its profile: " + *failed);
}

std::optional<std::string> World::try_start_victim(std::optional<unsigned> as_user, const std::string& arm) {
  // Filled by position, so the values must follow the order of VictimStart's fields. An empty
  // journal path stands for a life without the power cut's file layer.
  VictimStart how{options_.program, server_->url(), victim_dir_, victim_key_, arm, victim_log(), as_user,
                  power_cut_ ? power_cut_journal() : std::filesystem::path(), refuse_checkpoint_sync_};
  // The answers the last life wrote before it died are still to be taken in: a send answered just before
  // the kill is in the ledger with its id.
  victim_ended();
  victim_unreadable_seen_ = 0;
  // Commands the ended life left open get no answer any more; kept here, they would stop
  // victim_idle() from ever being true. Their ledger entries stay, without an id, and
  // check_unanswered() judges them by body.
  posted_.clear();
  posted_sends_.clear();
  return victim_.start(how, 60s);
}

// Kills before collecting, so that what is still in posted_sends_ afterwards are the sends without
// an answer. They get the present time as the latest moment they can have been sealed. A second
// call, as try_start_victim() makes, leaves a time already set alone, so the bound stays as tight
// as it was.
void World::victim_ended() {
  victim_.kill();
  collect_victim_sends();
  // What the life never answered it had sealed, if at all, before it ended.
  for (const auto& [n, entry] : posted_sends_)
    if (!sent_[entry].sealed_by_ms) sent_[entry].sealed_by_ms = wall_ms();
}

// Hands the refusals to a caller that wants to judge them itself. The swap empties refused_, so
// the next check() does not fail on the same ones.
std::vector<std::string> World::take_refusals() {
  collect_victim_sends();
  std::vector<std::string> out;
  out.swap(refused_);
  return out;
}

// A refusal is returned with ok false; only a missing answer throws, as VictimDied when the child
// has ended and as CheckFailed when it is merely silent. The command goes through call() and not
// post_victim(), so it is not in posted_: the collect_victim_sends() that pump() runs meanwhile
// neither takes its answer nor records its refusal.
Answer World::ask_victim(const std::string& command, std::chrono::milliseconds limit) {
  auto a = victim_.call(command, limit, [this] { pump(); });
  if (a) return *a;
  if (!victim_.alive()) throw VictimDied("the victim died at \"" + command + "\"");
  throw CheckFailed("the victim did not answer \"" + command + "\" within " + std::to_string(limit.count() / 1000) + " s");
}

// The command's text is kept beside its number so that a refusal, noticed much later, can still
// say what was refused.
int World::post_victim(const std::string& command) {
  const int n = victim_.post(command);
  posted_[n] = command;
  return n;
}

void World::post_victim_send(const std::string& conv) {
  Sent s{conv, "victim", next_body("victim"), {}};
  const int n = post_victim("send " + conv + " " + s.body);
  // The index is taken before the push: with 12 entries in the ledger the new one gets 12. An
  // index stays good when the vector grows, where a pointer would not.
  posted_sends_[n] = sent_.size();
  sent_.push_back(std::move(s));
}

// Edits or deletes the newest message the victim was asked to send in the conversation and did not
// refuse; with none there, nothing is posted. The target may still be unanswered and have no id,
// so the command names it by its body. A deletion is entered with an empty body, which the checks
// by body pass over.
void World::post_victim_change(const std::string& conv, bool deletion) {
  std::optional<std::size_t> target;
  // Counts down on an unsigned index: the test comes before the decrement, so a size of 3 visits
  // 2, 1 and 0 and then stops without using a wrapped value.
  for (std::size_t i = sent_.size(); i-- > 0;) {
    const Sent& t = sent_[i];
    if (t.conv == conv && t.from == "victim" && t.kind == Sent::Kind::Message && !t.refused) {
      target = i;
      break;
    }
  }
  if (!target) return;
  Sent s{conv, "victim", deletion ? std::string() : next_body("victim"), {}};
  s.kind = deletion ? Sent::Kind::Deletion : Sent::Kind::Edit;
  s.target = target;
  // target_id and target_body refer into sent_, so they must be used up before the push_back
  // below, which may move the entries.
  const std::string& target_id = sent_[*target].id;
  // Settled now, as things stand when the change is posted: a confirmation arriving later does not
  // alter it. check() uses it to tell which messages may have gone together with their deletion.
  s.target_unconfirmed = target_id.empty() || !victim_.told_sent(target_id);
  const std::string& target_body = sent_[*target].body;
  const int n = post_victim(deletion ? "delete " + conv + " " + target_body : "edit " + conv + " " + target_body + " " + s.body);
  posted_sends_[n] = sent_.size();
  sent_.push_back(std::move(s));
}

// Takes in the answers that have come, without waiting for others. A successful send gives its
// entry the id, a refused one marks it refused, and either way the command leaves posted_. Only
// refusals that are not part of ordinary running are kept for check().
void World::collect_victim_sends() {
  for (auto it = posted_.begin(); it != posted_.end();) {
    if (!victim_.answered(it->first)) {
      ++it;
      continue;
    }
    // The answer is known to be there, so a limit of zero fetches it without blocking.
    auto a = victim_.wait(it->first, 0ms);
    if (auto s = posted_sends_.find(it->first); s != posted_sends_.end() && a) {
      Sent& entry = sent_[s->second];
      // The time of collecting, not of sealing: the answer was already in, so the true moment is
      // no later. check_disappeared_in_time() needs just such an upper bound.
      entry.sealed_by_ms = wall_ms();
      if (a->ok) entry.id = a->text;
      else entry.refused = true;
      posted_sends_.erase(s);
    }
    // A commit the server refused because another member's came first is the group's ordinary life, and
    // a command refused while the link is down is the product's answer then (the caller tries again).
    if (a && !a->ok && a->text.find(kConcurrentCommit) == std::string::npos &&
        a->text.find(kTransportError) == std::string::npos && a->text.find(kNoSuchMessage) == std::string::npos)
      refused_.push_back("\"" + it->second + "\": " + a->text);
    it = posted_.erase(it);
  }
}

// Collects first, so that answers which came since the last pump() count.
bool World::victim_idle() {
  collect_victim_sends();
  return posted_.empty();
}

// Sends in this process and returns with the id known, so a peer's ledger entry is complete at
// once, unlike the victim's. The entry is added only after success; a send that fails for good
// throws and leaves none.
void World::peer_send(int n, const std::string& conv) {
  e2e::E2eClient& c = peer(n);
  std::string why;
  if (!c.open_send_gate(conv, &why, 60s)) throw CheckFailed(peer_name(n) + " cannot send in " + conv + ": " + why);
  Sent s{conv, peer_name(n), next_body(peer_name(n)), {}};
  auto id = c.call<commands::SendMessage>(conv, s.body);
  // A member that lost the race to commit another's leaving refuses to send until the winner's commit,
  // already on its way, is applied: a passing refusal, but one that must pass.
  const auto end = Clock::now() + 30s;
  // Only this refusal is tried again; another error ends the loop at once and throws below.
  // Draining the peer is what lets the awaited commit be applied, so sleeping alone would not
  // help.
  while (!id && id.error().find(kProposalsWaiting) != std::string::npos && Clock::now() < end) {
    c.drain(20ms);
    id = c.call<commands::SendMessage>(conv, s.body);
  }
  if (!id) throw CheckFailed(peer_name(n) + " could not send in " + conv + ": " + id.error());
  log(peer_name(n), "sent " + conv + " " + *id + " \"" + s.body + "\"");
  s.id = *id;
  // Marks what was sent while reordering_ was on; check_order() leaves these out on the victim's
  // side alone.
  s.reorderable = reordering_;
  sent_.push_back(std::move(s));
}

// Turns alternate between bringing back a former guest and registering a new one; a returning turn
// with nobody to bring back registers too. The front of former_ is the one moved there earliest,
// as check() appends. splice() moves the list node itself, so a Guest keeps its address, and
// callers may hold the pointer while further guests are added.
Guest& World::guest_to_add() {
  returning_turn_ = !returning_turn_;
  if (returning_turn_ && !former_.empty()) {
    guests_.splice(guests_.end(), former_, former_.begin());
  } else {
    Guest g;
    g.user = "guest" + std::to_string(++guest_count_);
    g.client = std::make_unique<e2e::E2eClient>(server_->url());
    g.device = g.client->register_as(g.user, "desk");
    guests_.push_back(std::move(g));
  }
  Guest& g = guests_.back();
  // Not a member yet, even though an add is about to be asked for: check() sets this from the
  // group's real member list.
  g.member = false;
  g.left = false;
  g.written_before.clear();
  g.frames = std::make_shared<GuestFrames>(ch_);
  // The callback holds its own share of the record, so the record outlives a later replacement of
  // g.frames. pump_guest() asks the same record whether an unreadable message was to be expected.
  router().rewrite_frames_to(g.device, [frames = g.frames](proto::StreamFrame& f) { frames->see(f); });
  return g;
}

// Notes which of the victim's channel messages this guest must not hold. Suppose entry 10 is
// answered and 11 still open: an add by the victim counts both, since it was given the sends
// before the add, while an add by a peer counts only 10, unless the victim has ended.
void World::note_add(Guest& g, bool by_victim) {
  collect_victim_sends();
  // A peer's add may come before the victim seals what it was asked to send: only what it had sealed counts.
  const bool victim_gone = !victim_.alive();
  std::set<std::size_t> pending;
  for (const auto& [n, entry] : posted_sends_) pending.insert(entry);
  g.written_before.clear();
  // Begins where the guest was last found outside the group, since it may rightly hold what was
  // written during an earlier membership.
  for (std::size_t i = g.out_since; i < sent_.size(); ++i) {
    const Sent& s = sent_[i];
    if (s.conv != ch_ || s.from != "victim" || s.body.empty()) continue;
    if (by_victim || victim_gone || !pending.contains(i)) g.written_before.push_back(i);
  }
}

// Goes by the membership the last check() found: a guest added since is not returned, and one
// whose removal was asked for since still may be. One that is leaving is passed over.
Guest* World::member_guest() {
  for (auto& g : guests_)
    if (g.member && !g.left) return &g;
  return nullptr;
}

void World::guest_leaves(Guest& g) {
  // Set before the call, so that from here on pump_guest() holds nothing unreadable against this
  // guest. A refused leave is only logged; check() still demands that the guest ends up outside
  // the group.
  g.left = true;
  auto left = g.client->call<commands::LeaveChannel>(ch_);
  log(g.user, "leaves " + ch_ + (left ? std::string() : ": " + left.error()));
}

// The channel appears in a guest's conversation list once it has joined; a failed listing counts
// as not welcomed.
bool World::welcomed(Guest& g) {
  auto order = g.client->call<commands::ListConversationOrder>();
  return order && std::find(order->begin(), order->end(), ch_) != order->end();
}

// A refusal is logged and not thrown, here and in peer_removes(): check() reads who is in the
// group afterwards and does not assume that the change took effect.
void World::peer_adds(int n, Guest& g) {
  auto added = peer(n).call<commands::AddToChannel>(ch_, g.user);
  log(peer_name(n), "adds " + g.user + " (" + g.device + ")" + (added ? std::string() : ": " + added.error()));
}

void World::peer_removes(int n, const std::string& device) {
  auto removed = peer(n).call<commands::Offboard>(ch_, device);
  log(peer_name(n), "removes " + device + (removed ? std::string() : ": " + removed.error()));
}

void World::restart_peer(int n) {
  log(peer_name(n), "stops and starts again");
  ++restarts_;
  peer(n).restart();
  // A program that starts resumes on its profile, as the interface has it do.
  auto resumed = peer(n).call<commands::Resume>();
  if (!resumed) throw CheckFailed(peer_name(n) + " cannot resume after its restart: " + resumed.error());
  // The log goes on from here: events the client already holds at this point are not written to
  // it.
  events_logged_[&peer(n)] = peer(n).events().size();
}

void World::restart_guest(Guest& g) {
  log(g.user, "stops and starts again");
  ++restarts_;
  g.client->restart();
  auto resumed = g.client->call<commands::Resume>();
  if (!resumed) throw CheckFailed(g.user + " cannot resume after its restart: " + resumed.error());
}

// One round for all sides, without waiting for anything to arrive. Peers that do not exist yet are
// skipped. The optional hook runs last, when the answers that are in have been entered in the
// ledger.
void World::pump() {
  for (int n : {1, 2}) {
    if (!(n == 1 ? p1_ : p2_)) continue;
    peer(n).drain(0ms);
    log_events(peer_name(n), peer(n));
  }
  for (auto& g : guests_) pump_guest(g);
  collect_victim_sends();
  if (on_pump) on_pump();
}

// Takes all events the guest has ready. Unlike a peer, a guest may meet messages it cannot read,
// because of when it joined; its frame record and the epoch the server has for its joining decide.
// What they do not explain is stored and not thrown, so that pump() can finish its round;
// count_peer_unreadable() raises it.
void World::pump_guest(Guest& g) {
  while (auto event = g.client->poll_once()) {
    log_events(g.user, *g.client);
    const auto* m = event->get_if<CoreEvent::Message>();
    if (!m || !m->undecryptable || g.left) continue;
    const std::optional<std::uint64_t> joined = router().joined_epoch(ch_, g.device);
    if (m->conversation == ch_ && g.frames->expected_unreadable(m->message.sender, m->message.sent_at, joined)) {
      ++guest_unreadable_;
      continue;
    }
    guest_faults_.push_back(g.user + " showed a message of " + m->conversation + " from " + m->message.sender +
                            " as undecryptable (" + g.frames->describe(m->message.sender, m->message.sent_at) +
                            "; it joined at " + (joined ? "epoch " + std::to_string(*joined) : std::string("no epoch")) +
                            ")");
  }
}

// The peers register before the victim is started, since its first commands name them. Each
// command here must succeed, and some answers are kept as ids for the whole run.
void World::set_up() {
  // The peers' profiles are on disk in the run's folder, as the victim's: a peer starts again on its own.
  for (const std::string& peer : {p1_name_, p2_name_}) std::filesystem::create_directories(options_.folder / peer);
  p1_ = std::make_unique<e2e::E2eClient>(server_->url(), options_.folder / p1_name_, victim_key_);
  p1_->register_as(p1_name_, "desk");
  p2_ = std::make_unique<e2e::E2eClient>(server_->url(), options_.folder / p2_name_, victim_key_);
  p2_->register_as(p2_name_, "desk");
  start_victim();
  const auto need = [&](const std::string& command) {
    Answer a = ask_victim(command);
    if (!a.ok) throw CheckFailed("set-up step \"" + command + "\" failed: " + a.text);
    return a.text;
  };
  victim_device_ = need("register victim");
  dm_ = need("dm " + p1_name_);
  ch_ = need("channel team");
  need("add " + ch_ + " " + p1_name_);
  need("add " + ch_ + " " + p2_name_);
  dz_ = need("dm " + p2_name_);
  // Set before the first message is sent here, and peer2 is waited for below, so that both ends
  // hold the timer when messages begin.
  need("timer " + dz_ + " " + std::to_string(kDisappearAfter.count()));
  const auto knows = [](e2e::E2eClient& c, const std::string& conv) {
    auto order = c.call<commands::ListConversationOrder>();
    return order && std::find(order->begin(), order->end(), conv) != order->end();
  };
  if (!p1_->settle([&] { return knows(*p1_, dm_) && knows(*p1_, ch_); }))
    throw CheckFailed("peer1 never joined the DM and the channel");
  if (!p2_->settle([&] { return knows(*p2_, ch_) && knows(*p2_, dz_); }))
    throw CheckFailed("peer2 never joined the channel and the disappearing DM");
  if (!p2_->settle([&] { return p2_->call<commands::GetExpireTimer>(dz_).value_or(0) == kDisappearAfter.count(); }))
    throw CheckFailed("peer2 never took the disappearing DM's timer");
  // A full check with no kill behind it, so that a later failure cannot stem from the set-up. The
  // victim then quits in an orderly way, and a caller has to start it again for the first life.
  check(true);
  victim_.quit(10s);
}

// Asks before it looks at the time, so `done` runs at least once even with a limit of zero. The
// limit is checked between rounds: a slow `done` or pump() can overrun it.
bool World::until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) return false;
    pump();
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Waits until no command of the victim is open and no frame is queued for any side. The victim's
// death ends the wait at once as VictimDied.
void World::converge(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  int quiet = 0;
  while (Clock::now() < end) {
    pump();
    if (!victim_.alive()) throw VictimDied("the victim died while the sides came to rest");
    bool idle = victim_idle() && router().queued_frames(victim_device_) == 0 &&
                router().queued_frames(p1_->device_id()) == 0 && router().queued_frames(p2_->device_id()) == 0;
    for (auto& g : guests_) idle = idle && router().queued_frames(g.device) == 0;
    // A frame taken from a queue may still be worked on and cause another, so one quiet look
    // proves little. Three in a row are needed: idle, idle, busy starts again from 0.
    quiet = idle ? quiet + 1 : 0;
    if (quiet >= 3) return;
    std::this_thread::sleep_for(5ms);
  }
  throw CheckFailed("the sides did not come to rest within " + std::to_string(limit.count() / 1000) + " s (" +
                    std::to_string(router().queued_frames(victim_device_)) + " frames queued for the victim)");
}

History World::victim_history(const std::string& conv) {
  Answer a = ask_victim("history " + conv);
  if (!a.ok) throw CheckFailed("the victim cannot list " + conv + ": " + a.text);
  History h;
  for (const auto& pair : split(a.text)) {
    // Each word is "id|body", cut at the first bar: "m1|victim-7" gives m1 and victim-7. Without a
    // bar the body is empty, and the checks by body skip it.
    const auto bar = pair.find('|');
    h.emplace_back(pair.substr(0, bar), bar == std::string::npos ? std::string() : pair.substr(bar + 1));
  }
  return h;
}

History World::peer_history(e2e::E2eClient& c, const std::string& conv) {
  auto listed = c.call<commands::ListMessages>(conv);
  if (!listed) throw CheckFailed(c.device_id() + " cannot list " + conv + ": " + listed.error());
  History h;
  for (const auto& m : *listed) h.emplace_back(m.id, m.body);
  return h;
}

// check() compares this answer as it stands with the peers' sorted lists, so the child has to give
// its members in that same order.
std::vector<std::string> World::victim_members(const std::string& conv) {
  Answer a = ask_victim("members " + conv);
  if (!a.ok) throw CheckFailed("the victim cannot list the members of " + conv + ": " + a.text);
  return split(a.text);
}

// A call that fails gives an empty list, which then shows as a disagreement with any side that
// does list members.
std::vector<std::string> World::peer_members(e2e::E2eClient& c, const std::string& conv) {
  auto listed = c.call<commands::MembersOf>(conv);
  std::vector<std::string> ids;
  if (listed)
    for (const auto& m : *listed) ids.push_back(m.device_id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

void World::count_peer_unreadable() {
  for (e2e::E2eClient* c : {p1_.get(), p2_.get()}) {
    // A position of its own, apart from the log's: pump() logs events long before they are judged
    // here, and sharing one would let them pass unjudged.
    std::size_t& seen = events_seen_[c];
    const auto& events = c->events();
    for (; seen < events.size(); ++seen) {
      const auto* m = events[seen].get_if<CoreEvent::Message>();
      if (m && !m->undecryptable && m->conversation == dz_ && m->message.sender == victim_device_)
        check_disappeared_in_time(*m);
      if (m && m->undecryptable) {
        ++unreadable_;
        throw CheckFailed(c->device_id() + " showed a message of " + m->conversation + " from " + m->message.sender +
                          " as undecryptable");
      }
    }
  }
  if (!guest_faults_.empty()) {
    // All gathered faults are counted though only the first is told, and the list is emptied so
    // that they are not raised again.
    unreadable_ += guest_faults_.size();
    const std::string first = guest_faults_.front();
    guest_faults_.clear();
    throw CheckFailed(first);
  }
  const auto notes = victim_.unreadable();
  for (; victim_unreadable_seen_ < notes.size(); ++victim_unreadable_seen_) {
    ++unreadable_;
    throw CheckFailed("the victim showed a message as undecryptable: " + notes[victim_unreadable_seen_]);
  }
}

// Fails when the message reached the server after the victim's own copy had expired. The sealing
// time is an upper bound, so the error lies on the lenient side. Were the timer 5000 ms and the
// bound 100000, a stamp up to 106000 would pass, slack included.
void World::check_disappeared_in_time(const CoreEvent::Message& m) {
  // The server's stamp on its way through may trail the victim's sending by this much on a busy machine.
  constexpr std::int64_t kSlackMs = 1000;
  const auto entry = std::find_if(sent_.begin(), sent_.end(), [&](const Sent& s) {
    return s.conv == dz_ && s.from == "victim" && (s.id.empty() ? s.body == m.message.body : s.id == m.message.id);
  });
  // A message without a known sealing time cannot be judged yet and is not counted as checked.
  if (entry == sent_.end() || !entry->sealed_by_ms) return;
  const std::int64_t expired_by = *entry->sealed_by_ms + kDisappearAfter.count();
  if (m.message.sent_at > expired_by + kSlackMs)
    throw CheckFailed("peer2 got the victim's disappearing message \"" + entry->body + "\" " +
                      std::to_string(m.message.sent_at - expired_by) + " ms after the victim's copy expired");
  ++disappearing_checked_;
}

// Looks first for an id or body held twice, then for each ledger entry that has an id. A
// disappearing message may be gone on any side; one given up, or gone with its deletion, only on a
// peer, since the victim must keep its own copy. Entries without an id are left to
// check_unanswered().
void World::check_history(const std::string& side, const History& h, const std::string& conv) {
  std::map<std::string, int> ids;
  std::map<std::string, int> bodies;
  for (const auto& [id, body] : h) {
    if (++ids[id] == 2) throw CheckFailed(side + " holds message " + id + " of " + conv + " twice");
    if (!body.empty() && ++bodies[body] == 2)
      throw CheckFailed(side + " holds the message \"" + body + "\" of " + conv + " twice");
  }
  for (const Sent& s : sent_) {
    if (s.conv != conv || s.id.empty()) continue;
    if (!ids.contains(s.id) && (disappears(s) || (side != "the victim" && may_be_missing(s, s.id)))) continue;
    if (!ids.contains(s.id))
      throw CheckFailed(side + " lost message " + s.id + " (\"" + s.body + "\" from " + s.from + ") of " + conv +
                        (side == "the victim" ? " (" + victim_link_state() + ")" : std::string()));
    if (!s.body.empty() && !bodies.contains(s.body))
      throw CheckFailed(side + " holds message " + s.id + " with another body");
    ++deliveries_checked_;
  }
}

bool World::given_up(const Sent& s, const std::string& id) const { return s.from == "victim" && given_up_.contains(id); }

// Whether a peer may rightly lack this message of the victim. `s` must be an element of sent_
// itself and not a copy, because its index is worked out from its address. The id is passed
// separately, since an unanswered entry has none and the caller takes it from the victim's
// history.
bool World::may_be_missing(const Sent& s, const std::string& id) const {
  if (s.from != "victim") return false;
  if (given_up(s, id)) return true;
  // It deletes a message given up: the notice named that message, whose waiting record this one replaced.
  if (s.kind == Sent::Kind::Deletion && !sent_[*s.target].id.empty() && given_up_.contains(sent_[*s.target].id))
    return true;
  // It went with a deletion of it, sent while it waited. A message edited while it waited is sent again
  // before its edit, and is owed as any other.
  return replaced_.contains(static_cast<std::size_t>(&s - sent_.data()));
}

// Judges messages whose answer was lost, by body, as no id is known. If the victim's history lacks
// one, no peer may hold it; if the history has it, every peer given must, save for the exceptions.
// Say victim-7 is in the victim's channel and at peer1 but not at peer2: that fails as owed.
// Deletions have no body to look for and are skipped.
void World::check_unanswered(const std::string& conv, const History& victim,
                             const std::vector<std::pair<std::string, const History*>>& peers) {
  std::map<std::string, std::string> at_victim;  // body → id
  for (const auto& [id, body] : victim) at_victim.emplace(body, id);
  for (const Sent& s : sent_) {
    if (s.conv != conv || !s.id.empty() || s.from != "victim" || s.body.empty()) continue;
    const auto mine = at_victim.find(s.body);
    // Its sender's history shows it as sent, and it was never given up: it goes again until it is
    // confirmed, so every side holds it (unless it may have disappeared, or went with its deletion).
    const bool owed = mine != at_victim.end() && !disappears(s) && !may_be_missing(s, mine->second);
    for (const auto& [side, h] : peers) {
      const bool reached = std::any_of(h->begin(), h->end(), [&](const auto& m) { return m.second == s.body; });
      // One of the disappearing DM may be gone from the victim's history and not yet from the peer's: the
      // victim's copy expires from when it was written, the peer's from when it arrived, and one sent
      // again at a start arrives late (check_disappeared_in_time holds it to its expiry).
      if (reached && mine == at_victim.end() && !disappears(s))
        throw CheckFailed(side + " holds the victim's unanswered message \"" + s.body + "\" of " + conv +
                          ", which the victim's own history lacks");
      if (!reached && owed)
        throw CheckFailed(side + " lacks the victim's unanswered message " + mine->second + " (\"" + s.body + "\") of " +
                          conv + ", which the victim's history shows as sent and it never gave up");
    }
    ++unanswered_checked_;
  }
}

void World::check_given_up() {
  if (const std::vector<std::string> both = victim_.sent_and_not_delivered(); !both.empty())
    throw CheckFailed("the victim was told its message " + both.front() + " was sent and not delivered");
  // A message given up was never sealed again for those it was withheld from, and its first sending never
  // reached the server (whose confirmation would have come first): nobody but its sender holds it.
  for (const std::string& id : given_up_) {
    // Looks in the stored databases and not in the listed histories. The notices are kept here by
    // message id alone, so each id is sought in all three conversations. A side without a database
    // is passed over.
    std::vector<std::pair<std::string, native::ProfileDbHandle>> sides = {{"peer1", p1_->database()},
                                                                        {"peer2", p2_->database()}};
    for (auto& g : guests_) sides.emplace_back(g.user, g.client->database());
    for (const auto& [side, db] : sides) {
      for (const std::string& conv : {dm_, ch_, dz_}) {
        if (db && stored_copies(*db, conv, id) != 0)
          throw CheckFailed(side + " holds the victim's message " + id + " of " + conv +
                            ", which the victim was told was not delivered");
      }
    }
    ++given_up_checked_;
  }
}

// Compares by body, since a message noted as written before the add may never have got an id.
// check() calls this after every guest still in the group was seen welcomed, as the guest has to
// be able to list the channel.
void World::check_guests_hold_nothing_from_before() {
  for (auto& g : guests_) {
    if (g.written_before.empty() || g.left) continue;
    const History h = peer_history(*g.client, ch_);
    std::set<std::string> held;
    for (const auto& [id, body] : h) held.insert(body);
    for (std::size_t i : g.written_before) {
      const Sent& s = sent_[i];
      if (held.contains(s.body))
        throw CheckFailed(g.user + " holds the victim's message \"" + s.body +
                          "\", written for the group before it was added");
      ++guest_checked_;
    }
  }
}

// Walks the ledger, which is in writing order, and demands that each sender's messages sit at
// rising places in the history. Places 0, 2, 3 for one sender pass; 0, 3, 2 fail at the 2.
// Different senders are not compared with each other, and messages the side lacks are skipped,
// since other checks deal with those.
void World::check_order(const std::string& side, const History& h, const std::string& conv) {
  std::map<std::string, std::size_t> at;  // id, and body, to its place in the history
  for (std::size_t i = 0; i < h.size(); ++i) {
    at.emplace(h[i].first, i);
    if (!h[i].second.empty()) at.emplace(h[i].second, i);
  }
  const bool is_victim = side == "the victim";
  std::map<std::string, const Sent*> last;  // by sender: the last of its messages found, and where
  std::map<std::string, std::size_t> last_at;
  for (const Sent& s : sent_) {
    if (s.conv != conv || (is_victim && s.reorderable)) continue;
    // By id where one is known, otherwise by body, so that messages whose answer was lost are held
    // to the order too.
    auto found = !s.id.empty() ? at.find(s.id) : at.end();
    if (found == at.end() && !s.body.empty()) found = at.find(s.body);
    if (found == at.end()) continue;
    if (auto before = last_at.find(s.from); before != last_at.end()) {
      if (found->second < before->second)
        throw CheckFailed(side + " holds " + s.from + "'s messages of " + conv + " out of the order they were written: \"" +
                          last[s.from]->body + "\" before \"" + s.body + "\", which was written first");
      ++order_checked_;
    }
    last[s.from] = &s;
    last_at[s.from] = found->second;
  }
}

// Asks again until the victim reports nothing left to settle; until() pumps between questions, so
// the other sides can play their part. The last answer is kept for the failure's text.
void World::await_victim_settled() {
  std::string left;
  const bool settled = until([&] {
    Answer a = ask_victim("unsettled");
    left = a.text;
    return a.ok && a.text == "none";
  });
  if (!settled) throw CheckFailed("the victim still has " + left + " to settle (" + victim_link_state() + ")");
}

// Looks for the message in each client's own store, pumping meanwhile; every client gets the full
// limit to itself.
void World::check_reaches(const std::string& conv, const std::string& from, const std::string& id,
                          const std::vector<e2e::E2eClient*>& to) {
  for (e2e::E2eClient* c : to) {
    const bool reached = until([&] { return c->call<commands::LocateLocal>(conv, id).value_or(false); });
    if (!reached) throw CheckFailed("a new message of " + from + " in " + conv + " never reached " + c->device_id());
  }
}

// Words for a failure's text. It puts questions to a running victim, so a victim that dies
// meanwhile surfaces as VictimDied in place of the failure being described.
std::string World::victim_link_state() {
  std::string out = std::to_string(router().queued_frames(victim_device_)) + " frames queued for it";
  if (victim_.alive()) {
    out += ", its link " + ask_victim("link").text;
    out += ", " + ask_victim("metrics").text;
  }
  return out;
}

std::string World::channel_states() {
  std::string out = "server epoch " + std::to_string(router().group_epoch(ch_).value_or(0));
  if (victim_.alive()) {
    // Through call() and not ask_victim(), so that a silent victim becomes part of the description
    // and does not throw.
    auto a = victim_.call("epoch " + ch_, 10s);
    out += "; victim " + (a ? a->text : std::string("(no answer)"));
  }
  if (p1_) out += "; peer1 " + stored_group_state(p1_->database(), ch_);
  if (p2_) out += "; peer2 " + stored_group_state(p2_->database(), ch_);
  for (auto& g : guests_) out += "; " + g.user + " (" + g.device + ") " + stored_group_state(g.client->database(), ch_);
  return out;
}

// Needs a running victim. It brings the sides to rest, compares the group's members, sends fresh
// messages every way, then compares what is stored: the whole ledger at a full look, otherwise
// what was added since the last one. The first fault found throws, so later steps may count on the
// earlier ones having held.
void World::check(bool full_look) {
  // The sides are compared at rest with the victim's link up: a link the round's faults left down is taken
  // up as the program does, and what it left unresolved (a commit whose verdict it lost) is resolved by
  // then. Before, the victim's own loop took it up some 50 ms later, and a check in between found the
  // victim's removal of a guest still staged while the server and the peers had applied it.
  if (Answer linked = ask_victim("reconnect"); !linked.ok)
    throw CheckFailed("the victim cannot reach the server: " + linked.text);
  // Settling can itself send frames to the other sides, hence a second converge() after it; the
  // comparisons need both to be done.
  converge();
  await_victim_settled();
  converge();
  count_peer_unreadable();
  // Both sets are renewed before any comparison, because may_be_missing() reads them. replaced_ is
  // rebuilt from the whole ledger and holds the indices of messages deleted before the victim knew
  // them sent.
  given_up_ = victim_.not_delivered();
  replaced_.clear();
  for (const Sent& s : sent_)
    if (s.kind == Sent::Kind::Deletion && s.target_unconfirmed && !s.refused) replaced_.insert(*s.target);
  if (!refused_.empty()) {
    const std::string first = refused_.front();
    refused_.clear();
    throw CheckFailed("the victim refused " + first + " (" + victim_link_state() + ")");
  }

  // The group's members as every side holds them.
  const std::vector<std::string> members = peer_members(*p1_, ch_);
  if (peer_members(*p2_, ch_) != members || victim_members(ch_) != members)
    throw CheckFailed("the sides disagree on the channel's members: peer1 " + joined(members) + ", peer2 " +
                      joined(peer_members(*p2_, ch_)) + ", victim " + joined(victim_members(ch_)));
  // The only place where membership becomes true: it follows what the group holds and not what was
  // asked for.
  for (auto& g : guests_) g.member = std::find(members.begin(), members.end(), g.device) != members.end();
  for (const auto& g : guests_)
    if (g.left && g.member) throw CheckFailed(g.user + " left, and nobody committed its removal");
  // Those no longer in the group may come back later; their frames are watched no more meanwhile.
  for (auto it = guests_.begin(); it != guests_.end();) {
    // Taken before the splice: the node moves to former_, and stepping on from it afterwards would
    // walk that list instead.
    auto next = std::next(it);
    if (!it->member) {
      router().rewrite_frames_to(it->device, {});
      // With 40 entries in the ledger, the guest counts as outside from entry 40 on; note_add()
      // starts there if it comes back.
      it->out_since = sent_.size();
      former_.splice(former_.end(), guests_, it);
    }
    it = next;
  }
  // Being in the group's list is not enough: the guest must have taken in its Welcome as well, or
  // it could neither list the channel nor receive the messages below.
  for (auto& g : guests_) {
    auto order = [&] {
      auto o = g.client->call<commands::ListConversationOrder>();
      return o && std::find(o->begin(), o->end(), ch_) != o->end();
    };
    if (g.client->settle(order, 30s)) continue;
    throw CheckFailed(g.user + " is in the group but was never welcomed");
  }

  check_guests_hold_nothing_from_before();

  // A new message in each conversation from every side reaches every other side.
  std::vector<e2e::E2eClient*> channel_peers = {p1_.get(), p2_.get()};
  for (auto& g : guests_) channel_peers.push_back(g.client.get());
  for (const std::string& conv : {dm_, ch_, dz_}) {
    Sent probe{conv, "victim", next_body("victim"), {}};
    Answer a = ask_victim("send " + conv + " " + probe.body);
    if (!a.ok) throw CheckFailed("the victim cannot send in " + conv + ": " + a.text);
    probe.id = a.text;
    probe.sealed_by_ms = wall_ms();
    // Entered like any other message, so the comparisons below and those of later checks cover it
    // too.
    sent_.push_back(probe);
    check_reaches(conv, "the victim", probe.id,
                  conv == ch_ ? channel_peers : std::vector<e2e::E2eClient*>{conv == dm_ ? p1_.get() : p2_.get()});
  }
  peer_send(1, dm_);
  peer_send(1, ch_);
  peer_send(2, ch_);
  peer_send(2, dz_);
  // Each of the four calls above adds one entry, so the last four are theirs; the number has to
  // follow if a call is added or removed.
  for (std::size_t i = sent_.size() - 4; i < sent_.size(); ++i) {
    const Sent& s = sent_[i];
    if (!until([&] { return ask_victim("has " + s.conv + " " + s.id).text == "yes"; }))
      throw CheckFailed("a new message of " + s.from + " in " + s.conv + " never reached the victim (" +
                        victim_link_state() + ")");
  }
  // The new messages set frames moving again, so the sides come to rest once more, and anything
  // unreadable they brought is looked for before the stores are compared.
  converge();
  count_peer_unreadable();
  check_given_up();

  // Everything answered is stored once on every side of its conversation: no id or body twice anywhere,
  // the messages sent since the last look each once, and at a full look every message of the ledger.
  const auto none_twice = [&](const std::string& side, const std::string& conv, const std::vector<std::string>& t) {
    if (!t.empty()) throw CheckFailed(side + " holds a message of " + conv + " twice (" + t.front() + ")");
  };
  for (const std::string& conv : {dm_, ch_, dz_}) none_twice("the victim", conv, split(ask_victim("twice " + conv).text));
  none_twice("peer1", dm_, stored_twice(*p1_->database(), dm_));
  none_twice("peer1", ch_, stored_twice(*p1_->database(), ch_));
  none_twice("peer2", ch_, stored_twice(*p2_->database(), ch_));
  none_twice("peer2", dz_, stored_twice(*p2_->database(), dz_));
  if (full_look) {
    // Each history is fetched once and shared by the three checks, so they judge the same state.
    const History victim_dm = victim_history(dm_);
    const History victim_ch = victim_history(ch_);
    const History victim_dz = victim_history(dz_);
    const History p1_dm = peer_history(*p1_, dm_);
    const History p1_ch = peer_history(*p1_, ch_);
    const History p2_ch = peer_history(*p2_, ch_);
    const History p2_dz = peer_history(*p2_, dz_);
    check_history("the victim", victim_dm, dm_);
    check_history("the victim", victim_ch, ch_);
    check_history("the victim", victim_dz, dz_);
    check_history("peer1", p1_dm, dm_);
    check_history("peer1", p1_ch, ch_);
    check_history("peer2", p2_ch, ch_);
    check_history("peer2", p2_dz, dz_);
    check_unanswered(dm_, victim_dm, {{"peer1", &p1_dm}});
    check_unanswered(ch_, victim_ch, {{"peer1", &p1_ch}, {"peer2", &p2_ch}});
    check_unanswered(dz_, victim_dz, {{"peer2", &p2_dz}});
    // Each sender's messages in the order it wrote them, on every side.
    check_order("the victim", victim_dm, dm_);
    check_order("the victim", victim_ch, ch_);
    check_order("the victim", victim_dz, dz_);
    check_order("peer1", p1_dm, dm_);
    check_order("peer1", p1_ch, ch_);
    check_order("peer2", p2_ch, ch_);
    check_order("peer2", p2_dz, dz_);
    for (auto& g : guests_)
      if (!g.left) check_order(g.user, peer_history(*g.client, ch_), ch_);
  } else {
    for (const std::string& conv : {dm_, ch_, dz_}) {
      std::vector<const Sent*> recent;
      std::string ids;
      for (std::size_t i = looked_upto_; i < sent_.size(); ++i) {
        if (sent_[i].conv != conv || sent_[i].id.empty()) continue;
        // Pointers into sent_, so nothing may be added to the ledger until this conversation is
        // done. may_be_missing() also needs the elements themselves.
        recent.push_back(&sent_[i]);
        ids += " " + sent_[i].id;
      }
      if (recent.empty()) continue;
      // The counts come back in the order the ids were given: for two ids, "1 0" means one copy of
      // the first and none of the second.
      const std::vector<std::string> victim_copies = split(ask_victim("copies " + conv + ids).text);
      std::vector<std::pair<std::string, e2e::E2eClient*>> peers;
      // peer1 is in the DM and the channel, peer2 in the channel and the disappearing DM, so the
      // channel gets both.
      if (conv != dz_) peers.push_back({"peer1", p1_.get()});
      if (conv != dm_) peers.push_back({"peer2", p2_.get()});
      for (std::size_t i = 0; i < recent.size(); ++i) {
        const Sent& s = *recent[i];
        const auto once = [&](const std::string& side, const std::string& copies) {
          if (copies == "0" && (disappears(s) || (side != "the victim" && may_be_missing(s, s.id)))) return;
          if (copies != "1")
            throw CheckFailed(side + (copies == "0" ? " lost" : " holds " + copies + " copies of") + " message " + s.id +
                              " (\"" + s.body + "\" from " + s.from + ") of " + conv +
                              (side == "the victim" ? " (" + victim_link_state() + ")" : std::string()));
          ++deliveries_checked_;
        };
        // A count missing from the answer becomes "?", which is neither "0" nor "1" and therefore
        // fails.
        once("the victim", i < victim_copies.size() ? victim_copies[i] : std::string("?"));
        for (const auto& [side, c] : peers) once(side, std::to_string(stored_copies(*c->database(), conv, s.id)));
      }
    }
  }
  // Reached only when nothing threw, so entries from a failed check are looked at again by the
  // next one.
  looked_upto_ = sent_.size();
}

}  // namespace velnor::crash
