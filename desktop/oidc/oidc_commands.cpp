#include "desktop/oidc/oidc_commands.h"

#include "desktop/oidc/sign_in.h"
#include "desktop/state/app_state.h"

namespace velnor::desktop {

// The arguments records (not in an anonymous namespace: their json::Record tables name them).

struct OidcLoginArgs {
  std::string mode;
};

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::OidcLoginArgs> {
  using T = velnor::desktop::OidcLoginArgs;
  static constexpr std::string_view expecting = "oidc_login arguments";
  static constexpr json::Field<T> fields[] = {json::required<&T::mode>("mode")};
};

namespace velnor::desktop {
namespace {

using shell::CommandContext;

boost::asio::awaitable<Result<OidcLoginResult, std::string>> oidc_login_command(shell::CommandContext& ctx,
                                                                                OidcLoginArgs args) {
  auto state = ctx.state<AppState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  std::string base = (*state)->kc_url_value();
  SignInOptions options;
  if (const auto limits = ctx.app.state.get<SignInOptions>()) options = *limits;
  // Named arguments only: GCC 12 can destroy a temporary of a co_await expression twice.
  auto result = co_await oidc_login(ctx.app, std::move(base), std::move(args.mode), std::move(options));
  co_return result;
}

constexpr shell::CommandRow kOidcRows[] = {
    shell::task_command<&oidc_login_command>("oidc_login"),
};

}  // namespace

std::span<const shell::CommandRow> oidc_command_rows() { return kOidcRows; }

}  // namespace velnor::desktop
