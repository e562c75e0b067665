#pragma once
// MemoryStore: a CoreStore kept in memory, for core tests that need no database file. It records the
// name of every operation called, and an operation named in `failures` fails with that error (nothing
// changes then). The ordering rules of the interface hold; nothing is encrypted or persisted. A record's
// index is its place in its conversation's list, so a removal renumbers the records after it (the database
// never renumbers); the search reads the lists themselves.
//
// A write batch keeps a copy of every record when it opens and puts it back when the batch is rolled
// back or its commit fails ("commit_batch" in `failures`), and a copy at each mark (mark_batch) that
// undo_to_mark() puts back. The batch calls are counted in `batches`,
// not recorded in `calls`.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/store.h"

namespace velnor::testing {

/// What a MemoryStore holds, open to the tests.
struct MemoryRecords {
  std::map<std::string, std::vector<WireMessage>> messages;
  std::map<std::string, ScheduledRow> scheduled;
  std::map<std::string, std::int64_t> expiry;
  std::map<std::string, std::int64_t> cursors;
  std::optional<std::string> device_id;
  std::vector<std::string> conversations;
  std::optional<std::string> self_user;
  std::optional<std::string> self_group;
  std::optional<bool> device_approved;
  std::map<std::string, std::string> verified;
  std::map<std::string, DeviceOwnerRow> owners;
  std::map<std::string, ConvMeta> conv_meta;
  DisplayNames display_names;
  std::optional<WorkspaceList> workspaces;
  std::optional<std::vector<std::uint8_t>> identity_secret;
  std::optional<std::string> trust_doc;
  std::optional<std::string> user_settings;
  ScheduledVars scheduled_vars;
  std::map<std::string, CommitInFlight> commits_in_flight;
  std::vector<WaitingSend> waiting_sends;  // in the order put, those replaced too
  std::map<std::string, std::string> waiting_replaced_by;  // client tag -> the tag of its edit or deletion
  std::vector<NotDeliveredEntry> not_delivered;  // in the order put
  std::vector<EarlyHandshake> early_handshakes;  // in the order kept
  std::int64_t next_early_ord = 1;
  std::vector<std::pair<std::string, PendingLeave>> pending_leaves;  // with their group, in the order put
};

class MemoryStore final : public CoreStore, public MemoryRecords {
 public:
  std::vector<std::string> calls;
  std::map<std::string, CoreError> failures;

  struct BatchCounts {
    int opened = 0;
    int committed = 0;
    int rolled_back = 0;
  };
  BatchCounts batches;

  CoreResult<void> begin_batch() override;
  CoreResult<void> commit_batch() override;
  void rollback_batch() override;
  bool in_batch() const override { return saved_.has_value(); }
  CoreResult<void> mark_batch() override;
  void undo_to_mark() override;

  StoreOp<void> insert_message(const std::string& conv, const WireMessage& msg) override;
  StoreOp<std::vector<WireMessage>> list_messages(const std::string& conv, std::uint32_t limit) override;
  StoreOp<std::vector<StoredMessage>> messages_before(const std::string& conv, std::optional<std::int64_t> before,
                                                      std::uint32_t limit) override;
  StoreOp<std::vector<StoredMessage>> messages_after(const std::string& conv, std::int64_t after,
                                                     std::uint32_t limit) override;
  StoreOp<std::vector<StoredMessage>> find_messages(const std::string& conv, const std::string& id) override;
  StoreOp<std::vector<WireMessage>> find_edits(const std::string& conv, const std::string& target) override;
  StoreOp<std::vector<WireMessage>> find_reactions(const std::string& conv, const std::string& target) override;
  StoreOp<std::vector<WireMessage>> find_deletions(const std::string& conv, const std::string& target) override;
  StoreOp<std::vector<StoredHit>> search_messages(const std::vector<std::string>& convs, const std::string& needle,
                                                  std::uint32_t limit) override;
  StoreOp<void> replace_conversation_messages(const std::string& conv, const std::vector<WireMessage>& msgs) override;
  StoreOp<std::optional<WireMessage>> set_message_decorations(const std::string& conv, const std::string& id,
                                                              const std::optional<std::string>& decorations) override;
  StoreOp<void> attribute_unverified(const std::string& conv, const std::string& device_id,
                                     const std::string& user_id) override;
  StoreOp<void> put_scheduled(const ScheduledRow& row) override;
  StoreOp<std::vector<ScheduledRow>> list_scheduled() override;
  StoreOp<std::optional<ScheduledRow>> take_scheduled(const std::string& id) override;
  StoreOp<void> set_conversation_expiry(const std::string& conv, std::int64_t expire_after_ms) override;
  StoreOp<std::optional<std::int64_t>> get_conversation_expiry(const std::string& conv) override;
  StoreOp<std::vector<ExpiredMessage>> sweep_expired(std::int64_t now_ms) override;
  StoreOp<void> set_stream_cursor(const std::string& stream, std::int64_t seq) override;
  StoreOp<std::optional<std::int64_t>> get_stream_cursor(const std::string& stream) override;
  StoreOp<void> set_device_id(const std::string& id) override;
  StoreOp<std::optional<std::string>> get_device_id() override;
  StoreOp<void> add_conversation(const std::string& conv) override;
  StoreOp<std::vector<std::string>> list_conversations() override;
  StoreOp<void> forget_conversation(const std::string& conv) override;
  StoreOp<void> set_self_user(const std::string& user_id) override;
  StoreOp<std::optional<std::string>> get_self_user() override;
  StoreOp<void> set_self_group(const std::string& conv) override;
  StoreOp<std::optional<std::string>> get_self_group() override;
  StoreOp<void> set_device_approved(bool approved) override;
  StoreOp<std::optional<bool>> get_device_approved() override;
  StoreOp<void> set_verified(const std::string& device_id, const std::string& fingerprint) override;
  StoreOp<std::vector<VerifiedRow>> list_verified() override;
  StoreOp<std::optional<std::string>> get_verified(const std::string& device_id) override;
  StoreOp<void> put_device_owner(const DeviceOwnerRow& row) override;
  StoreOp<std::vector<DeviceOwnerRow>> list_device_owners() override;
  StoreOp<std::optional<DeviceOwnerRow>> get_device_owner(const std::string& device_id) override;
  StoreOp<void> revoke_device_owner(const std::string& device_id) override;
  StoreOp<void> put_conv_meta(const ConvMeta& meta) override;
  StoreOp<std::vector<ConvMeta>> list_conv_meta() override;
  StoreOp<void> set_display_names(const DisplayNames& names) override;
  StoreOp<DisplayNames> get_display_names() override;
  StoreOp<void> set_workspaces(const std::vector<WorkspaceInfo>& list, const std::string& active_id) override;
  StoreOp<std::optional<WorkspaceList>> get_workspaces() override;
  StoreOp<void> set_identity_secret(std::span<const std::uint8_t> secret) override;
  StoreOp<std::optional<std::vector<std::uint8_t>>> get_identity_secret() override;
  StoreOp<void> set_trust_doc(const std::string& doc) override;
  StoreOp<std::optional<std::string>> get_trust_doc() override;
  StoreOp<void> set_user_settings(const std::string& doc) override;
  StoreOp<std::optional<std::string>> get_user_settings() override;
  StoreOp<void> set_scheduled_vars(const ScheduledVars& vars) override;
  StoreOp<ScheduledVars> get_scheduled_vars() override;
  StoreOp<void> put_commit_in_flight(const std::string& group, const CommitInFlight& commit) override;
  StoreOp<std::vector<std::pair<std::string, CommitInFlight>>> list_commits_in_flight() override;
  StoreOp<void> delete_commit_in_flight(const std::string& group) override;
  StoreOp<std::int64_t> keep_early_handshake(const EarlyHandshake& handshake) override;
  StoreOp<std::vector<EarlyHandshake>> list_early_handshakes() override;
  StoreOp<void> delete_early_handshake(std::int64_t ord) override;
  StoreOp<void> put_pending_leave(const std::string& group, const PendingLeave& leave) override;
  StoreOp<std::vector<std::pair<std::string, PendingLeave>>> list_pending_leaves() override;
  StoreOp<void> delete_pending_leave(const std::string& group, std::uint32_t leaf) override;
  StoreOp<void> put_waiting_send(const WaitingSend& send) override;
  StoreOp<std::vector<WaitingSend>> list_waiting_sends() override;
  StoreOp<void> delete_waiting_send(const std::string& client_tag) override;
  StoreOp<void> mark_waiting_replaced(const std::string& client_tag, const std::string& by_tag) override;
  StoreOp<std::vector<std::string>> list_replaced_waiting(const std::string& by_tag) override;
  StoreOp<void> put_not_delivered(const NotDeliveredEntry& entry) override;
  StoreOp<std::vector<NotDeliveredEntry>> list_not_delivered() override;
  StoreOp<void> delete_not_delivered(const std::string& conv, const std::string& message_id) override;
  StoreOp<void> withdraw_send(const std::string& conv, const std::string& message_id,
                              const std::string& client_tag) override;

 private:
  const CoreError* record(const char* op);

  std::optional<MemoryRecords> saved_;   // the records as the open batch found them
  std::optional<MemoryRecords> marked_;  // the records as the batch's last mark found them
};

}  // namespace velnor::testing
