/*
 * Lays out the jobs page's title and its two action buttons to suit the width it is given.
 * JobsPageActions measures through a LayoutBuilder, header picks the arrangement from that width,
 * and button gives both buttons the same shape.
 */
#include "app/jobs/jobs_page_actions.h"

#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

const IconData kPlayIcon{0xe037};

Widget button(Widget (*kind)(ButtonArgs), const char* key, IconData icon, std::string label,
              std::function<void()> onPressed) {
  // The callback is wrapped, so a button whose handler was left empty still gets a non-empty
  // onPressed, and a press on it does nothing.
  return kind({.key = ValueKey(key),
               .onPressed =
                   [cb = std::move(onPressed)] {
                     if (cb) cb();
                   },
               .child = Row({.mainAxisSize = MainAxisSize::min,
                             .spacing = 6,
                             .children = {Icon(icon, {.size = 18}), Text(std::move(label))}})});
}

Widget header(BuildContext& context, double width, const JobsPageActionsProps& p) {
  const auto& theme = WexloomTheme::of(context);
  auto& l10n = AppLocalizations::of(context);
  Widget title = Text(l10n.navJobs(), {.style = theme.headlineSmall()});
  // Without the actions the title stands alone, so neither the width nor the callbacks matter.
  if (!p.showActions) return Row({.children = {std::move(title)}});
  Widget start = button(OutlinedButton, "jobs-start-job", kPlayIcon, l10n.startJob(), p.onStartJob);
  Widget add = button(FilledButton, "jobs-add-job", Icons::add, l10n.addJob(), p.onAddJob);
  // The limit itself counts as wide: 560 gives one row, 559 the column. With 16 of padding on each
  // side, a width of 560 leaves 528 for the row.
  if (width >= kJobsHeaderOneRowWidth) {
    return Row({.key = ValueKey("jobs-header-row"),
                .children = {std::move(title), Spacer(), std::move(start), SizedBox({.width = 8}),
                             std::move(add)}});
  }
  return Column(
      {.key = ValueKey("jobs-header-column"),
       .crossAxisAlignment = CrossAxisAlignment::start,
       .mainAxisSize = MainAxisSize::min,
       .spacing = 8,
       .children = {
           std::move(title),
           Wrap({.spacing = 8, .runSpacing = 8, .children = {std::move(start), std::move(add)}})}});
}

}  // namespace

Widget JobsPageActions(JobsPageActionsProps p) {
  // The builder runs during layout, after this function has returned, so it captures its own copy
  // of the props.
  return LayoutBuilder({.key = std::move(p.key),
                        .builder = [p](BuildContext& context, const BoxConstraints& c) -> Widget {
                          // The width is taken before the header's own padding, so the rule
                          // follows the page's width.
                          return Padding({.padding = EdgeInsets::fromLTRB(16, 16, 16, 0),
                                          .child = header(context, c.maxWidth, p)});
                        }});
}

}  // namespace app
