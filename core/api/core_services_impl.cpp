#include "core/api/core_services_impl.h"

namespace velnor {

std::shared_ptr<CoreServices> new_core_services() { return std::make_shared<CoreServicesImpl>(); }

}  // namespace velnor
