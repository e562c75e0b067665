#pragma once
// A core over the test doubles for the device lifecycle tests: recording services, a fixed clock, and
// helpers that script the server's greeting and read back what was sent and stashed.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/recording_services.h"
#include "proto/client_frame.h"
#include "testing/core/core_fixture.h"

namespace velnor::testing {

inline InboundFrame hello_reply() {
  proto::ServerHello h;
  h.protocol_version = 1;
  h.min_supported = 1;
  h.accepted = true;
  return frame_of(std::move(h), "control");
}

inline proto::DeviceInfo listed_device(std::string id, bool approved, std::string self_group = {},
                                       std::uint32_t self_group_size = 0, std::string platform = {}) {
  proto::DeviceInfo d;
  d.device_id = std::move(id);
  d.approved = approved;
  d.platform = std::move(platform);
  d.self_group = std::move(self_group);
  d.self_group_size = self_group_size;
  return d;
}

/// The identity key whose fingerprint the recording engine gives as this account's ("0123456789abcdef").
inline std::vector<std::uint8_t> account_key() { return {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}; }

inline proto::KeyPackageEntry key_package_entry(std::string device, std::string user,
                                                std::vector<std::uint8_t> identity_key = account_key()) {
  return proto::KeyPackageEntry{device, proto::KeyPackage{{0x4B}, {}},
                                proto::DeviceAttestation{std::move(identity_key), std::move(user), device, {0x02}, {0x03}}};
}

struct LifecycleFixture : CoreFixture {
  std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();

  LifecycleFixture() {
    state->services = services;
    state->clock = [] { return std::uint64_t{5000}; };
  }
  void registered(std::string device = "d1", std::string user = "u1") {
    state->device_id.set(std::move(device));
    state->self_user_id.set(std::move(user));
  }
  /// The request of sent frame `i`, when it is a T.
  template <class T>
  const T* sent(std::size_t i) const {
    const auto& frames = transport->sent_frames();
    if (i >= frames.size() || !frames[i].request) return nullptr;
    return frames[i].request->get_if<T>();
  }
  /// The request tags of every frame sent, in order.
  std::vector<std::uint32_t> sent_tags() const {
    std::vector<std::uint32_t> out;
    for (const auto& f : transport->sent_frames()) out.push_back(f.request ? f.request->tag() : 0);
    return out;
  }
  /// The settings and trust syncs the operation ran, in order.
  std::vector<std::string> syncs() const {
    std::vector<std::string> out;
    for (const auto& c : services->calls) {
      if (c.starts_with("sync_")) out.push_back(c);
    }
    return out;
  }
  std::vector<std::uint64_t> stash_seqs() {
    return state->inbound_stash.with([](const std::deque<InboundFrame>& q) {
      std::vector<std::uint64_t> out;
      for (const auto& f : q) out.push_back(f.seq);
      return out;
    });
  }
};

}  // namespace velnor::testing
