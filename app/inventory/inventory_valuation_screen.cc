#include "app/inventory/inventory_valuation_screen.h"

#include <exception>
#include <string>
#include <utility>

#include "app/inventory/stock_report_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

class InventoryValuationState : public State<InventoryValuationScreen> {
 public:
  void initState() override {
    compute_ = widget().actions.compute;
    if (!compute_) compute_ = [] { return InventoryCostingService::instance().computeValuation(); };
    load();
  }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Inventory valuation",
            .actions = {IconButton(
                {.key = ValueKey("valuation-refresh"),
                 .onPressed = loading_ ? std::function<void()>() : [this] { load(); },
                 .tooltip = "Refresh",
                 .child = Icon(Icons::refresh)})},
        }),
        .body = body(context),
    });
  }

 private:
  Widget body(BuildContext& context) {
    if (loading_) return Center(CircularProgressIndicator());
    if (error_)
      return Center(Padding({.padding = EdgeInsets::all(24),
                             .child = Text(*error_, {.textAlign = TextAlign::center})}));
    const auto& wx = WexloomTheme::of(context);
    Money total;
    for (const auto& line : lines_) total += line.layerValue;
    Widget list =
        lines_.empty()
            ? Center(Text("No layered inventory yet. Receive a PO or stock to create layers.",
                          {.textAlign = TextAlign::center}))
            : RefreshIndicator({
                  .onRefresh = [this]() -> base::Future<void> { co_await load(); },
                  .child = ListViewBuilder({
                      .key = ValueKey("valuation-list"),
                      .itemCount = static_cast<int>(lines_.size()),
                      .itemBuilder = [this](BuildContext&, int i) { return rowOf(lines_[i]); },
                      .separatorBuilder =
                          [line = wx.alternate()](BuildContext&, int) {
                            return Divider({.height = 1, .color = line});
                          },
                      .itemExtent = 72,
                  }),
              });
    return Column({
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .children =
            {Padding({.padding = EdgeInsets::fromLTRB(16, 12, 16, 4),
                      .child = Text("FIFO layer value of on-hand stock. Catalog cost is the "
                                    "rolled average for estimates.",
                                    {.style = TextStyle{.color = wx.secondaryText()}})}),
             Padding({.padding = EdgeInsets::fromLTRB(16, 4, 16, 8),
                      .child = Text("Total: " + stockCurrency(total) + " · " +
                                        std::to_string(lines_.size()) + " parts",
                                    {.key = ValueKey("valuation-total"),
                                     .style = TextStyle{.fontSize = 16, .fontWeight = 600}})}),
             Expanded({.child = std::move(list)})},
    });
  }

  Widget rowOf(const InventoryValuationLine& line) {
    return ListTile({
        .key = ValueKey("valuation-" + std::to_string(line.partId)),
        .title = Text(line.partNumber),
        .subtitle = Text(valuationSubtitle(line)),
        .trailing = Text(stockCurrency(line.layerValue)),
    });
  }

  Task<> load() {
    const int generation = ++generation_;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    try {
      auto lines = co_await compute_();
      if (!mounted() || generation != generation_) co_return;
      setState([&] {
        lines_ = std::move(lines);
        loading_ = false;
      });
    } catch (...) {
      if (!mounted() || generation != generation_) co_return;
      const std::string error = base::describeError(std::current_exception());
      setState([&] {
        error_ = error;
        loading_ = false;
      });
    }
  }

  std::function<base::Future<std::vector<InventoryValuationLine>>()> compute_;
  std::vector<InventoryValuationLine> lines_;
  bool loading_ = true;
  std::optional<std::string> error_;
  int generation_ = 0;
};

}  // namespace

std::string valuationSubtitle(const InventoryValuationLine& line) {
  std::string out;
  if (!line.description.empty()) out = line.description + " · ";
  out += "On hand " + oneDecimal(line.onHand) + " · Layers " + oneDecimal(line.layerQuantity) +
         " @ " + stockCurrency(line.averageLayerCost) + " · Catalog " +
         stockCurrency(line.catalogCost);
  return out;
}

std::shared_ptr<StateBase> InventoryValuationScreen::createState() const {
  return std::make_shared<InventoryValuationState>();
}

}  // namespace app
