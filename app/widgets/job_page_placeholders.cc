#include "app/widgets/job_page_placeholders.h"

#include "app/widgets/placeholder_section.h"
#include "engine/widgets/snack_bar.h"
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

base::Future<void> SmsInboxWidget::openForClient(BuildContext& context, std::optional<std::int64_t>,
                                                 std::function<void()>, std::string, std::string) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(
      SnackBar({.content = Text(kSmsInboxNotAvailableYet)})));
  co_return;
}

}  // namespace app
