// The saved accounts of this device, to switch between, add and remove.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

struct ProfileSwitcherProps {
  ui::Key key;
  // Also shown with fewer than two saved accounts (the settings section); the login page hides it.
  bool showWhenSingle = false;
};

class ProfileSwitcherWidgetClass : public ui::StatefulWidget {
 public:
  explicit ProfileSwitcherWidgetClass(ProfileSwitcherProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  ProfileSwitcherProps props;
};
ui::Widget ProfileSwitcherWidget(ProfileSwitcherProps p = {});

}  // namespace app
