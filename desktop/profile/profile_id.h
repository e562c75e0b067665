#pragma once
// The local profile an e-mail address signs in to: its id is the address made into a folder name.

#include <string>
#include <string_view>

namespace velnor::desktop {

/// The address fully lower-cased (Unicode), with a-z and 0-9 kept and every run of other characters made
/// one "-" (a run at the start dropped, "-" at the end removed); "default" when nothing is left. Accented
/// letters count as other characters. Pure.
std::string profile_id_from_email(std::string_view email);

}  // namespace velnor::desktop
