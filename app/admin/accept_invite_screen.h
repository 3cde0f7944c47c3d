// The page an invitation link opens: sign in with the invited address, then accept; a signed-in
// user accepts at once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screen asks; an empty member uses AuthService and OrganizationInviteService.
struct AcceptInviteActions {
  std::function<bool()> signedIn;
  // None on success, else the sentence to show.
  std::function<base::Future<std::optional<std::string>>(std::string token)> accept;
};

class AcceptInviteScreen : public ui::StatefulWidget {
 public:
  explicit AcceptInviteScreen(std::optional<std::string> token, AcceptInviteActions actions = {},
                              ui::Key key = {});
  std::optional<std::string> token;
  AcceptInviteActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
