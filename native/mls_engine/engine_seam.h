#pragma once
// The start-up seam that builds the device's MLS engine over the profile database.

#include "native/startup/core_start.h"

namespace velnor::native {

/// new_mls_provider gives an MlsProvider; make_engine a DeviceMlsEngine over it.
MlsEngineSeam device_mls_engine_seam();

}  // namespace velnor::native
