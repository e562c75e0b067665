/*
 * Loads the named group from the database and puts its epoch into words; a null handle or a failed
 * load becomes text too.
 */
#include "testing/crash/group_state.h"

#include "mls/group.h"
#include "native/mls_engine/mls_provider.h"

namespace velnor::crash {

std::string stored_group_state(const native::ProfileDbHandle& db, const std::string& group) {
  if (!db) return "no database";
  auto provider = native::new_mls_provider(db);
  const std::vector<std::uint8_t> id(group.begin(), group.end());
  auto loaded = mls::Group::load(*provider, id);
  if (!loaded) return "no group";
  std::string out = "epoch " + std::to_string(loaded->epoch());
  // A failed lookup reads like no staged commit: the epoch then stands alone.
  auto staged = provider->pending_commit(id);
  if (staged && *staged) out += " staged";
  return out;
}

}  // namespace velnor::crash
