/*
 * Lists the accounts saved on this device and runs switching, removing and adding them as tasks
 * started from the rows. The list is read from MultiSessionManager on every build, and a listener
 * on that manager triggers the rebuilds. Switching and adding share busy_, which disables the rows
 * and shows a progress bar while either works. A switch settles unsynced edits first, then changes
 * the session, passes the second factor, prepares the workspace and only then navigates.
 */
#include "app/auth/profile_switcher.h"

#include <cctype>
#include <string>

#include "app/auth/auth_message.h"
#include "app/auth/login_page.h"
#include "app/auth/mfa_dialogs.h"
#include "app/auth/multi_session_manager.h"
#include "app/auth/unsynced_changes_dialog.h"
#include "app/backend/sqlite/local_workspace_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// The label's first character in upper case; a multi-byte one is kept whole.
std::string initialOf(const std::string& label) {
  if (label.empty()) return "?";
  // The cast matters: toupper is undefined for negative values, which a plain char can hold for
  // bytes from 0x80 up.
  const auto lead = static_cast<unsigned char>(label[0]);
  if (lead < 0x80) return std::string(1, char(std::toupper(lead)));
  // The first byte of a UTF-8 character tells its length: "é" starts with 0xC3, so n is 2 and both
  // bytes are kept. substr stops at the end of the label if fewer bytes follow.
  std::size_t n = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
  return label.substr(0, n);
}

bool hasText(const std::optional<std::string>& s) {
  return s && !s->empty();
}

class ProfileSwitcherState : public State<ProfileSwitcherWidgetClass> {
 public:
  void initState() override {
    // The callback captures this, so the id is kept for dispose to unregister it; otherwise the
    // manager could call into a state that is gone.
    listener_ = MultiSessionManager::instance().addListener([this] { setState(); });
  }
  void dispose() override {
    MultiSessionManager::instance().removeListener(listener_);
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    auto& manager = MultiSessionManager::instance();
    const auto profiles = manager.profiles();
    // With fewer than two accounts there is nothing to switch to, so the widget takes no space
    // unless showWhenSingle asks for it.
    if (profiles.size() < 2 && !widget().props.showWhenSingle) return SizedBoxShrink();
    std::vector<Widget> rows;
    if (busy_) rows.push_back(LinearProgressIndicator());
    if (profiles.size() >= 2) {
      for (const auto& profile : profiles) rows.push_back(accountRow(context, profile));
    } else {
      rows.push_back(ListTile({.key = ValueKey("only-one-account"),
                               .leading = Icon(Icons::people),
                               .title = Text("Only one account on this device"),
                               .subtitle = Text("Add another login for a second business or employer."),
                               .trailing = Icon(Icons::add),
                               .enabled = !busy_,
                               .onTap = [this] { (void)addAnotherAccount(); }}));
    }
    rows.push_back(ListTile({.key = ValueKey("add-account"),
                             .leading = Icon(Icons::person_add),
                             .title = Text("Add another account"),
                             .subtitle = Text("Keep day job and side work on one device"),
                             .enabled = !busy_,
                             .onTap = [this] { (void)addAnotherAccount(); }}));
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)});
  }

 private:
  // Needs both the manager's active profile and the signed-in user to match. After a sign-out no
  // row is current, even if the manager still names an active profile, so that row can be tapped
  // to sign back in.
  bool isCurrent(const UserProfile& profile) const {
    const auto active = MultiSessionManager::instance().activeProfile();
    const auto user = AuthService::instance().currentUser();
    return active && active->id == profile.id && user && profile.userId == user->id;
  }

  Widget accountRow(BuildContext& context, const UserProfile& profile) {
    const auto& theme = WexloomTheme::of(context);
    const bool current = isCurrent(profile);
    // Gives each row one of three states: current, switchable with a saved refresh token, or in
    // need of a new sign-in.
    const bool switchable = !current && hasText(profile.refreshToken);
    Widget avatar = Container({
        .alignment = Alignments::center,
        .decoration = BoxDecoration{.color = current ? theme.primary() : theme.alternate(),
                                    .borderRadius = BorderRadius::circular(20)},
        .width = 40,
        .height = 40,
        .child = Text(initialOf(profile.label),
                      {.style = TextStyle{.color = current ? ui::Colors::white : theme.primaryText()}}),
    });
    // The callbacks run after this build has returned, when the profile list that the reference
    // points into no longer exists, so they capture copies.
    const std::string id = profile.id;
    const std::string label = profile.label;
    Widget trailing = Row({
        .mainAxisSize = MainAxisSize::min,
        .children = {current ? Icon(Icons::check_circle, {.color = theme.success()})
                     : switchable ? Icon(Icons::swap_horiz)
                                  : nullptr,
                     IconButton({.onPressed = busy_ ? std::function<void()>()
                                                    : [this, id, label] { (void)removeProfile(id, label); },
                                 .tooltip = "Remove from this device",
                                 .child = Icon(Icons::close)})},
    });
    // A row without a refresh token stays enabled on purpose: tapping it reaches switchProfile,
    // which explains that a new sign-in is needed.
    return ListTile({
        .key = ValueKey("account-" + id),
        .leading = std::move(avatar),
        .title = Text(profile.label),
        .subtitle = Text(current ? "Signed in" : switchable ? "Tap to switch" : "Needs sign-in"),
        .trailing = std::move(trailing),
        .enabled = !busy_ && !current,
        .selected = current,
        .onTap = [this, id] { (void)switchProfile(id); },
    });
  }

  // Goes through setState so that the progress bar and the disabled rows follow the flag at once.
  void setBusy(bool busy) {
    setState([&] { busy_ = busy; });
  }

  // Takes the id by value because the coroutine goes on after the tap callback has returned. Once
  // busy_ is set, each way out has to clear it again, along with the permission to drop unsynced
  // rows.
  Task<> switchProfile(std::string id) {
    if (busy_) co_return;
    auto& manager = MultiSessionManager::instance();
    std::optional<UserProfile> profile;
    // Looks the profile up afresh, since the list may have changed after the row was built, and
    // copies it so that it stays valid across the awaits below.
    for (const auto& p : manager.profiles())
      if (p.id == id) profile = p;
    if (!profile) co_return;
    const auto active = manager.activeProfile();
    // Being active is not enough to stop here: when nobody is signed in, the switch goes on and
    // restores that account's session.
    if (active && active->id == id && AuthService::instance().currentUser()) co_return;
    if (!hasText(profile->refreshToken)) {
      showAuthMessage(context(), "Sign in again for " + profile->label +
                                 " to save that account on this device.");
      co_return;
    }
    setBusy(true);
    auto& workspace = LocalWorkspaceService::instance();
    try {
      // Asked while the account being left is still signed in, so its edits can still go up.
      const auto lost = co_await workspace.unsyncedRowsLostTo(profile->organizationId,
                                                              profile->userId);
      // With nothing to lose, no question is asked and no permission is given. Otherwise the
      // switch goes on only after a yes, and a no leaves the current session untouched.
      if (lost > 0) {
        if (!co_await confirmDroppingUnsyncedChanges(context(), lost)) {
          setBusy(false);
          co_return;
        }
        workspace.allowDroppingUnsynced(true);
      }
      if (co_await manager.switchToProfile(id)) {
        // Without the second factor the switch ends before the workspace is prepared or a new
        // route is opened.
        if (!co_await requireSecondFactor(context())) {
          workspace.allowDroppingUnsynced(false);
          setBusy(false);
          co_return;
        }
        co_await AuthService::instance().waitUntilPostLoginReady();
        // Reads the user again because the session has changed since the start. An account without
        // an organization context gets its workspace with an empty organization.
        if (const auto user = AuthService::instance().currentUser()) {
          const auto& org = AuthService::instance().organizationContext();
          co_await LocalWorkspaceService::instance().ensureWorkspaceFor(
              org ? std::optional<std::string>(org->organizationId) : std::nullopt, user->id);
        }
        Router::of(context()).go(AuthService::instance().postLoginRoute());
      } else {
        showAuthMessage(context(), "Could not switch accounts. Sign in again.");
      }
    } catch (...) {
      // The permission lives on a shared service, so it is withdrawn before the exception travels
      // on; left set, it would also cover a later workspace change that nobody agreed to.
      workspace.allowDroppingUnsynced(false);
      setBusy(false);
      throw;
    }
    // Reached after a completed switch and after a refused one alike, so the permission never
    // outlasts this attempt.
    workspace.allowDroppingUnsynced(false);
    setBusy(false);
  }

  Task<> removeProfile(std::string id, std::string label) {
    const auto yes = co_await showDialog<bool>(
        context(), {.builder = [label](BuildContext& dialog) {
          return AlertDialog({
              .title = Text("Remove saved account?"),
              .content = Text("Remove “" + label + "” from this device. Cloud data is not deleted."),
              .actions = {TextButton({.onPressed = [&dialog] { Navigator::pop(dialog, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.onPressed = [&dialog] { Navigator::pop(dialog, true); },
                                        .child = Text("Remove")})},
          });
        }});
    // Dismissing the dialog gives no value, which counts as Cancel.
    if (!yes.value_or(false)) co_return;
    // Does not call setState; the list relies on the manager's listener to show that the row has
    // gone.
    co_await MultiSessionManager::instance().removeProfile(id);
  }

  Task<> addAnotherAccount() {
    if (busy_) co_return;
    auto& manager = MultiSessionManager::instance();
    // Used when the label is left blank: with two accounts saved, the new one becomes "Account 3".
    const std::string fallback = "Account " + std::to_string(manager.profiles().size() + 1);
    auto field = TextEditingController::create();
    const auto label = co_await showDialog<std::string>(
        context(), {.builder = [field, fallback](BuildContext& dialog) {
          return AlertDialog({
              .title = Text("Add account"),
              .content = Column({
                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .mainAxisSize = MainAxisSize::min,
                  .spacing = 12,
                  .children = {Text("Save another login on this device (for example day job and "
                                    "side work). You will sign in with that email next."),
                               TextField({.controller = field,
                                          .decoration = {.labelText = "Label (optional)",
                                                         .hintText = "e.g. Side work"},
                                          .autofocus = true})},
              }),
              .actions = {TextButton({.onPressed = [&dialog] { Navigator::pop(dialog); },
                                      .child = Text("Cancel")}),
                          FilledButton({.onPressed =
                                            [&dialog, field, fallback] {
                                              // Blank input is replaced before the dialog closes,
                                              // so a missing result can only mean Cancel or
                                              // dismissal, never an empty label.
                                              const std::string text = trimText(field->text());
                                              Navigator::pop(dialog, text.empty() ? fallback : text);
                                            },
                                        .child = Text("Continue")})},
          });
        }});
    if (!label) co_return;
    setBusy(true);
    try {
      // With someone signed in, the order counts: the manager prepares for another account and the
      // new profile is added while that session still exists, and the sign-out comes last. Without
      // a session, only the profile has to be added.
      if (!AuthService::instance().currentUser()) {
        co_await manager.addProfile(*label);
      } else {
        co_await manager.prepareAddAnotherAccount();
        co_await manager.addProfile(*label);
        co_await AuthService::instance().signOut();
      }
    } catch (...) {
      setBusy(false);
      throw;
    }
    // Both paths end signed out with the new profile in place, so the login page comes next and
    // the message names the account being added.
    Router::of(context()).go(kLoginPath);
    showAuthMessage(context(), "Sign in to add “" + *label + "” on this device.");
    setBusy(false);
  }

  // Set in initState and handed back in dispose.
  base::Listenable::ListenerId listener_{};
  // True while a switch or an add is working; both return at once when they find it set. Change it
  // through setBusy so that the rows are rebuilt.
  bool busy_ = false;
};

}  // namespace

std::shared_ptr<StateBase> ProfileSwitcherWidgetClass::createState() const {
  return std::make_shared<ProfileSwitcherState>();
}

Widget ProfileSwitcherWidget(ProfileSwitcherProps p) {
  return make<ProfileSwitcherWidgetClass>(std::move(p));
}

}  // namespace app
