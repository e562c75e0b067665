/*
 * Fills the start-up seam with two captureless functions: one opens the MLS storage over a profile
 * database, the other takes that storage back and builds the engine on it.
 */
#include "native/mls_engine/engine_seam.h"

#include "native/mls_engine/device_mls_engine.h"

namespace velnor::native {

MlsEngineSeam device_mls_engine_seam() {
  MlsEngineSeam seam;
  seam.new_mls_provider = [](const ProfileDbHandle& db) -> std::shared_ptr<mls::Storage> {
    return new_mls_provider(db);
  };
  seam.make_engine = [](std::shared_ptr<mls::Storage> storage, mls::SigningKey device_key, std::string client_name,
                        mls::SigningKey cross_signing_key) -> std::unique_ptr<MlsEngine> {
    // The seam passes storage as the base type, so the cast recovers the MlsProvider; null or
    // another storage type gives no engine.
    auto provider = std::dynamic_pointer_cast<MlsProvider>(std::move(storage));
    if (!provider) return nullptr;
    return std::make_unique<DeviceMlsEngine>(std::move(provider), std::move(device_key), std::move(client_name),
                                             std::move(cross_signing_key));
  };
  return seam;
}

}  // namespace velnor::native
