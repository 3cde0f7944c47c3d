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
}  // namespace

Widget JobsPageActions(JobsPageActionsProps p) {
  return LayoutBuilder(
      {.key = std::move(p.key),
       .builder = [p](BuildContext& context, const BoxConstraints& constraints) -> Widget {
         const auto& theme = WexloomTheme::of(context);
         auto& l10n = AppLocalizations::of(context);
         Widget title = Text(l10n.navJobs(), {.style = theme.headlineSmall()});
         if (!p.showActions) return Row({.children = {std::move(title)}});
         Widget start = OutlinedButton(
             {.key = ValueKey("jobs-start-job"),
              .onPressed = [cb = p.onStartJob] { if (cb) cb(); },
              .child = Row({.mainAxisSize = MainAxisSize::min,
                            .spacing = 6,
                            .children = {Icon(kPlayIcon, {.size = 18}), Text(l10n.startJob())}})});
         Widget add = FilledButton(
             {.key = ValueKey("jobs-add-job"),
              .onPressed = [cb = p.onAddJob] { if (cb) cb(); },
              .child = Row({.mainAxisSize = MainAxisSize::min,
                            .spacing = 6,
                            .children = {Icon(Icons::add, {.size = 18}), Text(l10n.addJob())}})});
         if (constraints.maxWidth >= kJobsHeaderOneRowWidth) {
           return Row({.key = ValueKey("jobs-header-row"),
                       .children = {std::move(title), Spacer(), std::move(start), SizedBox({.width = 8}),
                                    std::move(add)}});
         }
         return Column({.key = ValueKey("jobs-header-column"),
                        .crossAxisAlignment = CrossAxisAlignment::start,
                        .mainAxisSize = MainAxisSize::min,
                        .spacing = 8,
                        .children = {std::move(title),
                                     Wrap({.spacing = 8,
                                           .runSpacing = 8,
                                           .children = {std::move(start), std::move(add)}})}});
       }});
}

}  // namespace app
