/*
 * Draws the campaigns home with its two tabs and carries out what the user picks for an e-mail
 * campaign. _load reads the campaigns and the 30-day figures and puts them into the state
 * together, and build turns that state into the card and the tiles. Tapping a tile opens a sheet
 * that does no work itself: it hands back a CampaignAction, which _showCampaignActions runs once
 * the sheet has closed. Sending and deleting ask through confirm first. Changes are not patched
 * into the list; it is loaded again, and for the composer pages only when they close with true.
 */
#include "app/marketing/campaigns_hub_widget.h"

#include <any>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "app/marketing/postcard_designer_widget.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/marketing/email_campaign_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

// Counts that were never set read as 0. An active automation with 90 days and 4 sent gives
// "Automated — running every 90 days · 4 sent so far"; without days it shows "?" in place of the
// number.
std::string CampaignsHubWidget::subtitleOf(const MarketingCampaignsRow& c) {
  const std::string status = c.status();
  const std::string sent = std::to_string(c.sentCount().value_or(0));
  if (status == "sent") {
    // The date is optional even for a sent campaign, so it is tested before use and left blank if
    // absent. It is shown in local time, so a send close to midnight can carry a different day
    // than it has in UTC.
    const auto at = c.sentAt();
    return "Sent " + (at ? intl::formatDate("yMMMd", at->toLocal()) : std::string()) + " · " +
           sent + " delivered, " + std::to_string(c.failedCount().value_or(0)) + " failed";
  }
  if (status == "automated_active") {
    const auto days = c.automationTriggerDays();
    return "Automated — running every " + (days ? std::to_string(*days) : std::string("?")) +
           " days · " + sent + " sent so far";
  }
  if (status == "automated_paused") return "Automated — paused · " + sent + " sent so far";
  if (status == "failed") return "Send failed";
  // Drafts end up here, and so does any status not named above, such as "queued". The icon and the
  // sheet's buttons treat unknown statuses as drafts too, so the three places have to change
  // together.
  return "Draft — not sent yet";
}

namespace {

using namespace ui;

const IconData kHubIcon{0xef49}, kSentIcon{0xe92d}, kRepeatIcon{0xe040}, kPausedIcon{0xe036},
    kDraftIcon{0xe151};

// Tests the same statuses as subtitleOf, so that a tile's icon and its line agree. A new status
// needs a branch in both.
IconData statusIcon(const std::string& status) {
  if (status == "sent") return kSentIcon;
  if (status == "automated_active") return kRepeatIcon;
  if (status == "automated_paused") return kPausedIcon;
  if (status == "failed") return Icons::error;
  return kDraftIcon;
}

// What the campaign's sheet hands back.
enum class CampaignAction { edit, send, pause, resume, remove };

// The pointer form of any_cast gives null instead of throwing when the value is empty or of
// another type. A page closed without a result therefore counts as false, and so would an int 1;
// only a bool that is true passes.
bool poppedTrue(const std::any& result) {
  const bool* b = std::any_cast<bool>(&result);
  return b && *b;
}

// Keeps what the last load brought and which of three views the e-mail tab shows. The actions are
// coroutines started from callbacks, and they affect the list only by running _load again.
class CampaignsHubState : public State<CampaignsHubWidget> {
 public:
  void initState() override {
    // The length has to match the two tabs and the two views given in build.
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 2, .vsync = this});
    // The floating button belongs to the e-mail tab only.
    tabs_->addListener([this] { setState([] {}); });
    (void)_load();
  }
  void dispose() override { tabs_.reset(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Stays empty on the postcards tab, which leaves the scaffold without a button.
    Widget fab;
    if (tabs_->index() == 0) {
      fab = FloatingActionButton::extended({.key = ValueKey("campaigns-new"),
                                            .onPressed = [this] { (void)_create(); },
                                            .icon = Icon(Icons::add),
                                            .label = Text("New Campaign")});
    }
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Campaigns"}),
        .body = Column(
            {.crossAxisAlignment = CrossAxisAlignment::stretch,
             .children = {TabBar({.key = ValueKey("campaigns-tabs"),
                                  .controller = tabs_,
                                  .tabs = {{.text = "Email"}, {.text = "Postcards"}},
                                  .labelColor = theme.primaryText()}),
                          Expanded({.child = TabBarView({.controller = tabs_,
                                                         .children = {emailTab(context),
                                                                      postcardsTab(context)}})})}}),
        .floatingActionButton = fab,
    });
  }

 private:
  Widget postcardsTab(BuildContext&) {
    return make<PostcardDesignerWidget>(PostcardDesignerProps{.key = ValueKey("campaigns-postcards")});
  }

  // Shows one of three things: the spinner, the failure with its retry, or the list. The order of
  // the tests matters: loading_ comes first, so a reload replaces whatever was there, and error_
  // comes before the list, so rows from an earlier load don't appear under a failed one.
  Widget emailTab(BuildContext& context) {
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("campaigns-loading")}));
    if (error_) {
      return BaltruneLoadFailure(
          "Could not load campaigns.", *error_, [this] { (void)_load(); }, "campaigns-retry");
    }
    const auto& theme = WexloomTheme::of(context);
    TextStyle bold = theme.bodyLarge();
    bold.fontWeight = 700;
    TextStyle small = theme.bodySmall();
    small.color = theme.secondaryText();
    // Each figure expands, so the three share the row evenly. The labels bring their own leading
    // space: 0 and " sent" make "0 sent".
    auto figure = [&](std::int64_t n, const char* label, const char* key) {
      return Expanded(
          {.child = Text(std::to_string(n) + label,
                         {.key = ValueKey(key), .style = bold, .textAlign = TextAlign::center})});
    };
    std::vector<Widget> children = {Card({
        .key = ValueKey("campaigns-insights"),
        .child = Padding(
            {.padding = EdgeInsets::all(16),
             .child = Column(
                 {.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .spacing = 8,
                  .children = {Text("Last 30 days", {.style = theme.titleMedium()}),
                               Row({.children = {figure(sent_, " sent", "campaigns-sent"),
                                                 figure(failed_, " failed", "campaigns-failed"),
                                                 figure(booked_, " booked", "campaigns-booked")}}),
                               Text("Booked = clients who got a campaign then opened a new job.",
                                    {.style = small})}})}),
    })};
    // Counts e-mail campaigns only, since _load drops the rest. An organization that has nothing
    // but postcards sees this text too, below a card that is shown in either case.
    if (campaigns_.empty()) {
      children.push_back(Padding(
          {.padding = EdgeInsets::all(24),
           .child = Column(
               {.key = ValueKey("campaigns-empty"),
                .spacing = 12,
                .children = {Icon(kHubIcon, {.size = 48, .color = theme.secondaryText()}),
                             Text("No campaigns yet", {.style = theme.titleMedium()}),
                             Text("Send a one-time email blast or set up an automated win-back "
                                  "for clients you haven't seen in a while.",
                                  {.textAlign = TextAlign::center})}})}));
    }
    for (const auto& c : campaigns_) {
      // The key comes from the campaign's id, so a tile stays tied to its campaign when a reload
      // changes the order. The tap handler holds its own copy of the row, because _load replaces
      // campaigns_.
      children.push_back(ListTile({.key = ValueKey("campaign-" + std::to_string(c.id())),
                                   .leading = Icon(statusIcon(c.status())),
                                   .title = Text(c.name()),
                                   .subtitle = Text(CampaignsHubWidget::subtitleOf(c)),
                                   .trailing = Icon(Icons::chevron_right),
                                   .onTap = [this, c] { (void)_showCampaignActions(c); }}));
    }
    // The indicator gets the load's future, so it can tell when the refresh has finished.
    return RefreshIndicator(
        {.onRefresh = [this] { return _load().future(); },
         .child = SingleChildScrollView(
             {.key = ValueKey("campaigns-list"),
              .padding = EdgeInsets::fromLTRB(16, 16, 16, 96),
              .child =
                  BaltruneMaxWidth(720, Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .spacing = 8,
                                                .children = std::move(children)}))})});
  }

  // Does not wait for the snack bar, so a caller can go straight on to reload while the message is
  // showing.
  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.key = ValueKey("campaigns-snack"), .content = Text(text)})));
  }

  // Errors from the service end inside this method as text in error_, so callers may drop the task
  // or wait for it without handling a failed load themselves.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      // Clears the old message, so that a retry that works doesn't end on the earlier failure.
      error_.reset();
    });
    try {
      auto& service = EmailCampaignService::instance();
      // The two reads run one after the other, and no row or figure changes until both are in. If
      // the second fails, the campaigns already read are dropped and the error is shown.
      auto all = co_await service.listCampaigns();
      const auto insights = co_await service.hubInsights();
      std::vector<MarketingCampaignsRow> email;
      // Campaigns of every channel come back from the service; postcards have their own tab. The
      // rows are moved out, so the full list must not be read after this loop.
      for (auto& c : all)
        if (c.channel() == "email") email.push_back(std::move(c));
      // A single setState, so the list and the figures on screen come from the same load.
      setState([&] {
        campaigns_ = std::move(email);
        sent_ = insights.sent30d;
        failed_ = insights.failed30d;
        booked_ = insights.clientsBooked;
        loading_ = false;
      });
    } catch (...) {
      AppLogger::error("CampaignsHubWidget", "Load failed", std::current_exception());
      // loading_ has to be cleared on this path as well, or the spinner would hide the error and
      // its retry button for good.
      setState([&] {
        error_ = base::describeError(std::current_exception());
        loading_ = false;
      });
    }
  }

  // Waits until the composer closes. Leaving it without a result of true keeps the list as it is
  // and saves a load.
  Task<> _create() {
    const auto result = co_await Router::of(context()).push("/campaigns/new");
    if (poppedTrue(result)) co_await _load();
  }

  // Takes the row by value because the coroutine pauses several times, and a reload in the
  // meantime could destroy the row it was started from.
  Task<> _showCampaignActions(MarketingCampaignsRow c) {
    const std::string status = c.status();
    std::optional<std::int64_t> booked;
    try {
      // Only a sent campaign has bookings to ask for. A failure here is logged and leaves booked
      // empty, so the sheet still opens, just without that line; a real 0 is shown as "0
      // client(s)".
      if (status == "sent") booked = co_await EmailCampaignService::instance().jobsBookedSince(c);
    } catch (...) {
      AppLogger::error("CampaignsHubWidget", "Bookings failed", std::current_exception());
    }
    const std::string name = c.name(), subtitle = CampaignsHubWidget::subtitleOf(c);
    const auto action = co_await showModalBottomSheet<CampaignAction>(
        context(),
        {.builder =
             [name, subtitle, status, booked](BuildContext& ctx) {
               const auto& theme = WexloomTheme::of(ctx);
               BuildContext* c = &ctx;
               // Builds a button callback that closes the sheet with the given action. Here c is
               // the sheet's context, hiding the campaign of the same name, so the pop closes the
               // sheet and not the hub.
               auto pick = [c](CampaignAction a) { return [c, a] { Navigator::pop(*c, a); }; };
               auto wide = [](Widget w) { return SizedBox({.width = kUnbounded, .child = w}); };
               std::vector<Widget> rows = {Text(name, {.style = theme.titleLarge()}),
                                           Text(subtitle)};
               if (status == "sent" && booked) {
                 rows.push_back(
                     Text(std::to_string(*booked) + " client(s) booked a new job after this send.",
                          {.key = ValueKey("campaign-booked")}));
               }
               // True for a draft and for any status other than the four listed, so "queued" can
               // be edited and sent. A failed campaign gets neither button and can only be
               // deleted.
               if (status == "draft" || (status != "sent" && status != "automated_active" &&
                                         status != "automated_paused" && status != "failed")) {
                 rows.push_back(wide(OutlinedButton({.key = ValueKey("campaign-edit"),
                                                     .onPressed = pick(CampaignAction::edit),
                                                     .child = Text("Edit draft")})));
                 rows.push_back(wide(FilledButton({.key = ValueKey("campaign-send"),
                                                   .onPressed = pick(CampaignAction::send),
                                                   .child = Text("Send Now")})));
               }
               if (status == "automated_active") {
                 rows.push_back(wide(OutlinedButton({.key = ValueKey("campaign-pause"),
                                                     .onPressed = pick(CampaignAction::pause),
                                                     .child = Text("Pause automation")})));
               }
               if (status == "automated_paused") {
                 rows.push_back(wide(OutlinedButton({.key = ValueKey("campaign-resume"),
                                                     .onPressed = pick(CampaignAction::resume),
                                                     .child = Text("Resume automation")})));
               }
               rows.push_back(wide(TextButton({.key = ValueKey("campaign-delete"),
                                               .onPressed = pick(CampaignAction::remove),
                                               .child = Text("Delete campaign")})));
               return Padding({.padding = EdgeInsets::fromLTRB(16, 0, 16, 24),
                               .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min,
                                                .spacing = 12,
                                                .children = std::move(rows)})});
             },
         .showDragHandle = true});
    // The sheet was closed without a choice: nothing has changed, so nothing is loaded.
    if (!action) co_return;
    auto& service = EmailCampaignService::instance();
    try {
      switch (*action) {
        // Returns on its own instead of breaking out, because the load at the end would run even
        // when the editor was left without saving.
        case CampaignAction::edit: {
          const auto result = co_await Router::of(context()).push(
              "/campaigns/edit", base::Json{{"campaignId", c.id()}});
          if (poppedTrue(result)) co_await _load();
          co_return;
        }
        // _send asks, reports and reloads by itself, so returning here avoids a second load.
        case CampaignAction::send:
          co_await _send(c);
          co_return;
        case CampaignAction::pause:
          co_await service.pauseAutomation(c.id());
          break;
        case CampaignAction::resume:
          co_await service.resumeAutomation(c.id());
          break;
        case CampaignAction::remove: {
          // A refused question leaves the method at once, before anything is deleted or loaded.
          if (!co_await confirm("Delete campaign?",
                                "This removes \"" + name + "\" and its send history.", "Delete"))
            co_return;
          co_await service.deleteCampaign(c.id());
          break;
        }
      }
    } catch (...) {
      // After an error the code goes on to the load below, so the list shows what the backend
      // holds whether the change went through or not.
      AppLogger::error("CampaignsHubWidget", "Change failed", std::current_exception());
      snack(base::describeError(std::current_exception()));
    }
    co_await _load();
  }

  // The texts are taken by value, since they must outlive the caller's temporaries while the
  // dialog is open.
  Task<bool> confirm(std::string title, std::string text, std::string yes) {
    const auto answer = co_await showDialog<bool>(
        context(), {.builder = [title, text, yes](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog(
              {.key = ValueKey("campaigns-confirm"),
               .title = Text(title),
               .content = Text(text),
               .actions = {TextButton({.key = ValueKey("campaigns-confirm-cancel"),
                                       .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                       .child = Text("Cancel")}),
                           FilledButton({.key = ValueKey("campaigns-confirm-yes"),
                                         .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                         .child = Text(yes)})}});
        }});
    // A dialog closed without either button gives no answer, which counts as no.
    co_return answer.value_or(false);
  }

  Task<> _send(MarketingCampaignsRow c) {
    if (!co_await confirm(
            "Send campaign now?",
            "This will email everyone currently matching \"" + c.name() + "\"'s segment.", "Send"))
      co_return;
    // Put up before the request starts, so the user sees something during the wait.
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.key = ValueKey("campaigns-sending"),
                  .content = Text("Sending…"),
                  .duration = std::chrono::seconds(4)})));
    // A refusal comes back as text, for instance when a member who is no admin tries to send, and
    // is shown word for word. No value means that the send went through. The list is loaded again
    // in both cases.
    const auto error = co_await EmailCampaignService::instance().sendNow(c.id());
    snack(error.value_or("Campaign sent."));
    co_await _load();
  }

  std::shared_ptr<TabController> tabs_;
  // Starts as true, so the first build shows the spinner and not an empty list.
  bool loading_ = true;
  // Set only while the latest finished load is a failed one; having a value is what selects the
  // failure view.
  std::optional<std::string> error_;
  // E-mail campaigns only, in the order in which the service lists them.
  std::vector<MarketingCampaignsRow> campaigns_;
  std::int64_t sent_ = 0, failed_ = 0, booked_ = 0;
};

}  // namespace

CampaignsHubWidget::CampaignsHubWidget(ui::Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<ui::StateBase> CampaignsHubWidget::createState() const {
  return std::make_shared<CampaignsHubState>();
}

}  // namespace app
