/*
 * Shows a list of RFQs as a tab that loads its own rows and reports taps through two callbacks
 * given by the caller. The state starts in the loading view, and load() swaps in the rows and
 * clears that flag in one setState. After that, build() chooses between the empty prompt and the
 * list. A reload comes from pulling the list down or from a change in refreshSignal.
 */
#include "app/plan/plan_quotes_tab.h"

#include <memory>
#include <string>
#include <vector>

#include "app/services/plan/plan_quote_service.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kQuoteRequestIcon{0xf1b6};

class QuotesTab : public StatefulWidget {
 public:
  QuotesTab(std::function<void(std::int64_t)> onOpenRfq, int refreshSignal,
            std::function<void()> onOpenForecast)
      : onOpenRfq(std::move(onOpenRfq)),
        refreshSignal(refreshSignal),
        onOpenForecast(std::move(onOpenForecast)) {}
  std::function<void(std::int64_t)> onOpenRfq;
  int refreshSignal;
  std::function<void()> onOpenForecast;
  std::shared_ptr<StateBase> createState() const override;
};

class QuotesTabState : public State<QuotesTab> {
 public:
  void initState() override { load(); }
  void didUpdateWidget(const QuotesTab& old) override {
    // Only a change of the number counts, not its value: going from 3 to 4 reloads, while a parent
    // rebuild that passes 4 again keeps the current rows.
    if (old.refreshSignal != widget().refreshSignal) load();
  }

  Widget build(BuildContext&) override {
    if (loading_)
      return Center(CircularProgressIndicator({.key = ValueKey("plan-quotes-loading")}));
    if (rfqs_.empty())
      return BaltruneEmptyState(
          {.key = ValueKey("plan-quotes-empty"),
           .icon = kQuoteRequestIcon,
           .title = "No RFQs yet.",
           .message = "Select parts on Forecast, then tap RFQ to ask suppliers.",
           .actionLabel = "Open Forecast",
           .onAction = [this] { widget().onOpenForecast(); }});
    std::vector<Widget> rows;
    for (const PlanRfq& rfq : rfqs_) {
      std::string subtitle = planRfqStatusLabel(rfq.status);
      // The escaped bytes are a UTF-8 middle dot. An RFQ without a needBy date shows its status
      // label alone.
      if (rfq.needBy) subtitle += " \xC2\xB7 need " + intl::formatDate("yMMMd", *rfq.needBy);
      // The tap handler runs after this build, so it captures a copied id and not the rfq
      // reference, which points into a vector that load() replaces.
      const std::int64_t id = rfq.id;
      rows.push_back(ListTile({.key = ValueKey("plan-rfq-" + std::to_string(id)),
                               .leading = Icon(rfq.hasControlled ? Icons::lock : kQuoteRequestIcon),
                               .title = Text(rfq.rfqNumber),
                               .subtitle = Text(subtitle),
                               .onTap = [this, id] { widget().onOpenRfq(id); }}));
    }
    return RefreshIndicator(
        {.onRefresh = [this] { return load().future(); },
         .child = ListView({.key = ValueKey("plan-quotes-list"), .children = std::move(rows)})});
  }

 private:
  Task<> load() {
    // loading_ is not set back to true here, so on a reload the old rows stay visible until the
    // new ones arrive.
    auto rfqs = co_await PlanQuoteService::instance().listRfqs();
    setState([&] {
      rfqs_ = std::move(rfqs);
      loading_ = false;
    });
  }

  bool loading_ = true;
  std::vector<PlanRfq> rfqs_;
};

std::shared_ptr<StateBase> QuotesTab::createState() const {
  return std::make_shared<QuotesTabState>();
}

}  // namespace

std::string planCurrencyText(double amount) {
  return intl::formatCurrency(amount, "USD");
}

Widget PlanQuotesTab(std::function<void(std::int64_t)> onOpenRfq, int refreshSignal,
                     std::function<void()> onOpenForecast) {
  return make<QuotesTab>(std::move(onOpenRfq), refreshSignal, std::move(onOpenForecast));
}

}  // namespace app
