/*
 * Turns the token from a portal link into a page a customer can read. load() asks the portal
 * service for the token's session and leaves either session_ or error_ behind; build() picks the
 * spinner, the error or the list from loading_ and error_. page() and entry() read session_
 * without testing it, so both depend on load() setting error_ whenever no session came back.
 * Pulling the list down runs load() again, which brings the spinner back until the answer is in.
 */
#include "app/portal/machine_status_portal_widget.h"

#include <limits>

#include "app/services/machines/machine_portal_service.h"
#include "app/services/machines/machine_process_update_service.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

// One text serves every refusal: an empty session carries no reason, so an unknown token and an
// expired one read the same to the visitor.
constexpr const char* kInvalid = "This status link is invalid or has expired.";
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The two patterns are formatted apart and joined with a space, both from the local time. With the
// process in UTC, 2026-03-04T09:00Z reads "Mar 4, 2026 9:00 AM" in US English.
std::string updateTime(const base::DateTime& when) {
  const auto local = when.toLocal();
  return intl::formatDate("yMMMd", local) + " " + intl::formatDate("jm", local);
}

class MachineStatusPortalState : public State<MachineStatusPortalWidget> {
 public:
  void initState() override { base::unawaited(load()); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("machine-status-loading")}));
    } else if (error_) {
      body = Center(Padding({.padding = EdgeInsets::all(24),
                             .child = Text(*error_, {.key = ValueKey("machine-status-error"),
                                                     .style = theme.bodyLarge(),
                                                     .textAlign = TextAlign::center})}));
    } else {
      body = RefreshIndicator({.onRefresh = [this] { return load(); }, .child = page(context)});
    }
    return Scaffold({.body = std::move(body), .backgroundColor = theme.primaryBackground()});
  }

 private:
  Widget page(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const MachinePortalSession& s = *session_;
    const auto muted = theme.bodyMedium().merge({.color = theme.secondaryText()});
    // The fallback name covers an absent name only. An empty string would be drawn as it is, so a
    // company with a blank name has to arrive here as nullopt.
    std::vector<Widget> items{
        Text(s.organizationName.value_or("Baltrune"), {.style = theme.headlineSmall()}),
        Text("Machine status", {.style = muted}),
        SizedBox({.height = 12}),
        Text(s.machine.title(), {.style = theme.titleLarge()}),
    };
    const std::string subtitle = s.machine.subtitle();
    if (!subtitle.empty()) items.push_back(Text(subtitle, {.style = muted}));
    items.push_back(SizedBox({.height = 8}));
    items.push_back(Text(s.machine.statusLabel(),
                         {.key = ValueKey("machine-status-label"),
                          .style = theme.titleMedium().merge(
                              {.color = theme.primary(), .fontWeight = 600})}));
    items.push_back(SizedBox({.height = 20}));
    items.push_back(Text("Updates", {.style = theme.titleMedium()}));
    items.push_back(SizedBox({.height = 8}));
    if (s.updates.empty()) {
      items.push_back(Text("No customer-visible updates yet.", {.style = muted}));
    }
    // The index, not the update, goes to entry(), because it also forms the widget keys: the first
    // update drawn is "machine-update-0". The order is the session's; nothing is sorted here.
    for (std::size_t i = 0; i < s.updates.size(); ++i) items.push_back(entry(context, i));
    items.push_back(SizedBox({.height = 24}));
    items.push_back(Center(Text("Powered by Baltrune", {.style = theme.bodySmall().merge(
                                                            {.color = theme.secondaryText()})})));
    return Align(
        {.alignment = Alignments::topCenter,
         .child = ConstrainedBox(
             {.constraints = BoxConstraints{.maxWidth = 720},
              .child = ListView({.key = ValueKey("machine-status-list"),
                                 .padding = EdgeInsets::fromLTRB(
                                     20, 24, 20, scrollBottomInset(context, 32)),
                                 .children = std::move(items)})})});
  }

  Widget entry(BuildContext& context, std::size_t index) {
    const auto& theme = WexloomTheme::of(context);
    const MachineProcessUpdate& u = session_->updates[index];
    const auto muted = theme.bodySmall().merge({.color = theme.secondaryText()});
    std::vector<Widget> lines{
        Text(updateTime(u.createdAt), {.style = muted}),
        Text(std::string(MachineProcessUpdate::labelForStage(u.lifecycleStage)) + " · " +
                 std::string(MachineProcessUpdate::labelForProcess(u.processType)),
             {.style = theme.bodyMedium().merge({.fontWeight = 600})}),
    };
    if (u.title && !u.title->empty()) lines.push_back(Text(*u.title, {.style = theme.titleSmall()}));
    if (u.notes && !u.notes->empty()) lines.push_back(Text(*u.notes, {.style = theme.bodyMedium()}));
    if (const auto url = MachineProcessUpdateService::publicPhotoUrl(u.photoPath)) {
      // The infinite width stretches the photo to the column while the height stays 220, and cover
      // crops what is left over. At the full 720 limit, less 20 of padding on each side, a 320 by
      // 200 photo is scaled to 680 by 425 and shows 220 of that height.
      lines.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
           .child = ClipRRect(
               {.borderRadius = BorderRadius::circular(12),
                .child = ImageNetwork(*url, {.key = ValueKey("machine-update-photo-" +
                                                             std::to_string(index)),
                                             .width = kInfinity,
                                             .height = 220,
                                             .fit = BoxFit::cover,
                                             .errorBuilder = [](BuildContext&) {
                                               // A photo that can't be loaded takes no room of its
                                               // own, so the update keeps its texts and divider.
                                               return SizedBoxShrink();
                                             }})})}));
    }
    lines.push_back(Divider({.height = 24}));
    return Column({.key = ValueKey("machine-update-" + std::to_string(index)),
                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                   .spacing = 4,
                   .children = std::move(lines)});
  }

  base::Future<void> load() {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    auto session = co_await MachinePortalService::instance().resolveToken(widget().token);
    // The page may have been closed during the wait, and setState must not run on a state that is
    // no longer mounted.
    if (!mounted()) co_return;
    setState([&] {
      loading_ = false;
      // session_ is filled before it is tested, so a token refused on a refresh also replaces the
      // session shown before.
      session_ = std::move(session);
      if (!session_) error_ = kInvalid;
    });
  }

  // Starts true so that no build reaches page() before session_ has been filled.
  bool loading_ = true;
  std::optional<MachinePortalSession> session_;
  std::optional<std::string> error_;
};

}  // namespace

MachineStatusPortalWidget::MachineStatusPortalWidget(std::string token, ui::Key key)
    : StatefulWidget(std::move(key)), token(std::move(token)) {}

std::shared_ptr<ui::StateBase> MachineStatusPortalWidget::createState() const {
  return std::make_shared<MachineStatusPortalState>();
}

}  // namespace app
