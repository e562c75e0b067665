#pragma once
// How far this device trusts the members of a conversation and their devices, and whether that lets a
// message be sent: what the trust operations answer and what the interface is shown.

#include <string>
#include <vector>

namespace velnor {

struct DeviceTrust {
  std::string device_id;
  std::string leaf_fp;
  bool is_distrusted = false;
};

struct MemberTrust {
  std::string user_id;
  std::string identity_fp;
  bool attribution_verified = false;
  std::string status;
  bool acknowledged = false;
  bool is_self = false;
  bool gates_send = false;
  std::vector<DeviceTrust> devices;
};

struct SendGateState {
  bool clear = false;
  std::vector<MemberTrust> attention;  // the members that keep the gate closed
};

}  // namespace velnor
