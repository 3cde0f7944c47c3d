/*
 * Shows the settings page: a search field that stays in place above a scrolling list. The text
 * controller is the only state: a listener on it rebuilds the page, and the clear button and the
 * list are both derived from its text. A blank query shows the full catalog from
 * SettingsTilesBuilder, anything else the matching entries, with the user's role access passed to
 * the search.
 */
#include "app/admin/settings/settings_widget.h"

#include "app/admin/settings/settings_search.h"
#include "app/admin/settings/settings_tiles.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/role_access_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/builders.h"
#include "engine/core/media_query.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

namespace {

class SettingsWidgetState : public State<SettingsWidget> {
 public:
  void initState() override {
    search_ = TextEditingController::create();
    // Typing and the clear button both go through the controller, so this one listener covers
    // them. It captures the state, so it has to be removed in dispose.
    listener_ = search_->addListener([this] {
      if (mounted()) setState();
    });
  }
  void dispose() override { search_->removeListener(listener_); }

  Widget build(BuildContext& context) override {
    const auto& s = AppLocalizations::of(context);
    const auto& theme = WexloomTheme::of(context);
    Widget clear;
    // Tests the raw text, while the list below tests the trimmed one. Two spaces therefore show
    // the clear button over the full catalog.
    if (!search_->text().empty()) {
      clear = IconButton({.key = ValueKey("settings-search-clear"),
                          .onPressed = [this] { search_->clear(); },
                          .tooltip = s.cancel(),
                          .child = Icon(Icons::close)});
    }
    Widget field = Padding(
        {.padding = EdgeInsets::fromLTRB(16, 12, 16, 4),
         .child = TextField({.key = ValueKey("settings-search"),
                             .controller = search_,
                             .decoration = InputDecoration{.hintText = s.settingsSearchHint(),
                                                           .prefixIcon = Icon(Icons::search),
                                                           .suffixIcon = std::move(clear)},
                             .textInputAction = TextInputAction::search})});
    std::vector<Widget> rows = trimText(search_->text()).empty()
                                   ? SettingsTilesBuilder::build(context)
                                   : searchResults(context);
    // The keyboard's height is added to the bottom padding so the last rows can be scrolled clear
    // of it: a 300 high keyboard gives 316, none gives 16.
    const double keyboard = MediaQuery::of(context).viewInsets.bottom;
    Widget list = ListView({.key = ValueKey("settings-list"),
                            .padding = EdgeInsets::fromLTRB(0, 0, 0, 16 + keyboard),
                            .children = std::move(rows)});
    return Scaffold({
        .appBar = BaltruneAppBar({.title = s.navSettings(),
                                  .leading = baltruneAppBarLeading(context)}),
        .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {field, Expanded({.child = list})}}),
        .backgroundColor = theme.primaryBackground(),
    });
  }

 private:
  // Called only for a query that is not blank. Returns list rows in the order the search gave
  // them, or a single message when nothing matched.
  std::vector<Widget> searchResults(BuildContext& context) {
    const auto& s = AppLocalizations::of(context);
    const auto& theme = WexloomTheme::of(context);
    const auto& roles = RoleAccessService::instance();
    // The role check is handed to the search as a function, so can() decides here just as it does
    // for opening a section in the catalog.
    const auto found = searchSettings(search_->text(), settingsSearchEntries(s),
                                      [&roles](AppArea area) { return roles.can(area); });
    std::vector<Widget> out;
    if (found.empty()) {
      out.push_back(Padding({.padding = EdgeInsets::all(24),
                             .child = Text(s.settingsSearchEmpty(),
                                           {.style = theme.bodyMedium().merge(
                                                {.color = theme.secondaryText()})})}));
      return out;
    }
    BuildContext* c = &context;
    for (const auto& entry : found) {
      // Theme and language have no page to open, so a match puts the working card itself among the
      // results.
      if (entry.inlineKind == "theme") {
        out.push_back(SettingsTilesBuilder::themeTile());
      } else if (entry.inlineKind == "language") {
        out.push_back(SettingsTilesBuilder::languageTile());
      } else {
        // Copied because the callback runs long after the list of matches has gone out of scope.
        const auto route = entry.route;
        // The key comes from the title, so two matches with the same title would share one.
        out.push_back(ListTile(
            {.key = ValueKey("settings-result/" + entry.title),
             .leading = Icon(entry.icon, {.color = theme.primary()}),
             .title = Text(entry.title),
             .subtitle = Text(entry.subtitle, {.style = theme.bodySmall().merge(
                                                   {.color = theme.secondaryText()})}),
             .trailing = Icon(Icons::chevron_right, {.color = theme.secondaryText()}),
             .onTap = [c, route] {
               // The route is optional; an entry without one still gets a row, but tapping it does
               // nothing. The context is only pointed at, so it must still exist at the tap.
               if (route) (void)Router::of(*c).push(*route);
             }}));
      }
    }
    return out;
  }

  std::shared_ptr<TextEditingController> search_;
  base::Listenable::ListenerId listener_ = 0;
};

}  // namespace

std::shared_ptr<StateBase> SettingsWidget::createState() const {
  return std::make_shared<SettingsWidgetState>();
}

}  // namespace app
