/*
 * Draws the left panel in two parts: a fixed head with the logo and profile menu, and a scrolling
 * list of entries. The profile part listens to the auth service: a change there works out name,
 * subtitle and picture afresh and hands them to a new menu button. A tap on that button opens a
 * popup, whose chosen string is matched back to an action that moves the router or signs out. Tab
 * entries take another path: they only report their key through the callback given to the sidebar,
 * while Notifications goes to the router itself.
 */
#include "app/widgets/app_sidebar.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/custom_code/actions/auth_sign_out.h"
#include "app/l10n/app_localizations.h"
#include "app/navigation/nav_tabs.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/primary_nav.h"
#include "engine/core/builders.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

constexpr Color kWhite{0xffffffff};

// Metadata that is not an object, a missing key and a value that is not a string all come back as
// an empty string, so callers need only one test. For example, {"name": 7} read with "name" gives
// "".
std::string metadataText(const base::Json& metadata, const char* key) {
  if (!metadata.is_object()) return {};
  auto it = metadata.find(key);
  return it != metadata.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The id goes into the widget key, so "Settings" becomes "sidebar-Settings", and renaming an id
// changes that key too. The coloured strip on the left keeps its width when the entry is not
// selected and merely turns transparent, so icon and label do not shift on selection. The clip
// keeps the square strip inside the rounded corners.
Widget sidebarNavItem(const WexloomTheme& theme, const std::string& id, std::string label,
                      IconData icon, bool selected, std::function<void()> onTap) {
  const Color ink = selected ? theme.primary() : kWhite;
  // Strip, gaps and icon use 4 + 12 + 22 + 12 = 50 of the row's width. Expanded gives the label
  // just what is left, which is what lets a long translation end in an ellipsis instead of running
  // over the edge.
  return Padding(
      {.padding = EdgeInsets{.bottom = 8},
       .child = GestureDetector(
           {.onTap = std::move(onTap),
            .child = Container(
                {.key = ValueKey("sidebar-" + id),
                 .decoration =
                     BoxDecoration{
                         .color = selected ? theme.primaryBackground() : kWhite.withOpacity(0.08),
                         .border = Border::all(
                             {selected ? theme.primary() : kWhite.withOpacity(0.14), 1}),
                         .borderRadius = BorderRadius::circular(12)},
                 .height = 46,
                 .clipBehavior = Clip::antiAlias,
                 .child =
                     Row({.children = {
                              Container({.color = selected ? theme.primary() : Colors::transparent,
                                         .width = 4,
                                         .height = 46}),
                              SizedBox({.width = 12}),
                              Icon(icon, {.size = 22, .color = ink}),
                              SizedBox({.width = 12}),
                              Expanded({.child = Text(
                                            std::move(label),
                                            {.style = TextStyle{.color = ink, .fontWeight = 600},
                                             .maxLines = 1,
                                             .overflow = TextOverflow::ellipsis})}),
                          }})})})});
}

// The initial on the square, or the picture when there is one and it loads.
Widget profileAvatar(const WexloomTheme& theme, const std::string& name,
                     const std::optional<std::string>& avatarUrl) {
  // Splitting into code points keeps a first letter of several bytes whole: "émile" gives "É", not
  // half a character. The emptiness test has to come before front(), which is undefined on an
  // empty sequence.
  const auto letters = codePoints(name);
  const std::string initial = letters.empty() ? "?" : toUpperText(letters.front());
  // The builder can run after this function has returned, so the local initial is copied into it.
  // The theme is only referenced and has to stay alive as long as the builder does.
  auto initialFace = [&theme, initial](BuildContext&) {
    return Container({.key = ValueKey("avatar-initial"),
                      .alignment = Alignments::center,
                      .color = theme.primaryBackground(),
                      .child = Text(initial, {.style = TextStyle{.color = theme.primary(),
                                                                 .fontSize = 18,
                                                                 .fontWeight = 700}})});
  };
  // The same face serves two cases: through Builder when there is no address or an empty one, and
  // through errorBuilder when the picture fails to load. Either way the user sees the same
  // initial.
  Widget inner = avatarUrl && !avatarUrl->empty()
                     ? ImageNetwork(*avatarUrl, {.key = ValueKey("avatar-picture"),
                                                 .width = 40,
                                                 .height = 40,
                                                 .fit = BoxFit::cover,
                                                 .errorBuilder = initialFace})
                     : Builder({.builder = initialFace});
  // The border takes 2 on each side, so 44 - 2 * 2 = 40 is left for the picture. Changing the
  // border width or the outer size means changing the 40s here and in the image as well. The inner
  // clip rounds the picture so its corners do not cover the border.
  return Container(
      {.decoration = BoxDecoration{.color = theme.primary().withOpacity(0.15),
                                   .border = Border::all({theme.primary(), 2}),
                                   .borderRadius = BorderRadius::circular(12)},
       .width = 44,
       .height = 44,
       .child = ClipRRect({.borderRadius = BorderRadius::circular(8),
                           .child = SizedBox({.width = 40, .height = 40, .child = inner})})});
}

// A new action needs a row in kAccountActions to appear in the menu and a case in handleAction to
// do something.
enum class AccountAction { editProfile, notifications, security, accounts, signOut };

// Ties an action to the string that travels through the popup menu, since the menu's items carry
// strings and not enum values.
struct AccountActionRow {
  AccountAction action;
  // Has to be unique and not empty. openMenu runs the handler for each row whose value equals the
  // choice, so a shared value would run two actions, and "" is taken by the divider.
  const char* value;
  const char* label;
  IconData icon;
};
// The menu shows the rows in this order. Sign Out is last, and openMenu puts a divider directly
// before it, so a row added after it would land below the divider too.
const AccountActionRow kAccountActions[] = {
    {AccountAction::editProfile, "editProfile", "Edit My Profile", Icons::person},
    {AccountAction::notifications, "notifications", "Notifications", Icons::notifications_none},
    {AccountAction::security, "security", "Security", Icons::shield},
    {AccountAction::accounts, "accounts", "Accounts on this device", Icons::people},
    {AccountAction::signOut, "signOut", "Sign Out", Icons::logout},
};

// Holds the finished texts only; the choice of name and subtitle is made in profileMenu. The state
// reads them through widget() on each build and keeps no copy, so a changed profile cannot leave
// an old name behind.
class ProfileMenuButton : public StatefulWidget {
 public:
  ProfileMenuButton(std::string displayName, std::string subtitle,
                    std::optional<std::string> avatarUrl)
      : displayName(std::move(displayName)),
        subtitle(std::move(subtitle)),
        avatarUrl(std::move(avatarUrl)) {}
  std::shared_ptr<StateBase> createState() const override;

  std::string displayName;
  std::string subtitle;
  std::optional<std::string> avatarUrl;
};

class ProfileMenuButtonState : public State<ProfileMenuButton> {
 public:
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> lines{
        Text(widget().displayName, {.style = TextStyle{.color = kWhite, .fontWeight = 600},
                                    .maxLines = 1,
                                    .overflow = TextOverflow::ellipsis})};
    // An empty subtitle adds no line at all, so the column shrinks to the name and leaves no blank
    // row under it.
    if (!widget().subtitle.empty()) {
      lines.push_back(Text(widget().subtitle,
                           {.style = TextStyle{.color = kWhite.withOpacity(0.8), .fontSize = 12},
                            .maxLines = 1,
                            .overflow = TextOverflow::ellipsis}));
    }
    // The tap callback is given no position, so the outer listener notes where the pointer went
    // down. That happens before the tap is recognised, so openMenu finds the place of the current
    // press in pressedAt_.
    return Listener(
        {.onPointerDown = [this](const PointerEvent& e) { pressedAt_ = e.position; },
         .child = GestureDetector(
             {.onTap = [this] { openMenu(); },
              .child = Container(
                  {.key = ValueKey("profile-menu"),
                   .padding = EdgeInsets::all(8),
                   .decoration = BoxDecoration{.color = kWhite.withOpacity(0.1),
                                               .borderRadius = BorderRadius::circular(14)},
                   .child = Row({.children = {
                                     profileAvatar(theme, widget().displayName, widget().avatarUrl),
                                     SizedBox({.width = 10}),
                                     Expanded({.child = Column(
                                                   {.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = std::move(lines)})}),
                                     Icon(Icons::expand_more,
                                          {.size = 18, .color = kWhite.withOpacity(0.8)}),
                                 }})})})});
  }

 private:
  // Builds the items from kAccountActions, suspends while the popup is open, then turns the
  // returned string back into an action.
  Task<> openMenu() {
    const auto& theme = WexloomTheme::of(context());
    std::vector<PopupMenuItem> items;
    for (const auto& row : kAccountActions) {
      // The divider is itself a menu item. It is disabled so that it cannot be picked, and its
      // empty value matches no row in the lookup below.
      if (row.action == AccountAction::signOut)
        items.push_back({.value = "", .child = Divider({.height = 8}), .enabled = false});
      const Color ink = row.action == AccountAction::signOut ? theme.error() : theme.primaryText();
      items.push_back(
          {.value = row.value,
           .child =
               Row({.mainAxisSize = MainAxisSize::min,
                    .children = {
                        Icon(row.icon, {.size = 20, .color = ink}), SizedBox({.width = 12}),
                        Text(row.label, {.style = TextStyle{.color = ink, .fontSize = 14}})}})});
    }
    const auto chosen =
        co_await showMenu(context(), {.items = std::move(items),
                                      .position = pressedAt_,
                                      .backgroundColor = theme.primaryBackground()});
    // No value means the popup closed without a choice, and dereferencing chosen below would then
    // be invalid.
    if (!chosen) co_return;
    // Choosing "security", for instance, matches the third row and calls handleAction with
    // AccountAction::security. The loop runs on after a match, but it reads only the local choice
    // and the constant table, so it does not touch this state again.
    for (const auto& row : kAccountActions)
      if (*chosen == row.value) handleAction(row.action);
  }

  // Going elsewhere replaces the page this menu is on, so nothing may follow it here.
  void handleAction(AccountAction action) {
    auto& router = Router::of(context());
    // The results of pushNamed and push are dropped on purpose through unawaited, so the handler
    // returns without waiting for the opened page to finish.
    switch (action) {
      case AccountAction::editProfile:
        base::unawaited(router.pushNamed("ProfileEdit"));
        break;
      case AccountAction::notifications:
        router.go(kNotificationSettingsPath);
        break;
      case AccountAction::security:
        base::unawaited(router.push("/security-settings"));
        break;
      case AccountAction::accounts:
        // The accounts row leads to the Settings tab. Asking pathForTab for the path keeps this
        // menu in step with the tab's own route.
        router.go(pathForTab("Settings"));
        break;
      case AccountAction::signOut:
        signOut();
        break;
    }
  }

  // The order matters: a refusal in the dialog ends here with the session untouched, and the login
  // page is opened only once authSignOut has finished, so it does not come up while signing out is
  // still under way.
  Task<> signOut() {
    if (!co_await confirmSignOut(context())) co_return;
    co_await authSignOut();
    Router::of(context()).go(kLoginPagePath);
  }

  // Where the pointer last went down, used as the popup's position. It is empty until the first
  // press. Nothing drawn depends on it, so it is set without setState.
  std::optional<Offset> pressedAt_;
};

// Defined down here because make_shared needs the complete ProfileMenuButtonState, which in turn
// needs ProfileMenuButton.
std::shared_ptr<StateBase> ProfileMenuButton::createState() const {
  return std::make_shared<ProfileMenuButtonState>();
}

}  // namespace

// The limit itself counts as wide: 767 gives true, 766 gives false.
bool isWideWindow(BuildContext& context) {
  return MediaQuery::sizeOf(context).width >= kWideWindowWidth;
}

// Tries full_name, then name, then the e-mail address, then the product name. Names are trimmed
// before the test, so one made of blanks counts as missing: {"full_name": "  ", "name": "Jo "}
// gives "Jo".
std::string AppSidebar::displayName(const base::Json& metadata, std::string_view email) {
  for (const char* key : {"full_name", "name"}) {
    std::string name = trimText(metadataText(metadata, key));
    if (!name.empty()) return name;
  }
  if (!email.empty()) return std::string(email);
  return kProductName;
}

// Lowers the name, removes its spaces and checks whether the address begins with the result. "Jo
// Lee" becomes "jolee", so an address starting with "jolee" is hidden as a repetition, while one
// starting with "j.lee" is shown. An empty address gives an empty line on either branch.
std::string AppSidebar::subtitleFor(std::string_view displayName, std::string_view email) {
  std::string squeezed = toLowerText(displayName);
  std::erase(squeezed, ' ');
  return email.starts_with(squeezed) ? std::string() : std::string(email);
}

namespace {

// The signed-in user's name and picture, redrawn when the user changes (a saved profile).
Widget profileMenu() {
  auto& auth = AuthService::instance();
  // The builder wants a shared pointer, but the service is a singleton that no widget owns. The
  // empty deleter makes releasing the last copy do nothing; a default one would try to delete the
  // service.
  return ListenableBuilder(
      {.listenable = std::shared_ptr<base::Listenable>(&auth, [](auto*) {}),
       .builder = [&auth](BuildContext&, const Widget&) -> Widget {
         // The user is read inside the builder so that each redraw sees the current one. With
         // nobody signed in, the empty object and empty address lead to the product name, no
         // subtitle and the initial in place of a picture.
         const auto& user = auth.currentUser();
         const base::Json metadata = user ? user->userMetadata : base::Json::object();
         const std::string email = user ? user->email : std::string();
         const std::string name = AppSidebar::displayName(metadata, email);
         std::optional<std::string> avatarUrl;
         if (auto url = metadataText(metadata, "avatar_url"); !url.empty()) avatarUrl = url;
         return make<ProfileMenuButton>(name, AppSidebar::subtitleFor(name, email), avatarUrl);
       }});
}

}  // namespace

Widget AppSidebar::build(BuildContext& context) const {
  const auto& theme = WexloomTheme::of(context);
  const auto& strings = AppLocalizations::of(context);
  // The Notifications tap needs the context after build has returned, so it captures this pointer.
  // The context therefore has to outlive the widgets built here.
  BuildContext* ctx = &context;

  const auto visible = visibleNavTabs();
  std::vector<Widget> entries;
  for (const auto& key : visible) {
    // Settings gets its own place below the divider; without this skip it would appear twice.
    if (key == "Settings") continue;
    const auto entry = PrimaryNav::entry(key);
    // A key without a PrimaryNav entry still gets a row, with a plain circle as its icon. The tap
    // handler copies the callback and the key because it runs long after the loop and this build
    // are over. The callback is called unchecked, so the sidebar must be given one that is not
    // empty.
    entries.push_back(sidebarNavItem(theme, key, strings.navLabelForTabKey(key),
                                     entry ? entry->icon : Icons::radio_button_unchecked,
                                     key == currentTab, [cb = onTabSelected, key] { cb(key); }));
  }
  entries.push_back(Divider({.height = 16, .thickness = 1, .color = kWhite.withOpacity(0.2)}));
  // Settings depends on the visible tabs like the others. The divider above it is added
  // regardless, since Notifications always follows.
  if (std::find(visible.begin(), visible.end(), "Settings") != visible.end()) {
    entries.push_back(sidebarNavItem(theme, "Settings", strings.navSettings(), Icons::settings,
                                     currentTab == "Settings",
                                     [cb = onTabSelected] { cb("Settings"); }));
  }
  // Notifications is not looked up among the visible tabs, so it bypasses onTabSelected and uses
  // the router. When it is already marked, a tap does nothing, which avoids going to the same page
  // again.
  const bool onNotifications = currentTab == kNotificationsTab;
  entries.push_back(sidebarNavItem(theme, kNotificationsTab, kNotificationsTab,
                                   Icons::notifications_none, onNotifications,
                                   [ctx, onNotifications] {
                                     if (!onNotifications)
                                       Router::of(*ctx).go(kNotificationSettingsPath);
                                   }));
  entries.push_back(SizedBox({.height = 16}));

  // Only the entries scroll; logo and profile menu stay in place above them. Expanded gives the
  // scroll view a bounded height, which it needs inside a column. Of the width of 270, the head
  // keeps 270 - 2 * 16 = 238 and the entries 270 - 2 * 12 = 246.
  return Container({.key = ValueKey("app-sidebar"),
                    .decoration = BoxDecoration{.color = theme.primary(),
                                                .boxShadow = {BoxShadow{.color = Color(0x26000000),
                                                                        .offset = {1, 0},
                                                                        .blurRadius = 4}}},
                    .width = kSidebarWidth,
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .children =
                                         {
                                             Padding({.padding =
                                                          EdgeInsets::fromLTRB(16, 20, 16, 0),
                                                      .child = Column({.crossAxisAlignment =
                                                                           CrossAxisAlignment::
                                                                               stretch,
                                                                       .mainAxisSize =
                                                                           MainAxisSize::min,
                                                                       .children =
                                                                           {
                                                                               Align(
                                                                                   {.alignment =
                                                                                        Alignments::centerLeft,
                                                                                    .child = BaltruneLogo(32, {.ink =
                                                                                                                   kWhite,
                                                                                                               .nameStyle = TextStyle{.color =
                                                                                                                                          kWhite,
                                                                                                                                      .fontSize = 20,
                                                                                                                                      .fontWeight = 800,
                                                                                                                                      .fontFamily = WexloomTheme::kHeadingFamily,
                                                                                                                                      .letterSpacing =
                                                                                                                                          0.5}})}),
                                                                               SizedBox(
                                                                                   {.height = 16}),
                                                                               profileMenu(),
                                                                               SizedBox(
                                                                                   {.height = 8}),
                                                                           }})}),
                                             Expanded(
                                                 {.child = SingleChildScrollView(
                                                      {.padding =
                                                           EdgeInsets::fromLTRB(12, 8, 12, 0),
                                                       .child = Column(
                                                           {.crossAxisAlignment =
                                                                CrossAxisAlignment::stretch,
                                                            .mainAxisSize = MainAxisSize::min,
                                                            .children = std::move(entries)})})}),
                                         }})});
}


}  // namespace app
