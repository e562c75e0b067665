#pragma once
// The completed awaitable that every ProfileDb store operation gives back once its work is done.

#include <utility>

#include "core/store.h"

namespace velnor::native {

template <class T>
StoreOp<T> completed(CoreResult<T> result) {
  co_return std::move(result);
}

}  // namespace velnor::native
