/*
 * Draws the weekly buy list and turns it into one purchase request. The state fills in missing
 * sources, then starts a load that clears lines_ and error_ and sets one of them when it ends.
 * build chooses between spinner, failure message and list from those two fields. The send button
 * hands a copy of the list to the request source, and a success moves on to the purchase requests
 * screen. After each wait the code checks mounted() before it touches the state, since the user
 * may have left by then.
 */
#include "app/manufacturing/make_buy_week_screen.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "app/services/planning/make_buy_week_service.h"
#include "app/services/purchasing/purchase_request_service.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

namespace {

using namespace ui;

const IconData kCartCheckout{0xeb88};

// Reads the exception being handled, so call it inside a catch block; elsewhere
// std::current_exception() is null.
std::string problemText() { return base::describeError(std::current_exception()); }

}  // namespace

// Infinity, NaN and whole values from 1e15 up take the two-decimal branch. Rounding can make a
// fraction look whole but keeps its decimals: 2.999 gives "3.00", while 3 gives "3".
std::string buyWeekQuantity(double value) {
  char text[64];
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    std::snprintf(text, sizeof text, "%.0f", value);
  else
    std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

class MakeBuyWeekScreenState : public State<MakeBuyWeekScreen> {
 public:
  void initState() override {
    // A copy, so the defaults below fill this state's sources and leave the widget's alone. The
    // two are tested separately, so a caller may supply one and get the service for the other.
    sources_ = widget().sources;
    if (!sources_.load) sources_.load = [] { return MakeBuyWeekService::instance().load(); };
    if (!sources_.request)
      sources_.request = [](std::vector<BuyWeekLine> lines) {
        return PurchaseRequestService::instance().createFromBuyWeek(std::move(lines));
      };
    (void)_reload();
  }

  Widget build(BuildContext& context) override {
    std::weak_ptr<MakeBuyWeekScreenState> weak = selfAs<MakeBuyWeekScreenState>();
    Widget body;
    // _reload empties both fields, so neither being set means a load is still running. A pull to
    // refresh therefore swaps the list for the spinner too.
    if (!lines_ && !error_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("buy-week-loading")}));
    } else {
      // The callback holds the state weakly, so it does not keep a closed screen alive. Once
      // locked, s keeps the state alive until the awaited reload ends.
      body = RefreshIndicator({.onRefresh = [weak]() -> base::Future<void> {
                                 if (auto s = weak.lock(); s && s->mounted()) co_await s->_reload().future();
                               },
                               .child = content(context)});
    }
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Buy this week", .leading = baltruneAppBarBack(context, "/make")}),
        .body = std::move(body),
    });
  }

 private:
  // Needs lines_ or error_ to be set, which build checks. error_ is handled first, so lines_ has a
  // value when it is dereferenced below.
  Widget content(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    if (error_)
      return ListView({.children = {BaltruneLoadFailure("Could not load the buy list", *error_,
                                                        [this] { (void)_reload(); }, "buy-week-retry")}});
    const auto& lines = *lines_;
    if (lines.empty())
      return ListView({.padding = EdgeInsets::all(24),
                       .children = {Text("Nothing to buy.", {.style = theme.titleLarge()}),
                                    SizedBox({.height = 8}),
                                    Text("When a build or job is short, it shows up here. One list. One store run.",
                                         {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})})}});
    std::vector<Widget> children{
        Text("Buy these " + std::to_string(lines.size()) + " things this week.", {.style = theme.titleLarge()}),
        Text("Builds and jobs already counted. On-hand is subtracted.",
             {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const BuyWeekLine& l = lines[i];
      // Example: due this week, quantity 7, unit "ea", 2.5 on hand and an empty why() give "This
      // week · Buy 7 ea · have 2.50". The "Buy" part is added unconditionally, so the subtitle is
      // not left blank.
      std::vector<std::string> parts;
      if (l.dueThisWeek) parts.push_back("This week");
      parts.push_back("Buy " + buyWeekQuantity(l.quantity) + (l.unit ? " " + *l.unit : ""));
      if (l.onHand > 0) parts.push_back("have " + buyWeekQuantity(l.onHand));
      const std::string why = l.why();
      if (!why.empty()) parts.push_back(why);
      std::string subtitle;
      for (const auto& p : parts) subtitle += (subtitle.empty() ? "" : " \u00b7 ") + p;
      children.push_back(Card({.key = ValueKey("buy-week-line-" + std::to_string(i)),
                               .child = ListTile({.title = Text(l.label),
                                                  .subtitle = Text(subtitle),
                                                  .trailing = l.estimatedCost
                                                                  ? Text(ZivoZoreEngine::money(*l.estimatedCost))
                                                                  : Widget()})}));
    }
    // While creating_ is set the button gets an empty callback, so a second press has no request
    // to start.
    children.push_back(FilledButton(
        {.key = ValueKey("buy-week-send"),
         .onPressed = creating_ ? std::function<void()>() : [this] { (void)_makeRequest(*lines_); },
         .child = Row({.mainAxisSize = MainAxisSize::min,
                       .spacing = 8,
                       .children = {Icon(kCartCheckout),
                                    Text(creating_ ? "Creating\u2026" : "Send to purchasing")}})}));
    return ListView({.padding = EdgeInsets::all(16), .children = std::move(children)});
  }

  // Serves the first load, the retry button and the pull to refresh. Failures end up in error_ and
  // do not reach the caller, which is why callers may drop the task.
  Task<> _reload() {
    setState([&] {
      lines_.reset();
      error_.reset();
    });
    try {
      auto lines = co_await sources_.load();
      if (!mounted()) co_return;
      setState([&] { lines_ = std::move(lines); });
    } catch (...) {
      const std::string failure = problemText();
      if (mounted()) setState([&] { error_ = failure; });
    }
  }

  // Takes the lines by value, so a reload that clears lines_ during the wait does not affect the
  // request. The edit gate comes before creating_ is set, so a refusal leaves the button as it
  // was.
  Task<> _makeRequest(std::vector<BuyWeekLine> lines) {
    if (!RecordEditGate::allow(context(), AppArea::financePurchasing, "purchase_requests")) co_return;
    setState([&] { creating_ = true; });
    try {
      const std::int64_t id = co_await sources_.request(std::move(lines));
      if (mounted()) {
        notice("Purchase request #" + std::to_string(id) + " is ready to approve.");
        (void)Router::of(context()).push("/purchase-requests");
      }
    } catch (...) {
      const std::string failure = problemText();
      if (mounted()) notice(failure);
    }
    // Reached after success and failure alike, because the catch does not rethrow; without it the
    // button would stay on "Creating…".
    if (mounted()) setState([&] { creating_ = false; });
  }

  // Uses context(), so callers check mounted() first. The snack bar's future is dropped so that
  // the code goes on without waiting for it.
  void notice(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  MakeBuyWeekSources sources_;
  // Unset while loading; an empty vector is a finished load with nothing to buy, which content
  // shows differently.
  std::optional<std::vector<BuyWeekLine>> lines_;
  std::optional<std::string> error_;
  bool creating_ = false;
};

std::shared_ptr<StateBase> MakeBuyWeekScreen::createState() const {
  return std::make_shared<MakeBuyWeekScreenState>();
}

}  // namespace app
