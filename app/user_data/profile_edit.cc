/*
 * Draws the account form and runs its two asynchronous jobs, saving the name and phone and
 * replacing the picture. The state fills its text controllers from the signed-in user before the
 * first build, and each build derives the e-mail line and the initial again from that user and the
 * typed name. Saving and picking go through replaceable actions that default to ProfileService and
 * the file chooser. Both jobs set a busy flag that disables their control, await the action, turn
 * an exception into text, and touch the screen again only while it is still mounted. Save failures
 * appear in a box within the form, picture failures in a snack bar.
 */
#include "app/user_data/profile_edit.h"

#include <exception>
#include <sstream>
#include <vector>

#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/json.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/images/image_pick.h"

namespace app {
namespace {

using namespace ui;

const IconData kPhotoCamera{0xe412};

// Takes the base style by value, so the theme's own style stays unchanged. Without a weight the
// base keeps the one it has.
TextStyle styled(TextStyle base, Color color, std::optional<int> weight = std::nullopt) {
  base.color = color;
  if (weight) base.fontWeight = weight;
  return base;
}

// The first character of the name, else of the e-mail, else "?", upper-cased.
std::string initialOf(const std::string& name, const std::string& email) {
  for (const std::string* text : {&name, &email}) {
    auto points = codePoints(trimText(*text));
    if (!points.empty()) return toUpperText(points.front());
  }
  return "?";
}

// Holds what the user typed, the picture being shown and the progress of both jobs. The saved
// values themselves live with AuthService and are read again through _prefill.
class ProfileEditState : public State<ProfileEditWidget> {
 public:
  // Copies the widget's actions and fills just the empty members, so a test can replace one and
  // keep the others. This must come before any tap can reach _save or _pickAvatar, which call the
  // actions without checking them.
  void initState() override {
    actions_ = widget().actions;
    auto& profile = ProfileService::instance();
    if (!actions_.pickImage) actions_.pickImage = pickAvatarFromFiles;
    if (!actions_.save)
      actions_.save = [&profile](std::string name, std::string phone) {
        return profile.saveProfile(std::move(name), std::move(phone));
      };
    if (!actions_.setAvatar)
      actions_.setAvatar = [&profile](PickedImage image) {
        return profile.setAvatar(std::move(image));
      };
    _prefill();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& user = AuthService::instance().currentUser();
    // email_ and initial_ are set before the child list is made, because avatar() and emailBox()
    // read them from the state while the list is being built.
    email_ = user ? user->email : "";
    initial_ = initialOf(name_->text(), email_);
    std::vector<Widget> children = {
        Center(avatar(theme)),
        SizedBox({.height = 24}),
        label(theme, "Display Name"),
        TextField({.key = ValueKey("display-name"),
                   .controller = name_,
                   .decoration = _inputDecoration(theme, "Your full name", Icons::person_outline),
                   .onChanged = [this](const std::string&) { setState(); }}),
        SizedBox({.height = 16}),
        label(theme, "Email Address"),
        emailBox(theme),
        Padding({.padding = EdgeInsets::fromLTRB(4, 6, 0, 0),
                 .child = Text("Email cannot be changed here.",
                               {.style = styled(theme.bodySmall(), theme.secondaryText())})}),
        SizedBox({.height = 16}),
        label(theme, "Phone Number"),
        TextField({.key = ValueKey("phone"),
                   .controller = phone_,
                   .decoration = _inputDecoration(theme, "e.g. +1 555 000 1234", Icons::phone)}),
        SizedBox({.height = 20}),
    };
    // Takes a place between the phone field and the button only while there is an error, so the
    // form has no gap without one.
    if (error_) children.push_back(errorBox(theme, *error_));
    children.push_back(SizedBox({
        .width = 1e9,
        .child = FilledButton({.key = ValueKey("save-profile"),
                               .onPressed = saving_ ? std::function<void()>()
                                                    : [this] { (void)_save(); },
                               .style = {.padding = EdgeInsets::symmetric(16, 14),
                                         .borderRadius = BorderRadius::circular(12)},
                               .child = Text(saving_ ? "Saving…" : "Save Changes")}),
    }));
    BuildContext* ctx = &context;
    // Makes one tap handler per path. The router is looked up at the tap, not during the build,
    // and a tap does nothing when there is no router above, as in a test that pumps the screen
    // alone. The handler keeps a pointer to the context, so it must not run after the context is
    // gone.
    auto open = [ctx](const char* path) {
      return [ctx, path] {
        if (Router* router = Router::maybeOf(*ctx)) base::unawaited(router->push(path));
      };
    };
    children.push_back(SizedBox({.height = 24}));
    children.push_back(Divider());
    children.push_back(label(theme, "Account Settings"));
    children.push_back(_QuickLink(theme, "notification-link", Icons::notifications_none,
                                  "Notification Preferences", open("/notification-settings")));
    children.push_back(_QuickLink(theme, "security-link", Icons::shield,
                                  "Security (MFA & Biometrics)", open("/security-settings")));
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "My Account"}),
        .body = SingleChildScrollView(
            {.key = ValueKey("profile-scroll"),
             .padding = EdgeInsets::fromLTRB(20, 24, 20, 32),
             .child = Align({.alignment = Alignments::topCenter,
                             .child = ConstrainedBox(
                                 {.constraints = BoxConstraints{.maxWidth = 560},
                                  .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .mainAxisSize = MainAxisSize::min,
                                                   .children = std::move(children)})})})}),
    });
  }

 private:
  InputDecoration _inputDecoration(const WexloomTheme& theme, std::string hint,
                                   const IconData& icon) {
    return {.hintText = std::move(hint),
            .prefixIcon = Icon(icon, {.color = theme.secondaryText()}),
            .filled = true,
            .fillColor = theme.secondaryBackground(),
            .borderRadius = BorderRadius::circular(12)};
  }

  Widget label(const WexloomTheme& theme, const char* text) {
    return Padding({.padding = EdgeInsets::fromLTRB(4, 0, 0, 6),
                    .child = Text(text, {.style = styled(theme.labelMedium(),
                                                         theme.secondaryText(), 600)})});
  }

  // Shared by two cases in avatar(): no picture address at all, and an address whose picture fails
  // to load.
  Widget _Initial(const WexloomTheme& theme) {
    return Container({.key = ValueKey("avatar-initial"),
                      .alignment = Alignments::center,
                      .decoration = BoxDecoration{.color = theme.primary().withOpacity(0.12),
                                                  .borderRadius = BorderRadius::circular(24)},
                      .child = Text(initial_, {.style = styled(theme.headlineMedium(),
                                                               theme.primary(), 700)})});
  }

  // Picks the first that applies: the spinner during an upload, the picture just chosen, the
  // stored address, the initial. A chosen picture therefore hides the stored one until picked_ is
  // reset.
  Widget avatar(const WexloomTheme& theme) {
    Widget picture;
    if (uploading_) {
      picture = Container({.alignment = Alignments::center,
                           .decoration = BoxDecoration{.color = theme.primary().withOpacity(0.12),
                                                       .borderRadius = BorderRadius::circular(24)},
                           .child = CircularProgressIndicator({.key = ValueKey("avatar-uploading")})});
    } else if (picked_) {
      picture = ImageMemory(picked_, {.key = ValueKey("avatar-picked"), .fit = BoxFit::cover});
    } else if (avatarUrl_ && !avatarUrl_->empty()) {
      const WexloomTheme* t = &theme;
      picture = ImageNetwork(*avatarUrl_, {.key = ValueKey("avatar-image"),
                                           .fit = BoxFit::cover,
                                           .errorBuilder = [this, t](BuildContext&) {
                                             return _Initial(*t);
                                           }});
    } else {
      picture = _Initial(theme);
    }
    std::vector<Widget> layers = {
        SizedBox({.width = 96,
                  .height = 96,
                  .child = ClipRRect({.borderRadius = BorderRadius::circular(24),
                                      .child = std::move(picture)})}),
    };
    // The badge and the tap handler go away together during an upload, so a second one can't be
    // started and nothing suggests that it could.
    if (!uploading_) {
      layers.push_back(Positioned({
          .right = -4,
          .bottom = -4,
          .child = Container({.key = ValueKey("camera-badge"),
                              .padding = EdgeInsets::all(6),
                              .decoration = BoxDecoration{.color = theme.primary(),
                                                          .shape = BoxShape::circle},
                              .child = Icon(kPhotoCamera, {.size = 16, .color = Colors::white})}),
      }));
    }
    return GestureDetector({.key = ValueKey("avatar-picker"),
                            .onTap = uploading_ ? std::function<void()>()
                                                : [this] { (void)_pickAvatar(); },
                            .child = Stack({.clipBehavior = Clip::none, .children = std::move(layers)})});
  }

  Widget emailBox(const WexloomTheme& theme) {
    return Container({
        .key = ValueKey("email-box"),
        .padding = EdgeInsets::symmetric(14, 14),
        .decoration = BoxDecoration{.color = theme.alternate().withOpacity(0.35),
                                    .borderRadius = BorderRadius::circular(12)},
        .child = Row({.spacing = 12,
                      .children = {Icon(Icons::mail, {.color = theme.secondaryText()}),
                                   Expanded({.child = Text(email_.empty() ? "—" : email_,
                                                           {.style = styled(theme.bodyLarge(),
                                                                            theme.secondaryText())})}),
                                   Icon(Icons::lock, {.size = 18, .color = theme.secondaryText()})}}),
    });
  }

  Widget errorBox(const WexloomTheme& theme, const std::string& text) {
    return Container({
        .key = ValueKey("profile-error"),
        .padding = EdgeInsets::all(12),
        .decoration = BoxDecoration{.color = theme.error().withOpacity(0.1),
                                    .borderRadius = BorderRadius::circular(12)},
        .margin = EdgeInsets::fromLTRB(0, 0, 0, 16),
        .child = Row({.spacing = 10,
                      .children = {Icon(Icons::error_outline, {.color = theme.error()}),
                                   Expanded({.child = Text(text, {.style = styled(
                                                                      theme.bodyMedium(),
                                                                      theme.error())})})}}),
    });
  }

  Widget _QuickLink(const WexloomTheme& theme, const char* key, const IconData& icon,
                    const char* title, std::function<void()> onTap) {
    return ListTile({.key = ValueKey(key),
                     .leading = Icon(icon, {.color = theme.primary()}),
                     .title = Text(title),
                     .trailing = Icon(Icons::chevron_right, {.color = theme.secondaryText()}),
                     .onTap = std::move(onTap)});
  }

  // Looks up the messenger through the state's own context, so callers resuming from an await
  // check mounted() first.
  void snack(const std::string& text, std::optional<Color> background = std::nullopt) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .backgroundColor = background})));
  }

  // With nobody signed in it returns early and leaves the fields as they are. It doesn't ask for a
  // rebuild: initState calls it before the first build, and _save calls setState right after it.
  void _prefill() {
    const auto& user = AuthService::instance().currentUser();
    if (!user) return;
    const ProfileFields fields = ProfileService::fieldsOf(*user);
    name_->setText(fields.displayName);
    phone_->setText(fields.phone);
    avatarUrl_ = fields.avatarUrl;
  }

  // Checks the name, shows the busy state, awaits the action, then shows the outcome. The name
  // goes out trimmed, so "  Bo Berg " is sent as "Bo Berg"; the phone goes out as typed.
  Task<> _save() {
    const std::string name = trimText(name_->text());
    // A blank name is refused before saving_ is set, so the button stays usable and the action
    // isn't called.
    if (name.empty()) {
      setState([&] { error_ = ProfileService::kEmptyDisplayName; });
      co_return;
    }
    setState([&] {
      saving_ = true;
      error_.reset();
    });
    // Keeping the failure as text lets success and failure share the mounted() check and the final
    // setState below.
    std::optional<std::string> failure;
    try {
      co_await actions_.save(name, phone_->text());
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    // The screen may have been closed during the await; setState and the snack bar need a mounted
    // state.
    if (!mounted()) co_return;
    if (!failure) {
      // Runs on success alone. After a failure the typed text has to stay, so the user can try
      // again without entering it anew.
      _prefill();
      snack("Profile updated.");
    }
    setState([&] {
      // On success failure is empty, so this one assignment both shows a new error and clears an
      // old one.
      error_ = failure;
      saving_ = false;
    });
  }

  // Two stages, choosing and uploading, share one failure text. An error while choosing skips the
  // upload and goes straight to the notice at the end.
  Task<> _pickAvatar() {
    std::optional<PickedImage> image;
    std::optional<std::string> failure;
    try {
      image = co_await actions_.pickImage();
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    if (!mounted()) co_return;
    // Closing the chooser without a choice isn't an error: it returns with no notice and keeps the
    // current picture.
    if (!image && !failure) co_return;
    std::optional<std::string> url;
    if (image) {
      setState([&] {
        uploading_ = true;
        // The bytes are copied for the preview here because the upload below moves the image away.
        // Swapping the two steps would leave the preview without data.
        picked_ = std::make_shared<const std::vector<std::uint8_t>>(image->bytes.begin(),
                                                                     image->bytes.end());
      });
      try {
        url = co_await actions_.setAvatar(std::move(*image));
      } catch (...) {
        failure = base::describeError(std::current_exception());
      }
      if (!mounted()) co_return;
    }
    if (!failure && url) {
      setState([&] { avatarUrl_ = url; });
      snack("Profile picture updated.");
    } else if (failure) {
      // Reached from either stage. Dropping the preview brings back the stored picture or the
      // initial, so a picture that wasn't saved doesn't look as if it had been.
      snack("Upload failed: " + *failure, WexloomTheme::of(context()).error());
      setState([&] { picked_.reset(); });
    }
    // Cleared last for both outcomes, which brings back the badge and the tap handler. After a
    // successful upload picked_ is kept, so the preview stays without fetching the new address.
    setState([&] { uploading_ = false; });
  }

  ProfileEditActions actions_;
  std::shared_ptr<TextEditingController> name_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> phone_ = TextEditingController::create();
  // An empty error_ means no box is drawn; an empty or blank-length avatarUrl_ falls back to the
  // initial.
  std::optional<std::string> avatarUrl_, error_;
  // Shared and constant, so the image widget can hold the same bytes across rebuilds.
  std::shared_ptr<const std::vector<std::uint8_t>> picked_;
  bool uploading_ = false, saving_ = false;
  std::string email_, initial_;
};

}  // namespace

base::Future<std::optional<PickedImage>> pickAvatarFromFiles() {
  auto picked = co_await images::pickImage({.title = "Choose a profile picture", .maxSide = 512});
  // No choice is passed on as an empty result, which _pickAvatar tells apart from an exception.
  if (!picked) co_return std::nullopt;
  co_return PickedImage{std::move(picked->bytes), std::move(picked->fileName)};
}

ProfileEditWidget::ProfileEditWidget(ProfileEditActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> ProfileEditWidget::createState() const {
  return std::make_shared<ProfileEditState>();
}

}  // namespace app
