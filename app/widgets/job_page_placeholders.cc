#include "app/widgets/job_page_placeholders.h"

#include "app/l10n/app_localizations.h"
#include "app/widgets/brand.h"
#include "app/widgets/not_available_screen.h"
#include "app/widgets/placeholder_section.h"
#include "engine/core/navigator.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

Widget JobAddonRequestsCard(std::string, bool, Key key) {
  return PlaceholderSection(std::move(key), "JobAddonRequestsCard");
}

Widget VisitPrepCard(std::string, bool, Key key) {
  return PlaceholderSection(std::move(key), "VisitPrepCard");
}

Widget JobHousePlanCard(std::string, Key key) {
  return PlaceholderSection(std::move(key), "JobHousePlanCard");
}

base::Future<void> SmsInboxWidget::openForClient(BuildContext& context,
                                                 std::optional<std::int64_t> clientId,
                                                 std::function<void()> fallback, std::string phone,
                                                 std::string displayName) {
  // The thread is keyed by the phone's digits, or the phone as given when it has none.
  std::string thread;
  for (char c : phone)
    if (c >= '0' && c <= '9') thread += c;
  if (thread.empty()) thread = phone;
  std::vector<std::pair<std::string, std::string>> arguments = {{"thread", thread},
                                                                {"name", displayName}};
  if (clientId) arguments.insert(arguments.begin(), {"clientId", std::to_string(*clientId)});
  co_await Navigator::push(
      context, PageRoute([arguments, fallback](BuildContext& page) {
        const std::string title = screenTitle("SmsInboxWidget");
        std::vector<Widget> lines{
            Icon(Icons::construction, {.size = 40}),
            SizedBox({.height = 12}),
            Text(title, {.style = TextStyle{.fontSize = 20, .fontWeight = 600},
                         .textAlign = TextAlign::center}),
            SizedBox({.height = 8}),
            Text(kSmsInboxNotAvailableYet, {.textAlign = TextAlign::center}),
            SizedBox({.height = 16}),
        };
        for (const auto& [name, value] : arguments)
          lines.push_back(Text(name + ": " + value, {.key = ValueKey("arg-" + name),
                                                     .style = TextStyle{.fontSize = 12},
                                                     .textAlign = TextAlign::center}));
        if (fallback) {
          BuildContext* ctx = &page;
          lines.push_back(SizedBox({.height = 16}));
          lines.push_back(
              FilledButton({.key = ValueKey("sms-inbox-fallback"),
                            .onPressed =
                                [ctx, fallback] {
                                  Navigator::pop(*ctx);
                                  fallback();
                                },
                            .child = Text(AppLocalizations::of(page).callOrEmailInstead())}));
        }
        return Scaffold({
            .appBar = BaltruneAppBar({.title = title}),
            .body = Center(Padding({.padding = EdgeInsets::all(24),
                                    .child = Column({.mainAxisSize = MainAxisSize::min,
                                                     .children = std::move(lines)})})),
        });
      }));
}

}  // namespace app
