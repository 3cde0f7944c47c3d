// "My Account": the signed-in user's display name, phone and profile picture, with the links to
// notification and security settings.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/identity/profile_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screen does beyond drawing; an empty member uses the real one.
struct ProfileEditActions {
  // One image from the file chooser, fitted for upload; none when nothing was chosen.
  std::function<base::Future<std::optional<PickedImage>>()> pickImage;
  // ProfileService.saveProfile.
  std::function<base::Future<void>(std::string name, std::string phone)> save;
  // ProfileService.setAvatar.
  std::function<base::Future<std::optional<std::string>>(PickedImage)> setAvatar;
};

// The file chooser for one image, read and fitted by fitAvatarImage.
base::Future<std::optional<PickedImage>> pickAvatarFromFiles();

class ProfileEditWidget : public ui::StatefulWidget {
 public:
  explicit ProfileEditWidget(ProfileEditActions actions = {}, ui::Key key = {});
  ProfileEditActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
