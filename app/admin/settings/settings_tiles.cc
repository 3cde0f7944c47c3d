/*
 * Builds the rows of the settings hub and runs the actions behind them. The builder returns one
 * flat list: account, appearance and closing rows stand in it directly, while role-dependent
 * groups are RoleSection widgets that filter their children when they are built themselves. Most
 * rows push a route; clearing the cache and signing out run as coroutines that hold the hub's
 * state weakly and look it up again after waits. The theme and language cards keep their own
 * selection and pass a choice on, the theme through one process-wide sink, the language to
 * LocaleService. The sink has to be set before a theme is chosen, otherwise the choice is saved
 * without it.
 */
#include "app/admin/settings/settings_tiles.h"

#include <memory>
#include <utility>

#include "app/admin/settings/settings_icons.h"
#include "app/admin/team_location_screen.h"
#include "app/auth/profile_switcher.h"
#include "app/backend/sqlite/local_workspace_service.h"
#include "app/config/app_config.h"
#include "app/custom_code/actions/auth_sign_out.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_service.h"
#include "app/services/foundation/local_cache_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/role_access_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/confirm_dialog.h"
#include "base/debug_log.h"
#include "engine/core/asking_state.h"
#include "engine/core/builders.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/animated.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {

using namespace ui;

namespace {

// The static is created on the first call, so a sink can be set at any point of start-up. It is
// returned by reference because the setter assigns through it, and it starts empty, which is what
// applyThemeMode tests for.
std::function<void(ThemeMode)>& themeSink() {
  static std::function<void(ThemeMode)> sink;
  return sink;
}

// Yields an empty string for metadata that is no object, for a missing key and for a value that is
// not a string, such as null or a number. The checks run left to right, so the key is read only
// once it is known to exist.
std::string metadataName(const base::Json& metadata, const char* key) {
  if (!metadata.is_object() || !metadata.contains(key) || !metadata[key].is_string()) return {};
  return metadata[key].get<std::string>();
}

// Shared by the hub's own headings and by RoleSection, so both kinds of group look alike.
Widget sectionLabel(BuildContext& context, const std::string& text) {
  const auto& theme = WexloomTheme::of(context);
  return Padding({.padding = EdgeInsets::fromLTRB(16, 16, 16, 4),
                  .child = Text(text, {.style = theme.titleSmall().merge(
                                           {.color = theme.primary(), .fontWeight = 600})})});
}

// Common row layout. An empty subtitle gives an empty widget instead of a blank text line, and
// leaving out the trailing widget gives the chevron that marks a row leading to another page. The
// key identifies the row, so it has to differ from those of its neighbours.
Widget tile(BuildContext& context, const std::string& key, IconData icon, Widget title,
            const std::string& subtitle, std::function<void()> onTap, Widget trailing = {}) {
  const auto& theme = WexloomTheme::of(context);
  return ListTile(
      {.key = ValueKey(key),
       .leading = Icon(icon, {.color = theme.primary()}),
       .title = std::move(title),
       .subtitle = subtitle.empty()
                       ? Widget()
                       : Text(subtitle, {.style = theme.bodySmall().merge(
                                             {.color = theme.secondaryText()})}),
       .trailing = trailing ? std::move(trailing)
                            : Icon(Icons::chevron_right, {.color = theme.secondaryText()}),
       .onTap = std::move(onTap)});
}

// The callback owns its copy of the path but only points at the context, so it may run only while
// the element that built the row still exists. The router is looked up at the tap, not at build
// time.
std::function<void()> pushing(BuildContext& context, std::string path) {
  BuildContext* c = &context;
  return [c, path = std::move(path)] { (void)Router::of(*c).push(path); };
}

// The key is made from the path: "/help" gives "settings-tile/help". Two rows for the same path in
// one list would therefore share a key. The beta flag reaches only the title.
Widget routeTile(BuildContext& context, IconData icon, const std::string& title,
                 const std::string& subtitle, const std::string& path, bool beta = false) {
  return tile(context, "settings-tile" + path, icon, BetaLabeledTitle(title, std::nullopt, beta),
              subtitle, pushing(context, path));
}

// Tags a row with the area that governs it. RoleSection recognises this wrapper by its type and
// unwraps it.
Widget visible(AppArea area, Widget child) { return std::make_shared<RoleVisible>(area, child); }

// Each step after a wait looks again whether the hub is still shown, and reads its context afresh.
class HubActions {
 public:
  // Asks, pushes unsent changes, asks once more if some remain, then clears business data and
  // after it the preferences. The weak pointer is taken by value so that the coroutine frame owns
  // its copy; the row's callback that started it may be gone before it finishes.
  static base::Future<void> clearOfflineCache(std::weak_ptr<StateBase> asking) {
    auto shown = shownState(asking);
    if (!shown) co_return;
    const auto& s = AppLocalizations::of(shown->context());
    // Copied before the first wait, so the closing message needs neither the localizations
    // reference nor another lookup after the waits.
    const std::string cleared = s.offlineCacheCleared();
    if (!co_await confirmDialog(shown->context(), {.title = s.clearOfflineCacheConfirmTitle(),
                                                   .message = s.clearOfflineCacheConfirmBody(),
                                                   .confirmLabel = s.clear(),
                                                   .keyPrefix = "clear-cache"}))
      co_return;
    // If the hub closed while the dialog was open, nothing has been pushed or cleared yet, and it
    // stays that way.
    if (!shownState(asking)) co_return;
    // Unsent changes would go with the cache: push first, and ask again for what is left.
    const std::int64_t unsynced = co_await LocalWorkspaceService::instance().unsyncedRowsAfterPush();
    shown = shownState(asking);
    if (!shown) co_return;
    if (unsynced > 0) {
      // For 1 the text begins "1 change on this device has" and ends "loses it."; for 3 it begins
      // "3 changes on this device have" and ends "loses them." A count of 0 skips this question.
      const std::string message =
          (unsynced == 1 ? std::string("1 change on this device has")
                         : std::to_string(unsynced) + " changes on this device have") +
          " not reached the cloud yet. Clearing the cache now loses " +
          (unsynced == 1 ? "it." : "them.");
      // Its own key prefix keeps this dialog apart from the first one. Declining leaves the cache
      // as it is, though the push has already been tried.
      if (!co_await confirmDialog(shown->context(), {.title = "Unsynced changes",
                                                     .message = message,
                                                     .confirmLabel = "Clear anyway",
                                                     .keyPrefix = "clear-cache-unsynced"}))
        co_return;
      // Last point at which closing the hub stops the action; the clearing steps below no longer
      // check.
      if (!shownState(asking)) co_return;
    }
    // Must stay behind both questions and the push, because rows that have not been sent exist
    // only on this device.
    co_await LocalWorkspaceService::instance().clearBusinessData();
    // A failure here is logged and ends the action without the snack bar, which would otherwise
    // report a cleared cache. The business data is already gone by then.
    try {
      co_await LocalCacheService::instance().clearLocalPreferences();
    } catch (const std::exception& e) {
      base::debugConsole("[Settings] Clearing preferences failed: " + std::string(e.what()));
      co_return;
    }
    // The messenger is found through the hub's context, so without a shown hub the message is
    // dropped while the clearing stands.
    shown = shownState(asking);
    if (!shown) co_return;
    (void)ScaffoldMessenger::of(shown->context()).showSnackBar(SnackBar({.content = Text(cleared)}));
  }

  // Same pattern as clearing the cache: confirm, check that the hub is still shown, act, check
  // again. The caller does not wait for the result, so failures have to be dealt with in here.
  static base::Future<void> signOut(std::weak_ptr<StateBase> asking) {
    auto shown = shownState(asking);
    if (!shown) co_return;
    if (!co_await confirmSignOut(shown->context())) co_return;
    if (!shownState(asking)) co_return;
    // When sign-out throws, the user stays on the hub and no navigation takes place; the error
    // goes to the debug log only.
    try {
      co_await authSignOut();
    } catch (const std::exception& e) {
      base::debugConsole("[Settings] Sign-out failed: " + std::string(e.what()));
      co_return;
    }
    shown = shownState(asking);
    if (!shown) co_return;
    // Comes last, so the login page opens from here only after sign-out finished without an
    // exception and while the hub is still shown.
    Router::of(shown->context()).go("/LoginPage");
  }
};

// One choice inside a choiceCard, used for languages as well as themes. It keeps no selection of
// its own: the parent passes it in and hears of a tap through the callback. As its root is
// Expanded, it must sit directly in a row or column, where the options share the width.
class ThemeOption : public StatelessWidget {
 public:
  ThemeOption(std::string key, IconData icon, std::string label, bool selected,
              std::function<void()> onTap)
      : StatelessWidget(ValueKey(key)),
        icon(icon),
        label(std::move(label)),
        selected(selected),
        onTap(std::move(onTap)) {}
  Widget build(BuildContext& context) const override {
    const auto& theme = WexloomTheme::of(context);
    // One colour for icon and label: white on the primary fill when selected, the secondary text
    // colour on the plain background otherwise.
    const Color ink = selected ? Color(0xffffffff) : theme.secondaryText();
    // The option keeps its key when the parent rebuilds, so a change of selection runs as a 180 ms
    // animation of fill and border, the border going from 1 to 2 wide, instead of a jump.
    return Expanded({.child = InkWell(
        {.onTap = onTap,
         .borderRadius = BorderRadius::circular(10),
         .child = AnimatedContainer(
             {.padding = EdgeInsets::symmetric(12, 8),
              .decoration = BoxDecoration{.color = selected ? theme.primary()
                                                            : theme.secondaryBackground(),
                                          .border = Border::all(BorderSide{
                                              .color = selected ? theme.primary() : theme.alternate(),
                                              .width = selected ? 2.0 : 1.0}),
                                          .borderRadius = BorderRadius::circular(10)},
              .margin = EdgeInsets::symmetric(0, 4),
              .duration = std::chrono::milliseconds(180),
              .child = Column({.mainAxisSize = MainAxisSize::min,
                               .children = {Icon(icon, {.color = ink}), SizedBox({.height = 4}),
                                            Text(label, {.style = theme.labelMedium().merge(
                                                             {.color = ink})})}})})})});
  }
  IconData icon;
  std::string label;
  bool selected;
  std::function<void()> onTap;
};

// Lays out title, explanation and a row of options. The theme card passes an empty explanation,
// which leaves that line out rather than showing a blank one.
Widget choiceCard(BuildContext& context, const std::string& title, const std::string& explanation,
                  std::vector<Widget> options) {
  const auto& theme = WexloomTheme::of(context);
  std::vector<Widget> rows{Text(title, {.style = theme.titleMedium()})};
  if (!explanation.empty())
    rows.push_back(Text(explanation, {.style = theme.bodySmall().merge(
                                          {.color = theme.secondaryText()})}));
  rows.push_back(SizedBox({.height = 8}));
  rows.push_back(Row({.children = std::move(options)}));
  return Padding({.padding = EdgeInsets::symmetric(12, 8),
                  .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                   .children = std::move(rows)})});
}

class ThemeModeTile : public StatefulWidget {
 public:
  ThemeModeTile() : StatefulWidget(ValueKey("settings-theme-tile")) {}
  // Defined after the state class, since creating the state needs its complete type.
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the highlighted mode as its own copy, read once when the state is created. Unlike the
// language card it has no listener, so while it is shown its highlight moves only through its own
// options.
class ThemeModeTileState : public State<ThemeModeTile> {
 public:
  void initState() override { mode_ = WexloomTheme::themeMode(); }
  Widget build(BuildContext& context) override {
    const auto& s = AppLocalizations::of(context);
    // The helper may capture by reference because it is used only during this build. The tap
    // callback outlives the build, so it takes the mode by value and the state by pointer.
    auto option = [&](const char* key, IconData icon, std::string label, ThemeMode mode) {
      return make<ThemeOption>(std::string("theme-option-") + key, icon, std::move(label),
                               mode_ == mode, [this, mode] { choose(mode); });
    };
    return choiceCard(context, s.appTheme(), "",
                      {option("light", SettingsIcons::lightMode, s.themeLight(), ThemeMode::light),
                       option("dark", SettingsIcons::darkMode, s.themeDark(), ThemeMode::dark),
                       option("system", SettingsIcons::brightnessAuto, s.themeSystem(),
                              ThemeMode::system)});
  }

 private:
  // Tapping the mode that is already selected does nothing, so it is neither applied nor saved
  // again. Otherwise the highlight moves first and the mode is applied after it.
  void choose(ThemeMode mode) {
    if (mode == mode_) return;
    setState([&] { mode_ = mode; });
    SettingsTilesBuilder::applyThemeMode(mode);
  }
  // Placeholder until initState reads the current mode, which happens before the first build.
  ThemeMode mode_ = ThemeMode::system;
};

std::shared_ptr<StateBase> ThemeModeTile::createState() const {
  return std::make_shared<ThemeModeTileState>();
}

class LanguageTile : public StatefulWidget {
 public:
  LanguageTile() : StatefulWidget(ValueKey("settings-language-tile")) {}
  std::shared_ptr<StateBase> createState() const override;
};

// The selected language is an optional code, where no value stands for following the system. The
// card also listens to LocaleService, so a change made elsewhere moves the highlight too.
class LanguageTileState : public State<LanguageTile> {
 public:
  void initState() override {
    code_ = LocaleService::instance().languageCode();
    // The callback captures this state, so the id is kept for removal in dispose. It reads the
    // code back from the service instead of relying on the card's copy, and skips setState when
    // the state is not mounted.
    listener_ = LocaleService::instance().addListener([this] {
      if (mounted()) setState([&] { code_ = LocaleService::instance().languageCode(); });
    });
  }
  // Without this the service would keep a callback pointing at a destroyed state.
  void dispose() override { LocaleService::instance().removeListener(listener_); }
  Widget build(BuildContext& context) override {
    const auto& s = AppLocalizations::of(context);
    // Comparing optionals makes the system option match only when no code is set: "es" selects
    // Spanish, no value selects system, and a code outside the list would highlight nothing.
    auto option = [&](const char* key, std::string label, std::optional<std::string> code) {
      return make<ThemeOption>(std::string("language-option-") + key, SettingsIcons::language,
                               std::move(label), code_ == code, [this, code] { choose(code); });
    };
    return choiceCard(context, s.language(), s.languageSubtitle(),
                      {option("system", s.themeSystem(), std::nullopt),
                       option("en", s.languageEnglish(), "en"),
                       option("es", s.languageSpanish(), "es")});
  }

 private:
  // The highlight changes at once and the service is told without waiting for it. Choosing the
  // current language again returns early, so no needless write is started.
  void choose(std::optional<std::string> code) {
    if (code == code_) return;
    setState([&] { code_ = code; });
    base::unawaited(LocaleService::instance().setLanguageCode(code));
  }
  // No value means the system language, not an unknown one.
  std::optional<std::string> code_;
  base::Listenable::ListenerId listener_ = 0;
};

std::shared_ptr<StateBase> LanguageTile::createState() const {
  return std::make_shared<LanguageTileState>();
}

}  // namespace

// Works in two stages: the section's areas decide whether it opens at all, then each wrapped child
// is judged by its own area. A child's area does not open the section, so a row whose area is
// missing from the section's list shows only when another area opens it. Roles are read on each
// build, so a changed role takes effect at the next one.
Widget RoleSection::build(BuildContext& context) const {
  const auto& roles = RoleAccessService::instance();
  bool any = false;
  for (AppArea a : areas) any = any || roles.can(a);
  // With no permitted area, or an empty area list, the section takes no room and even its ungated
  // children are hidden.
  if (!any) return SizedBoxShrink();
  std::vector<Widget> kept;
  for (const auto& child : children) {
    // The gate is decided here and the inner child is added without its wrapper. That lets the
    // section count the rows that really remain. Any level other than none keeps the row, while
    // the section itself is opened through can().
    if (auto gated = std::dynamic_pointer_cast<const RoleVisible>(child)) {
      if (roles.levelFor(gated->area) != AreaAccessLevel::none) kept.push_back(gated->child);
    } else {
      // A child without a wrapper has no area of its own and appears whenever the section opens.
      kept.push_back(child);
    }
  }
  // Keeps a heading from standing alone when the section was opened but none of its rows passed.
  // The heading is inserted only afterwards, so this test counts rows alone.
  if (kept.empty()) return SizedBoxShrink();
  kept.insert(kept.begin(), sectionLabel(context, title));
  return Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(kept)});
}

// Picks the first non-blank of full_name, name and email as the title. With full_name " Front Desk
// " and an email, the title is "Front Desk" and the email goes below it. With both names blank the
// email becomes the title and is not repeated. With nothing at all the title is the generic
// profile label and there is no subtitle.
SettingsAccountHeader SettingsTilesBuilder::accountHeader(const base::Json& metadata,
                                                          const std::string& email,
                                                          const AppLocalizations& strings) {
  std::string name = trimText(metadataName(metadata, "full_name"));
  if (name.empty()) name = trimText(metadataName(metadata, "name"));
  // Assigned to name, not straight to the title, so that the comparison below sees that the email
  // is already in use.
  if (name.empty()) name = email;
  SettingsAccountHeader out{.title = name.empty() ? strings.myProfile() : name};
  if (!email.empty() && email != name) out.subtitle = email;
  return out;
}

// Without OAuth configuration both rows ask for setup, whatever the stored settings say. Otherwise
// only the Drive line depends on the connection; the Photos line stays the same.
SettingsTilesBuilder::GoogleSubtitles SettingsTilesBuilder::googleSubtitles(
    bool oauthConfigured, const std::optional<OrgPhotoStorageSettings>& settings,
    const AppLocalizations& s) {
  if (!oauthConfigured) return {s.googleDriveSetupRequired(), s.googleDriveSetupRequired()};
  std::string drive = s.googleDrivePhotosSubtitle();
  // The settings can be absent, which reads the same as not connected.
  if (settings && settings->isGoogleDriveConnected()) {
    const auto& mail = settings->googleDriveAccountEmail;
    // A stored account is shown after "Connected: "; a missing or blank one gives "Connected:
    // Google Drive". Trimming serves only the blank test, and the account is shown as stored.
    drive = "Connected: " + (mail && !trimText(*mail).empty() ? *mail : std::string("Google Drive"));
  }
  return {drive, s.googlePhotosSubtitle()};
}

// Replaces an earlier sink. Passing an empty function removes it and brings back plain saving.
void SettingsTilesBuilder::setThemeModeSink(std::function<void(ThemeMode)> sink) {
  themeSink() = std::move(sink);
}

// The two branches exclude each other: with a sink set nothing is saved here, so the sink has to
// take care of keeping the choice.
void SettingsTilesBuilder::applyThemeMode(ThemeMode mode) {
  if (themeSink()) {
    themeSink()(mode);
  } else {
    base::unawaited(WexloomTheme::saveThemeMode(mode));
  }
}

Widget SettingsTilesBuilder::themeTile() { return make<ThemeModeTile>(); }
Widget SettingsTilesBuilder::languageTile() { return make<LanguageTile>(); }

// Assembles the list in display order. Strings, account details and Google subtitles are read
// afresh on each call, so the caller has to build again to show a change.
std::vector<Widget> SettingsTilesBuilder::build(BuildContext& context) {
  using A = AppArea;
  const auto& s = AppLocalizations::of(context);
  const auto& theme = WexloomTheme::of(context);
  auto& auth = AuthService::instance();
  const auto& user = auth.currentUser();
  // Without a signed-in user an empty object and an empty email go in, so the header falls back to
  // the generic profile label. The result owns its strings and does not depend on these
  // temporaries.
  const auto header = accountHeader(user ? user->userMetadata : base::Json::object(),
                                    user ? user->email : std::string(), s);
  // A destructive action stops once the hub has gone.
  std::weak_ptr<StateBase> asking = askingState(context);
  // Worked out once for the two Google rows further down.
  const auto google = googleSubtitles(AppConfig::isGoogleOAuthConfigured(),
                                      OrgPhotoStorageService::instance().settings(), s);

  std::vector<Widget> out;
  out.push_back(sectionLabel(context, s.accountSection()));
  out.push_back(tile(context, "settings-profile", Icons::person, Text(header.title),
                     header.subtitle, pushing(context, "/profileEdit")));
  out.push_back(sectionLabel(context, s.accountsOnThisDevice()));
  out.push_back(ProfileSwitcherWidget({.showWhenSingle = true}));
  // Written out instead of using tile() because it carries the error colour and has no chevron: it
  // acts in place and leads to no settings page.
  out.push_back(ListTile(
      {.key = ValueKey("settings-sign-out"),
       .leading = Icon(Icons::logout, {.color = theme.error()}),
       .title = Text(s.signOut(), {.style = TextStyle{.color = theme.error()}}),
       .subtitle = Text(s.signOutSubtitle(), {.style = theme.bodySmall().merge(
                                                  {.color = theme.secondaryText()})}),
       .onTap = [asking] { base::unawaited(HubActions::signOut(asking)); }}));
  out.push_back(Divider());
  out.push_back(sectionLabel(context, s.appearanceSection()));
  out.push_back(themeTile());
  out.push_back(languageTile());
  out.push_back(Divider());

  // The rows all use the section's single area, so they appear and vanish together.
  out.push_back(make<RoleSection>(
      s.notificationsAndSecurity(), std::vector<A>{A::notificationsPersonal},
      std::vector<Widget>{
          visible(A::notificationsPersonal,
                  routeTile(context, Icons::notifications_none, s.notificationPreferences(),
                            s.notificationPreferencesSubtitle(), "/notification-settings")),
          visible(A::notificationsPersonal,
                  routeTile(context, SettingsIcons::inbox, s.notificationInbox(),
                            s.notificationInboxSubtitle(), "/notifications-inbox")),
          visible(A::notificationsPersonal,
                  routeTile(context, Icons::shield, s.security(), s.securitySubtitle(),
                            "/security-settings")),
          visible(A::notificationsPersonal,
                  tile(context, "settings-clear-cache", SettingsIcons::deleteSweep,
                       Text(s.clearOfflineCache()), s.clearOfflineCacheSubtitle(),
                       [asking] { base::unawaited(HubActions::clearOfflineCache(asking)); })),
      }));

  // Any of the four listed areas opens the section, after which each row is checked by itself. The
  // job quick picks row has no gate and shows to everyone who gets this far. The accrual rules row
  // is gated by timeAdjustments, which is not in the list and so does not open the section alone.
  out.push_back(make<RoleSection>(
      s.organizationSection(),
      std::vector<A>{A::companyBranding, A::workflowSettings, A::teamAdmin, A::permissionGroups},
      std::vector<Widget>{
          visible(A::companyBranding,
                  routeTile(context, SettingsIcons::business, s.companyBrandingPayments(),
                            s.companyBrandingPaymentsSubtitle(), "/company-branding")),
          visible(A::workflowSettings,
                  routeTile(context, SettingsIcons::rule, s.workflowApprovalLimits(),
                            s.workflowApprovalLimitsSubtitle(), "/workflow-settings")),
          visible(A::timeAdjustments,
                  routeTile(context, SettingsIcons::beach, s.accrualRules(),
                            s.accrualRulesSubtitle(), "/schedule/rules")),
          routeTile(context, Icons::handyman, s.jobQuickPicksAndIds(),
                    s.jobQuickPicksAndIdsSubtitle(), "/trade-settings"),
          visible(A::workflowSettings,
                  routeTile(context, Icons::storefront, s.shopLocations(),
                            s.shopLocationsSubtitle(), "/shop-locations")),
          visible(A::companyBranding,
                  routeTile(context, SettingsIcons::car, "VIN history & ownership",
                            "Optional CARFAX / AutoCheck / NMVTIS (shop pays the provider)",
                            "/vin-history-config")),
          visible(A::companyBranding,
                  routeTile(context, SettingsIcons::chassis, "Chassis & tractor quotes",
                            "Default disclaimer, customer-supplied chassis, and prep charges",
                            "/host-vehicle-policy")),
          visible(A::companyBranding,
                  routeTile(context, SettingsIcons::assignment, s.clientPortalIntake(),
                            s.clientPortalIntakeSubtitle(), "/portal-intake-settings")),
          visible(A::companyBranding,
                  routeTile(context, SettingsIcons::factCheck, "Job forms",
                            "Readings, checklists and sign-offs crews fill in on site",
                            "/job-forms")),
          visible(A::companyBranding,
                  routeTile(context, Icons::calendar_month, "Online booking & hours",
                            "Open hours, closures, and whether customers can book themselves in",
                            "/booking-availability")),
          visible(A::teamAdmin, routeTile(context, SettingsIcons::adminPanel, s.adminPanel(),
                                          s.adminPanelSubtitle(), "/Admin")),
          visible(A::permissionGroups,
                  routeTile(context, Icons::lock, s.permissionGroups(),
                            s.permissionGroupsSubtitle(), "/permission-groups")),
          visible(A::teamAdmin, routeTile(context, SettingsIcons::archive, s.archivedClients(),
                                          s.archivedClientsSubtitle(), "/archived-clients")),
      }));

  // Neither child is gated, so one of the two areas is enough to show both.
  out.push_back(make<RoleSection>(
      s.teamLocationSection(), std::vector<A>{A::teamAdmin, A::navJobs},
      std::vector<Widget>{routeTile(context, SettingsIcons::map, s.teamLocations(),
                                    s.teamLocationsSubtitle(), "/team-locations"),
                          make<LocationSharingTile>()}));

  // A trailing true marks the row's title as beta; the Google Photos row goes without it. The two
  // Google rows take their subtitles from the values computed above.
  out.push_back(make<RoleSection>(
      s.photoStorageSection(), std::vector<A>{A::integrationsEnterprise},
      std::vector<Widget>{
          visible(A::integrationsEnterprise,
                  routeTile(context, SettingsIcons::drive, s.googleDrivePhotos(), google.drive,
                            "/google-drive-connect", true)),
          visible(A::integrationsEnterprise,
                  routeTile(context, SettingsIcons::photoLibrary, s.googlePhotos(), google.photos,
                            "/google-photos-connect")),
          visible(A::integrationsEnterprise,
                  routeTile(context, SettingsIcons::cloud, s.oneDrivePhotos(),
                            s.oneDrivePhotosSubtitle(), "/onedrive-connect", true)),
          visible(A::integrationsEnterprise,
                  routeTile(context, Icons::dns, s.immichSelfHosted(),
                            s.immichSelfHostedSubtitle(), "/immich-connect", true)),
          visible(A::integrationsEnterprise,
                  routeTile(context, SettingsIcons::storage, s.selfHostedSupabase(),
                            s.selfHostedSupabaseSubtitle(), "/supabase-config", true)),
      }));

  out.push_back(make<RoleSection>(
      s.dataSection(), std::vector<A>{A::imports},
      std::vector<Widget>{
          visible(A::imports,
                  routeTile(context, Icons::swap_horiz, "Move your data across",
                            "Bring customers, jobs, quotes, invoices and payments over from "
                            "Jobber, Housecall Pro, ServiceTitan or QuickBooks.",
                            "/data-migration")),
          visible(A::imports, routeTile(context, SettingsIcons::uploadFile, s.csvImport(),
                                        s.csvImportSubtitle(), "/import-csv")),
      }));

  // The remaining rows stand outside any RoleSection, so their role checks are made right here.
  // Help and downloads have none and appear for every user.
  const auto& roles = RoleAccessService::instance();
  out.push_back(routeTile(context, Icons::help_outline, "Help and guides",
                          "How things work, what to do first, and why something might be missing.",
                          "/help"));
  // Opens a web page outside the app, hence its own trailing icon in place of the chevron. There
  // is no route to build a key from, so the key is given directly.
  out.push_back(tile(context, "settings-downloads", SettingsIcons::devices,
                     Text("Get Baltrune on your other devices"),
                     "Phone, tablet and desktop apps. Your sign-in works on all of them.",
                     [] { base::unawaited(plugins::launchUrl(AppConfig::downloadsPageUrl())); },
                     Icon(Icons::open_in_new, {.color = theme.secondaryText()})));
  if (roles.can(A::navSettings))
    out.push_back(routeTile(context, SettingsIcons::history, "Activity log",
                            "Who created, edited, or deleted jobs, invoices, estimates, and "
                            "clients.",
                            "/audit-log"));
  if (roles.can(A::navSupport))
    out.push_back(routeTile(context, Icons::feedback, s.betaFeedback(), s.betaFeedbackSubtitle(),
                            "/beta-feedback"));
  // This group depends on the auth service's organization check rather than on a role area.
  // Divider and heading sit inside the condition, so neither is left behind without the row.
  if (auth.canManageOrganization()) {
    out.push_back(Divider());
    out.push_back(sectionLabel(context, s.developer()));
    out.push_back(routeTile(context, Icons::bug_report, s.remoteLogs(), s.remoteLogsSubtitle(),
                            "/remote-logs"));
  }
  out.push_back(Padding(
      {.padding = EdgeInsets::fromLTRB(16, 16, 16, 24),
       .child = Text(s.settingsHubRedirectHint(),
                     {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})}));
  return out;
}

}  // namespace app
