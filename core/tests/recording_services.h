/*
 * Lets a test choose what the services behind push and poll handling answer, and read afterwards
 * what was asked of them. A method usually notes its name or arguments in calls, then looks for a
 * failure seeded under its name, and otherwise answers from a field, from the CoreServices base or
 * with plain success. Looking up a failure never consumes it, while inbound_outcomes is used up
 * one answer at a time. Tests seed the fields before running the operation and compare calls and
 * the other lists after it.
 */
#pragma once
// CoreServices for the push and poll tests: records every call in order and answers from fields the
// test sets.

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/events/core_services.h"
#include "core/state/core_state.h"

namespace velnor::testing {

class RecordingServices final : public CoreServices {
 public:
  std::vector<std::string> calls;
  // An entry answers again on later calls until the test removes it. Keys are bare method names,
  // even where the entry in calls carries arguments.
  std::map<std::string, CoreError> failures;  // by call name

  std::deque<std::optional<CoreEvent::Message>> inbound_outcomes;  // oldest first; none left: nothing
  MessageBackupKey backup_key = {1, 2, 3};
  std::vector<std::string> backed_up;                    // conversation ids put, in order
  std::map<std::string, CoreError> put_failures;         // by conversation id
  MyDevices my_devices;
  std::vector<std::pair<std::string, proto::DeviceAttestation>> identity_checks;
  // A set but empty list answers with no requests; only an unset one falls through to the base.
  std::optional<std::vector<ApprovalRequestRecord>> approvals_override;  // else the state's list

  Op<std::optional<CoreEvent::Message>> process_inbound_message(CoreState&, const proto::MlsMessage&) override {
    // This returns before the pop, so a seeded failure leaves the queued outcome in place for the
    // next call.
    if (auto f = fail("process_inbound_message")) co_return unexpected(std::move(*f));
    if (inbound_outcomes.empty()) co_return std::optional<CoreEvent::Message>{};
    auto out = std::move(inbound_outcomes.front());
    inbound_outcomes.pop_front();
    co_return out;
  }
  Op<void> send_history_bundles(CoreState&, std::optional<std::string> conv, std::string from, std::int64_t since,
                                std::uint32_t limit) override {
    // A missing conversation is written as *, so no conversation, from "m1", since 0 and limit 50
    // give "send_history_bundles:*:m1:0:50".
    calls.push_back("send_history_bundles:" + conv.value_or("*") + ":" + from + ":" + std::to_string(since) + ":" +
                    std::to_string(limit));
    if (auto f = failure("send_history_bundles")) co_return unexpected(std::move(*f));
    co_return CoreResult<void>{};
  }
  Op<void> sync_settings(CoreState&) override { co_return result_of("sync_settings"); }
  Op<void> sync_trust(CoreState&) override { co_return result_of("sync_trust"); }
  Op<DeviceOwners> load_device_owners(CoreState& state) override {
    if (auto f = fail("load_device_owners")) co_return unexpected(std::move(*f));
    // The qualified name calls the base version; an unqualified call would dispatch back here and
    // recurse.
    co_return co_await CoreServices::load_device_owners(state);
  }
  Op<void> check_identity_change(CoreState& state, std::string device_id,
                                 proto::DeviceAttestation attestation) override {
    if (auto f = fail("check_identity_change")) co_return unexpected(std::move(*f));
    // Records the attested owner, as the trust area does.
    const DeviceOwnerRow row{device_id, attestation.user_id, "fp", true, false, attestation.leaf_key};
    (void)co_await state.store->put_device_owner(row);
    // The moves come last because the row above still copies from both values.
    identity_checks.emplace_back(std::move(device_id), std::move(attestation));
    co_return CoreResult<void>{};
  }
  Op<MessageBackupKey> message_backup_key(CoreState&) override {
    if (auto f = fail("message_backup_key")) co_return unexpected(std::move(*f));
    co_return backup_key;
  }
  Op<void> message_backup_put(CoreState&, const MessageBackupKey&, std::string conv) override {
    calls.push_back("message_backup_put:" + conv);
    // A refused conversation is in calls but not in backed_up.
    if (auto it = put_failures.find(conv); it != put_failures.end()) co_return unexpected(it->second);
    backed_up.push_back(std::move(conv));
    co_return CoreResult<void>{};
  }
  Op<void> restore_message_backup(CoreState&) override { co_return result_of("restore_message_backup"); }
  Op<std::vector<ApprovalRequestRecord>> pending_approvals(CoreState& state) override {
    if (auto f = failure("pending_approvals")) co_return unexpected(std::move(*f));
    if (approvals_override) co_return *approvals_override;
    co_return co_await CoreServices::pending_approvals(state);
  }
  Op<MyDevices> list_my_devices(CoreState&) override {
    if (auto f = fail("list_my_devices")) co_return unexpected(std::move(*f));
    co_return my_devices;
  }
  Op<void> reconcile_self_group(CoreState&, std::vector<proto::DeviceInfo> devices, bool known) override {
    calls.push_back("reconcile_self_group:" + std::to_string(devices.size()) + ":" + (known ? "known" : "unknown"));
    if (auto f = failure("reconcile_self_group")) co_return unexpected(std::move(*f));
    co_return CoreResult<void>{};
  }

 private:
  std::optional<CoreError> failure(const std::string& name) {
    auto it = failures.find(name);
    if (it == failures.end()) return std::nullopt;
    return it->second;
  }
  std::optional<CoreError> fail(const std::string& name) {
    calls.push_back(name);
    return failure(name);
  }
  CoreResult<void> result_of(const std::string& name) {
    if (auto f = fail(name)) return unexpected(std::move(*f));
    return {};
  }
};

}  // namespace velnor::testing
