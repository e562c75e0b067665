#pragma once
// One device of one user for tests over real engines: a profile database in a folder of its own, the
// real MLS engine over it and a core over both with the product's services, whose server link is scripted.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/api/core_services_impl.h"
#include "core/api/devices.h"
#include "core/state/core_state.h"
#include "mls/crypto.h"
#include "native/mls_engine/device_mls_engine.h"
#include "native/tests/store_test_support.h"
#include "testing/core/run_op.h"
#include "testing/core/scripted_transport.h"

namespace velnor::native::testing {

inline MlsBytes text_bytes(std::string_view s) { return MlsBytes(s.begin(), s.end()); }

class EnginePeer {
 public:
  EnginePeer(std::string device_id, std::string user_id) {
    auto db = open_database(dir_.path() / "velnor.db", std::nullopt);
    EXPECT_TRUE(db) << core_error_text(db.error());
    auto provider = new_mls_provider(*db);
    auto engine = std::make_unique<DeviceMlsEngine>(provider, mls::SigningKey::generate(), "velnor-desktop",
                                                    mls::SigningKey::generate());
    engine->set_credential_identity(text_bytes(device_id));
    engine_ = engine.get();
    auto transport = std::make_unique<velnor::testing::ScriptedTransport>();
    transport_ = transport.get();
    state_ = new_core_state(*db, std::move(transport), std::move(engine));
    state_->services = new_core_services();
    state_->device_id.set(device_id);
    state_->self_user_id.set(user_id);
  }

  CoreState& state() { return *state_; }
  DeviceMlsEngine& engine() { return *engine_; }
  velnor::testing::ScriptedTransport& link() { return *transport_; }

  /// The last group message this device handed to its link, as the server delivers it: the sender's
  /// user and the time filled in.
  proto::MlsMessage relayed(std::string user, std::int64_t at = 0) {
    const auto& frames = transport_->sent_frames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
      if (const auto* m = it->request->get_if<proto::MlsMessage>()) {
        proto::MlsMessage out = *m;
        out.sender_user = std::move(user);
        out.sent_at = at;
        return out;
      }
    }
    ADD_FAILURE() << "nothing sent";
    return {};
  }

  /// What this device uploads when it publishes one key package.
  proto::PublishKeyPackagesRequest published() {
    const std::size_t before = transport_->sent_frames().size();
    auto done = velnor::testing::run_op(api::device::publish_key_packages(*state_, 1));
    EXPECT_TRUE(done) << core_error_text(done.error());
    EXPECT_EQ(transport_->sent_frames().size(), before + 1);
    return *transport_->sent_frames().back().request->get_if<proto::PublishKeyPackagesRequest>();
  }

 private:
  TempDir dir_;
  DeviceMlsEngine* engine_ = nullptr;
  velnor::testing::ScriptedTransport* transport_ = nullptr;
  std::unique_ptr<CoreState> state_;
};

}  // namespace velnor::native::testing
