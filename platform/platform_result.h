#pragma once
// The result of a platform call: its value, or the facility's own description of what went wrong. The
// descriptions are the operating system's or the library's texts; callers pass them on unchanged.

#include <string>

#include "base/result.h"

namespace velnor::platform {

template <class T>
using PlatformResult = Result<T, std::string>;

}  // namespace velnor::platform
