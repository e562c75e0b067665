// Arms of the device and trust commands: registration, the self group and approval, offboarding a device,
// resume and the rekey progress, the members' devices and their verification, and the trust document with
// its verdicts and acknowledgements.

#include <utility>
#include <vector>

#include "core/api/approval.h"
#include "core/api/devices.h"
#include "core/api/local_state.h"
#include "core/api/offboard.h"
#include "core/api/own_devices.h"
#include "core/api/registration.h"
#include "core/api/resume.h"
#include "core/api/self_group.h"
#include "core/api/trust.h"
#include "core/trust_change.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace device = api::device;
namespace trust = api::trust_api;

namespace {

// Converter for the ListMyDevices row. It takes the operation's value as an rvalue, so the device
// list is moved into the reply, not copied.
proto::MyDeviceList my_device_list(MyDevices&& d) { return {std::move(d.devices), d.self_groups_known}; }

// Converter for the MembersOf row, giving one reply record per mark in the same order; no marks
// give an empty list. It runs only on success, since answer_outcome sends an error's text without
// calling the converter.
std::vector<MemberDevice> member_devices(std::vector<device::MemberMark>&& marks) {
  std::vector<MemberDevice> out;
  out.reserve(marks.size());
  // The named parameter is an lvalue here, so each string needs its own move; the two flags are
  // copied.
  for (auto& m : marks) out.push_back(MemberDevice{std::move(m.device_id), std::move(m.fingerprint), m.verified, m.changed});
  return out;
}

}  // namespace

// Row order is free, because area_arms puts each arm at its command's place_in_area. What counts
// is the command's area, not the operation's namespace: Offboard calls into api::conversations but
// belongs here. The 20 rows must match the area's size, so dropping one, or adding a command to
// the area without a row, stops the build.
constinit const AreaArms<CommandArea::device> kDeviceArms = area_arms<CommandArea::device>({
    row<SubmitRegistration, &device::register_device>(),
    row<CreateSelfGroup, &device::create_self_group>(),
    row<RequestApproval, &device::request_approval>(),
    row<ApproveDevice, &device::approve>(),
    row<Offboard, &api::conversations::offboard>(),
    row<RekeyProgress, &api::rekey_progress>(),
    row<Resume, &device::resume>(),
    row<MembersOf, &device::members_of, &member_devices>(),
    row<MarkVerified, &device::mark_verified>(),
    row<RemoveDevice, &device::remove_device>(),
    row<ConversationTrust, &trust::conversation_trust>(),
    row<SendGate, &trust::send_gate>(),
    row<VerifyUser, &trust::verify_user>(),
    row<SetUserDistrusted, &trust::set_user_distrusted>(),
    row<SetDeviceDistrusted, &trust::set_device_distrusted>(),
    row<AcknowledgeSend, &trust::acknowledge_send>(),
    row<ExportTrust, &core_export_trust>(),
    row<ImportTrust, &trust::import_trust>(),
    row<SyncTrust, &trust::sync_trust>(),
    row<ListMyDevices, &device::list_my_devices, &my_device_list>(),
});

}  // namespace velnor::dispatch
