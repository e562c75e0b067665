#pragma once
// PreparedSend: one MLS message made ready for the server by the outgoing content path.

#include <cstdint>
#include <string>
#include <vector>

namespace velnor {

struct PreparedSend {
  std::string group_id;
  std::string device_id;            // this device
  std::uint32_t content_type = 0;
  std::vector<std::uint8_t> message;  // the MLS message bytes
  std::vector<std::string> recipient_devices;
  std::vector<std::string> added_devices;
  std::vector<std::string> removed_devices;
  bool ephemeral = false;
  std::string client_tag;           // may be empty
};

}  // namespace velnor
