/*
 * Lists an organization's pending time-off requests as cards and sends each decision to the
 * backend. load() fetches a context and a snapshot, keeps both in the state, and build() draws a
 * spinner, a failure with Retry, an empty notice or the list from them. decide() has the request
 * reviewed and then loads again, so the list shows the backend's state rather than a local edit;
 * an approved sick day goes on to the coverage step after that. The injected actions must be
 * filled in before the first load, which initState() sees to.
 */
#include "app/schedule/schedule_approvals_screen.h"

#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "app/schedule/sick_coverage_sheet.h"
#include "app/services/identity/auth_service.h"
#include "app/services/time_off/pto_math.h"
#include "app/services/time_off/pto_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

// Fits the coverage sheet to the shape of the `coverSick` action by dropping its answer; the
// approval already stands when it opens.
static base::Future<void> coverSick(ui::BuildContext& context, PtoRequest request,
                                    std::string name) {
  (void)co_await showSickCoverageSheet(context, std::move(request), std::move(name));
}

namespace {

using namespace ui;

const IconData kAttachFile{0xe226};
const IconData kBrokenImage{0xe3ad};

// Fills each empty member on its own, so a caller can replace one and keep the others. The
// defaults are called at the time of use, so a context is obtained anew for each load, decision
// and photo.
ScheduleApprovalsActions withDefaults(ScheduleApprovalsActions a) {
  if (!a.context) a.context = [] { return SyncContext::current(); };
  if (!a.canManage) a.canManage = [] { return AuthService::instance().canManageOrganization(); };
  if (!a.coverSick) a.coverSick = coverSick;
  return a;
}

// ctx_ and snapshot_ change together, in one setState after a successful load, and therefore
// belong to the same load. A failed load leaves both as they were and sets loadError_.
class ScheduleApprovalsState : public State<ScheduleApprovalsScreen> {
 public:
  void initState() override {
    actions_ = withDefaults(widget().actions);
    load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    return Scaffold({.appBar = BaltruneAppBar({.title = "Time-off approvals",
                                               .leading = baltruneAppBarLeading(context)}),
                     .body = body(theme),
                     .backgroundColor = theme.primaryBackground()});
  }

 private:
  // The order of the checks matters: after a failed reload the earlier snapshot is still there,
  // and the error has to win over its outdated rows.
  Widget body(const WexloomTheme& theme) {
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("approvals-loading")}));
    if (loadError_) {
      return BaltruneLoadFailure(
          "Could not load time-off requests", *loadError_, [this] { load(); }, "approvals-retry");
    }
    if (!snapshot_ || snapshot_->pendingRequests.empty()) {
      TextStyle style = theme.bodyMedium();
      style.color = theme.secondaryText();
      return Center(Text("Nothing waiting.", {.style = style}));
    }
    // The rows hold what they show, so a later load cannot change a row under the list.
    auto shown = snapshot_;
    // Shared with the row builder like the snapshot, so names are worked out against the context
    // that came with these rows.
    auto ctx = std::make_shared<const SyncContext>(ctx_);
    // Asked once per build of the list, so its rows agree on whether they offer buttons.
    const bool manage = actions_.canManage();
    // Rows are built as they come into view, each with the fixed extent of 170 whatever lines it
    // holds; a line added to card() has to fit in that or the extent must grow.
    return ListViewBuilder({.key = ValueKey("approvals-list"),
                            .padding = EdgeInsets::all(16),
                            .itemCount = static_cast<int>(shown->pendingRequests.size()),
                            .itemBuilder =
                                [this, shown, ctx, manage](BuildContext& c, int index) {
                                  return card(c, *shown, *ctx, shown->pendingRequests[index],
                                              manage);
                                },
                            .itemExtent = 170});
  }

  Widget card(BuildContext& c, const PtoSnapshot& snapshot, const SyncContext& ctx,
              const PtoRequest& r, bool manage) {
    const auto& theme = WexloomTheme::of(c);
    const std::string id = std::to_string(r.id);
    std::vector<Widget> lines;
    lines.push_back(Text(
        ptoLeaveLabelFor(r.leaveType, snapshot.policies) + " \u00b7 " + ptoDateRange(r, "yMMMd"),
        {.style = theme.titleMedium()}));
    // The hours are rounded for display only: 15.5 reads "16 hours", while the request keeps 15.5.
    lines.push_back(Text(PtoService::nameFor(ctx, r.userId, snapshot.namesByUser) + " \u00b7 " +
                             ptoWholeHours(r.hours) + " hours",
                         {.style = theme.bodyMedium()}));
    // Only a missing or empty reason is left out; one made of spaces still gets its line.
    if (r.reason && !r.reason->empty()) {
      TextStyle style = theme.bodyMedium();
      style.color = theme.secondaryText();
      lines.push_back(Text(*r.reason, {.style = style}));
    }
    if (r.hasProof()) {
      const std::string proof = r.proofUrl.value_or("");
      lines.push_back(
          Align({.alignment = Alignments::centerLeft,
                 .child = TextButton({.key = ValueKey("approval-proof-" + id),
                                      .onPressed = [this, proof] { viewSummons(proof); },
                                      .child = Row({.mainAxisSize = MainAxisSize::min,
                                                    .spacing = 6,
                                                    .children = {Icon(kAttachFile, {.size = 18}),
                                                                 Text("View summons")}})})}));
    }
    // Deciding is for owners and administrators; anyone else reads the list only.
    if (manage) {
      // `r` refers into the snapshot, so the buttons get their own copy and don't depend on how
      // long that snapshot lives.
      const PtoRequest request = r;
      lines.push_back(Row(
          {.spacing = 12,
           .children = {FilledButton({.key = ValueKey("approval-approve-" + id),
                                      .onPressed = [this, request] { decide(request, true); },
                                      .child = Text("Approve")}),
                        OutlinedButton({.key = ValueKey("approval-decline-" + id),
                                        .onPressed = [this, request] { decide(request, false); },
                                        // The default outline hardly shows on dark cards.
                                        .style = {.side = BorderSide{.color = theme.primary()}},
                                        .child = Text("Decline")})}}));
    }
    return Card({.key = ValueKey("approval-" + id),
                 .color = theme.secondaryBackground(),
                 .elevation = 0,
                 .margin = EdgeInsets::fromLTRB(0, 0, 0, 12),
                 .child = Padding({.padding = EdgeInsets::all(16),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .spacing = 8,
                                                    .children = std::move(lines)})})});
  }

  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  // Runs at the start, on Retry and after a decision. Failures end up in loadError_ instead of
  // reaching the caller, which is why decide() can carry on after a reload that failed.
  Task<> load() {
    // The first load starts inside initState() with loading_ already true, so there is nothing to
    // change and setState is not called there.
    if (!loading_ || loadError_) {
      setState([&] {
        loading_ = true;
        loadError_.reset();
      });
    }
    try {
      // Both results stay local until the two calls have succeeded, so a failure in the second
      // can't pair a new context with an old snapshot.
      SyncContext ctx = co_await actions_.context();
      PtoSnapshot snapshot = co_await PtoService::load(ctx);
      setState([&] {
        ctx_ = std::move(ctx);
        snapshot_ = std::make_shared<const PtoSnapshot>(std::move(snapshot));
        loading_ = false;
      });
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      base::debugConsole("ScheduleApprovalsScreen load: " + base::describeError(error));
      setState([&] {
        loading_ = false;
        loadError_ = ptoErrorMessage(error);
      });
    }
  }

  // The request is taken by value: it has to survive the reload, which replaces the rows it came
  // from.
  Task<> decide(PtoRequest request, bool approve) {
    try {
      SyncContext ctx = co_await actions_.context();
      // A refusal throws and skips the reload, so the row stays and the snack bar gives the
      // reason.
      const PtoRequest updated = co_await PtoService::review(ctx, request.id, approve);
      // A failed reload shows its own error with Retry.
      co_await load();
      // Goes by the record the backend returned, not by the card pressed: coverage follows only
      // when that record is a sick day and approved.
      if (!approve || updated.leaveType != "sick" || !updated.isApproved()) co_return;
      // The card's name won't do here: the owner's own request is listed under "You", but coverage
      // needs the real name. snapshot_ is still null if no load has ever succeeded, hence the
      // empty map.
      const std::string name = co_await PtoService::realName(
          ctx_, updated.userId,
          snapshot_ ? snapshot_->namesByUser : std::map<std::string, std::string>{});
      // An error from the coverage step lands in the same catch and snack bar, although the
      // approval itself has been made.
      co_await actions_.coverSick(context(), updated, name);
    } catch (...) {
      snack(ptoErrorMessage(std::current_exception()));
    }
  }

  Task<> viewSummons(std::string proof) {
    if (proof.empty()) co_return;
    std::string url;
    try {
      // The link is asked for at the press, not with the list. If that fails there is a snack bar
      // and no dialog.
      SyncContext ctx = co_await actions_.context();
      url = co_await PtoService::proofViewUrl(ctx, proof);
    } catch (...) {
      snack(ptoErrorMessage(std::current_exception()));
      co_return;
    }
    (void)co_await showDialogAny(
        context(), {.builder = [url](BuildContext& c) {
          // Close must pop with the dialog's own context, so its address is kept for the button.
          BuildContext* dialog = &c;
          const auto& theme = WexloomTheme::of(c);
          TextStyle hint = theme.bodyMedium();
          hint.color = theme.secondaryText();
          return AlertDialog(
              {.content = SizedBox(
                   {.width = 420,
                    .height = 420,
                    .child = ImageNetwork(
                        url,
                        {.key = ValueKey("approval-proof-image"),
                         .fit = BoxFit::contain,
                         .errorBuilder =
                             [hint](BuildContext&) {
                               // Reached when a link was given but the picture behind it did not
                               // load; the dialog stays open with this notice.
                               return Center(Column(
                                   {.mainAxisSize = MainAxisSize::min,
                                    .spacing = 8,
                                    .children = {
                                        Icon(kBrokenImage, {.size = 40, .color = hint.color}),
                                        Text("The photo could not be loaded.", {.style = hint})}}));
                             },
                         .placeholder =
                             [](BuildContext&) { return Center(CircularProgressIndicator()); }})}),
               .actions = {TextButton({.key = ValueKey("approval-proof-close"),
                                       .onPressed = [dialog] { Navigator::pop(*dialog); },
                                       .child = Text("Close")})}});
        }});
  }

  ScheduleApprovalsActions actions_;
  SyncContext ctx_;
  // Never altered in place: a load puts a new object here while rows still holding the old one
  // keep it alive.
  std::shared_ptr<const PtoSnapshot> snapshot_;
  // True from the start, so the first build shows the spinner and not "Nothing waiting."
  bool loading_ = true;
  std::optional<std::string> loadError_;
};

}  // namespace

ScheduleApprovalsScreen::ScheduleApprovalsScreen(ScheduleApprovalsActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> ScheduleApprovalsScreen::createState() const {
  return std::make_shared<ScheduleApprovalsState>();
}

}  // namespace app
