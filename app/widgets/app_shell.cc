/*
 * Lays out the frame around the current tab's page: a sidebar beside it in a wide window, a bottom
 * bar under it otherwise. The bar shows the primary tabs and puts the rest behind a More slot,
 * whose sheet closes with a single string that the state turns into a tab change or a sign-out.
 * The current tab belongs to the parent: a tap goes up through onTabSelected and comes back as
 * currentTab. After the first frame the state also settles a workspace kept from an earlier
 * session, or goes to the login page.
 */
#include "app/widgets/app_shell.h"

#include <algorithm>

#include "app/auth/unsynced_changes_dialog.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/binding.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// What the More sheet closes with besides a tab key.
constexpr const char* kAccountsChoice = "_accounts";
// These two choices travel in the same string as the tab keys, so no tab may use either of them as
// its key.
constexpr const char* kSignOutChoice = "_signOut";

// One slot of the bottom bar. It is an Expanded, so it has to stand directly in a Row, where the
// slots share the width equally. Selection shows in the colour, the icon with its size (26 against
// 24) and the weight of the label.
Widget navSlot(const WexloomTheme& theme, const std::string& id, std::string label, IconData icon,
               IconData activeIcon, bool selected, std::function<void()> onTap) {
  const Color ink = selected ? theme.primary() : theme.secondaryText();
  return Expanded(
      {.child = GestureDetector(
           {.onTap = std::move(onTap),
            .child = Container(
                {.key = ValueKey("nav-slot-" + id),
                 .padding = EdgeInsets::symmetric(4, 6),
                 .color = Colors::transparent,
                 .child = Column({.mainAxisAlignment = MainAxisAlignment::center,
                                  .children = {
                                      Icon(selected ? activeIcon : icon,
                                           {.size = selected ? 26.0 : 24.0, .color = ink}),
                                      SizedBox({.height = 2}),
                                      Text(std::move(label),
                                           {.style = TextStyle{.color = ink,
                                                               .fontSize = 10,
                                                               .fontWeight = selected ? 600 : 400},
                                            .textAlign = TextAlign::center,
                                            .maxLines = 1,
                                            .overflow = TextOverflow::ellipsis}),
                                  }})})})});
}

Widget phoneBottomNav(BuildContext& context, const std::vector<TabEntry>& entries,
                      const std::string& currentTab, const TabSelected& onTabSelected,
                      const std::function<void(std::vector<std::string>)>& openMore) {
  const auto& theme = WexloomTheme::of(context);
  const auto& strings = AppLocalizations::of(context);
  std::vector<std::string> keys;
  for (const auto& e : entries) keys.push_back(e.key);
  const auto primary = PrimaryNav::phonePrimaryKeys(keys);
  const auto more = PrimaryNav::phoneMoreKeys(keys);
  const bool inMore = PrimaryNav::isInMore(currentTab, keys);

  std::vector<Widget> slots;
  for (const auto& key : primary) {
    // The entry found is used directly, which relies on phonePrimaryKeys returning only keys it
    // was given.
    auto e =
        std::find_if(entries.begin(), entries.end(), [&](const auto& x) { return x.key == key; });
    // The callback outlives this call and the loop, so it copies both the handler and the key.
    slots.push_back(navSlot(theme, key, strings.navLabelForTabKey(key), e->icon, e->activeIcon,
                            key == currentTab && !inMore,
                            [onTabSelected, key] { onTabSelected(key); }));
  }
  // When the primary slots hold every tab there is no More slot.
  if (!more.empty()) {
    auto current = PrimaryNav::entry(currentTab);
    // While the current tab is one of those behind More, the slot takes that tab's label and icon
    // and is drawn as selected, so the bar still shows where the user is. A tab without an entry
    // leaves the plain menu icon.
    const bool showCurrent = inMore && current;
    slots.push_back(navSlot(
        theme, "more", showCurrent ? strings.navLabelForTabKey(currentTab) : strings.navMore(),
        showCurrent ? current->icon : Icons::menu, showCurrent ? current->activeIcon : Icons::menu,
        showCurrent, [openMore, more] { openMore(more); }));
  }
  // The inset is added to the height as well as the padding, so the slots keep the full
  // kPhoneBarHeight. With an inset of 34 the bar grows by 34 and the slots stay as they were.
  const double inset = MediaQuery::of(context).padding.bottom;
  return Container({.key = ValueKey("phone-bottom-nav"),
                    .padding = EdgeInsets{.bottom = inset},
                    .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                                .boxShadow = {BoxShadow{.color = Color(0x1f000000),
                                                                        .offset = {0, -2},
                                                                        .blurRadius = 8}}},
                    .height = kPhoneBarHeight + inset,
                    .child = Row({.children = std::move(slots)})});
}

// Builds the content of the More sheet. It changes nothing itself: each row that can be tapped
// closes the sheet with its string, and openMoreSheet acts on it.
Widget moreSheet(BuildContext& sheet, const std::vector<std::string>& more,
                 const std::string& currentTab) {
  const auto& theme = WexloomTheme::of(sheet);
  const auto& strings = AppLocalizations::of(sheet);
  BuildContext* ctx = &sheet;
  // Makes the tap handler for a row. The string is copied into it, since the handler runs after
  // this function has returned.
  auto close = [ctx](std::string result) {
    return [ctx, result] { Navigator::pop(*ctx, result); };
  };

  std::vector<Widget> rows{Padding(
      {.padding = EdgeInsets::fromLTRB(20, 16, 20, 8),
       .child = Text(strings.navMore(),
                     {.style = TextStyle{
                          .color = theme.primaryText(), .fontSize = 18, .fontWeight = 700}})})};
  for (const auto& key : more) {
    const auto entry = PrimaryNav::entry(key);
    // A key without an entry has no icon to show and gets no row.
    if (!entry) continue;
    const bool current = key == currentTab;
    rows.push_back(ListTile({
        .key = ValueKey("more-" + key),
        .leading = Icon(current ? entry->activeIcon : entry->icon,
                        {.color = current ? theme.primary() : theme.secondaryText()}),
        .title = Text(strings.navLabelForTabKey(key),
                      {.style = TextStyle{.color = theme.primaryText()}}),
        .trailing = current ? Icon(Icons::check, {.color = theme.primary()}) : nullptr,
        .onTap = close(key),
    }));
  }
  // The rows from here on do not depend on the tabs and close with the reserved choices.
  rows.push_back(Divider({.height = 16}));
  rows.push_back(ListTile({
      .key = ValueKey("more-accounts"),
      .leading = Icon(Icons::people, {.color = theme.secondaryText()}),
      .title = Text("Accounts on this device", {.style = TextStyle{.color = theme.primaryText()}}),
      .subtitle = Text("Switch or add another login",
                       {.style = TextStyle{.color = theme.secondaryText(), .fontSize = 12}}),
      .onTap = close(kAccountsChoice),
  }));
  rows.push_back(ListTile({
      .key = ValueKey("more-sign-out"),
      .leading = Icon(Icons::logout, {.color = theme.error()}),
      .title = Text("Sign out", {.style = TextStyle{.color = theme.error(), .fontWeight = 600}}),
      .onTap = close(kSignOutChoice),
  }));
  return Container(
      {.decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                   .borderRadius = BorderRadius{.topLeft = 20, .topRight = 20}},
       .clipBehavior = Clip::antiAlias,
       .child = SingleChildScrollView(
           {.padding = EdgeInsets{.bottom = 12},
            .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .mainAxisSize = MainAxisSize::min,
                             .children = std::move(rows)})})});
}

class AppShellState : public State<AppShell> {
 public:
  void initState() override {
    // The app may have closed while the question about another account's unsynced rows was
    // open: the signed-in session then resumes over them.
    std::weak_ptr<AppShellState> weak = selfAs<AppShellState>();
    // initState runs before the first build, so the work waits until the frame is done. The weak
    // pointer keeps the callback from holding on to a state that has been dropped, and mounted()
    // covers one that is alive but already out of the tree.
    Binding::instance().addPostFrameCallback([weak] {
      if (auto self = weak.lock(); self && self->mounted()) self->settleWorkspace();
    });
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const EdgeInsets insets = MediaQuery::of(context).padding;
    const auto& w = widget();
    if (isWideWindow(context)) {
      return Scaffold(
          {.body = Padding(
               {.padding =
                    EdgeInsets{.left = insets.left, .top = insets.top, .right = insets.right},
                .child = Row({.crossAxisAlignment = CrossAxisAlignment::stretch,
                              .children = {make<AppSidebar>(w.currentTab, w.onTabSelected),
                                           Expanded({.child = w.child})}})}),
           .backgroundColor = theme.primaryBackground()});
    }
    // The bottom inset is left out of this padding because the bar adds it to its own height;
    // applying it here too would count it twice.
    return Scaffold(
        {.body = Padding(
             {.padding = EdgeInsets{.left = insets.left, .top = insets.top, .right = insets.right},
              .child = w.child}),
         .bottomNavigationBar = phoneBottomNav(
             context, w.entries, w.currentTab, w.onTabSelected,
             [this](std::vector<std::string> more) { openMoreSheet(std::move(more)); }),
         .backgroundColor = theme.primaryBackground()});
  }

 private:
  // The list is taken by value because the coroutine is suspended while the sheet is open, long
  // after the tap handler has returned.
  Task<> openMoreSheet(std::vector<std::string> more) {
    const std::string currentTab = widget().currentTab;
    const auto choice = co_await showModalBottomSheet<std::string>(
        context(),
        {.builder =
             [more, currentTab](BuildContext& sheet) { return moreSheet(sheet, more, currentTab); },
         .isScrollControlled = true,
         .backgroundColor = WexloomTheme::of(context()).secondaryBackground()});
    // Dismissing the sheet gives no choice, and the current tab stays.
    if (!choice) co_return;
    // The reserved choices are tested first, so whatever is left can be passed on as a tab key.
    if (*choice == kSignOutChoice) {
      co_await confirmAndSignOut();
    } else if (*choice == kAccountsChoice) {
      // The saved accounts are managed on the settings page.
      widget().onTabSelected("Settings");
    } else {
      widget().onTabSelected(*choice);
    }
  }

  // A true answer means the session may go on here. Otherwise the login page opens, but only if
  // this state is still mounted after the wait.
  Task<> settleWorkspace() {
    if (co_await settleKeptWorkspace(context())) co_return;
    if (mounted()) Router::of(context()).go(kLoginPagePath);
  }

  // Nothing happens unless the user confirms. Signing out is awaited before the route changes, so
  // the login page does not open while the old session is still being ended.
  Task<> confirmAndSignOut() {
    if (!co_await confirmSignOut(context())) co_return;
    co_await AuthService::instance().signOut();
    Router::of(context()).go(kLoginPagePath);
  }
};

}  // namespace

std::shared_ptr<StateBase> AppShell::createState() const {
  return std::make_shared<AppShellState>();
}

}  // namespace app
