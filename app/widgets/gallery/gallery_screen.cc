/*
 * Lays out a sample of the app's components in one column, for a chosen brightness and without an
 * app around it. The outer function supplies the theme and the English texts, and the stateful
 * widget below them looks both up from its context while building. Apart from the tab controller,
 * which the state keeps between builds, nothing is stored: the button handlers finish at once and
 * change nothing. A component added to the column therefore shows up in both the light and the
 * dark gallery.
 */
#include "app/widgets/gallery/gallery_screen.h"

#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/button_tab_bar.h"
#include "app/wexloom_ui/widgets/form_controls.h"
#include "app/wexloom_ui/widgets/wexloom_calendar.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "engine/core/builders.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

class GalleryState;

class Gallery : public StatefulWidget {
 public:
  explicit Gallery(Brightness b) : brightness(b) {}
  std::shared_ptr<StateBase> createState() const override;
  Brightness brightness;
};

// Keeps the tab controller across rebuilds; made inside build, it would be new each time and the
// selected tab would be lost.
class GalleryState : public State<Gallery> {
 public:
  void initState() override {
    // The length has to match the number of labels given to the tab bar in build: jobs, month,
    // week and dispatch make 4.
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 4, .vsync = this});
  }
  Widget build(BuildContext& c) override {
    // Colours set in this tree come from the theme, save for the white label of the save button,
    // so one tree serves both brightnesses.
    const auto& theme = WexloomTheme::of(c);
    const auto& l10n = AppLocalizations::of(c);
    // The buttons take handlers that return a future; this one is already complete, so a press has
    // nothing to wait for.
    auto done = [] { return base::readyFuture(); };
    // The padding takes 16 from each side, so a surface 480 wide leaves 448 for the column.
    // Children are stretched to that width, and the Align and the Row are there to let the title
    // and the two buttons keep their own.
    return Container(
        {.color = theme.primaryBackground(),
         .child = Padding(
             {.padding = EdgeInsets::all(16),
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .spacing = 12,
                   .children = {
                       BaltruneLogo(40, {.ink = theme.primaryText(), .showTagline = true}),
                       // Only the tab bar and the calendar take the whole width.
                       Align({.alignment = Alignments::centerLeft,
                              .child = BetaLabeledTitle(l10n.selfHostedSupabase(),
                                                        theme.titleMedium(), true)}),
                       Row({.spacing = 12,
                            .children =
                                {WxButton(
                                     {.text = l10n.save(),
                                      .onPressed = done,
                                      .options =
                                          {.textStyle =
                                               TextStyle{.color = Color(0xffffffff), .fontSize = 16},
                                           .height =
                                               40,
                                           .color =
                                               theme.primary()}}),
                                 WexloomIconButton({.icon = Icons::edit,
                                                    .iconColor = theme.primaryText(),
                                                    .onPressed = done,
                                                    .borderRadius = 8,
                                                    .extent =
                                                        40,
                                                    .borderColor = theme.alternate(),
                                                    .borderWidth = 1,
                                                    .fillColor = theme.secondaryBackground()})}}),
                       WexloomButtonTabBar(
                           {.tabs = {l10n.navJobs(), l10n.month(), l10n.week(), l10n.dispatch()},
                            .controller = tabs_,
                            .selectedColor = theme.secondaryBackground(),
                            .unselectedColor = theme.alternate(),
                            .labelStyle = theme.titleMedium(),
                            .labelColor = theme.primaryText(),
                            .unselectedLabelColor = theme.secondaryText(),
                            .borderColor = theme.alternate()}),
                       WexloomCalendar({.weekView = true, .color = theme.primary()}),
                       BaltruneEmptyState({.icon = Icons::search,
                                           .title = l10n.noClientsYet(),
                                           .message = l10n.noClientsYetHint(),
                                           .actionLabel = l10n.addClient(),
                                           .onAction = [] {}}),
                   }})})});
  }

 private:
  std::shared_ptr<TabController> tabs_;
};

// Defined down here because make_shared needs the complete GalleryState, which in turn can only be
// declared after Gallery.
std::shared_ptr<StateBase> Gallery::createState() const {
  return std::make_shared<GalleryState>();
}

}  // namespace

Widget foundationGallery(Brightness brightness) {
  // Theme and Localizations must both stand above Gallery, since its build finds them through the
  // context. The brightness takes effect here, through the theme data chosen for it.
  return Theme({.data = WexloomTheme::forBrightness(brightness).toThemeData(),
                .child = Localizations({.locale = {"en", ""},
                                        .delegates = AppLocalizations::delegates(),
                                        .child = make<Gallery>(brightness)})});
}

}  // namespace app
