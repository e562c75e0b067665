/*
 * Renders a decode error as its description alone, or followed by its path, as in "buffer
 * underflow (in StreamFrame.payload)".
 */
#include "proto/decode_error.h"

namespace velnor::proto {

std::string ProtoDecodeError::to_string() const {
  std::string out = description;
  for (std::size_t i = 0; i < context.size(); ++i) {
    out += i == 0 ? " (in " : ", ";
    out.append(context[i].message).append(".").append(context[i].field);
  }
  if (!context.empty()) out += ")";
  return out;
}

}  // namespace velnor::proto
