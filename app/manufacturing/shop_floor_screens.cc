#include "app/manufacturing/shop_floor_screens.h"

#include <exception>
#include <set>

#include "app/clients/picker_load_error.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/shop_floor/shop_traveler_service.h"
#include "app/services/shop_floor/work_instructions.h"
#include "app/utils/failure_text.h"
#include "app/utils/real_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/clipboard.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

std::optional<ShopFloorScreenServices>& testServices() {
  static std::optional<ShopFloorScreenServices> services;
  return services;
}

void snack(BuildContext& context, const std::string& text,
           base::Duration duration = std::chrono::seconds(4)) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(
      SnackBar({.content = Text(text), .duration = duration})));
}

std::string joinDots(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts)
    if (!p.empty()) out += (out.empty() ? "" : " \u00b7 ") + p;
  return out;
}

// ---- work instructions

class WorkInstructionsState : public State<WorkInstructionsScreen> {
 public:
  void initState() override {
    services_ = ShopFloorScreenServices::current();
    _load();
  }

  Widget build(BuildContext& context) override {
    std::string title = "Work instructions";
    if (order_)
      title = order_->orderNumber;
    else if (bom_)
      title = bom_->name;
    const std::string fallback = live() ? "/build-orders/" + std::to_string(*widget().buildOrderId)
                                        : "/boms/" + std::to_string(widget().bomId);
    return Scaffold({.appBar = BaltruneAppBar(
                         {.title = title, .leading = baltruneAppBarBack(context, fallback)}),
                     .body = body(context)});
  }

 private:
  bool live() const { return widget().buildOrderId && *widget().buildOrderId > 0; }

  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    if (loading_) {
      if (loadError_)
        return PickerLoadError("work-instructions", "Could not load work instructions.",
                               *loadError_, [this] {
                                 setState([&] { loadError_.reset(); });
                                 _load();
                               });
      return Center(CircularProgressIndicator({.key = ValueKey("work-instructions-loading")}));
    }
    if (steps_.empty()) {
      std::vector<Widget> children = {
          Text("No steps yet.", {.style = theme.titleMedium()}),
          Text("Add operations on the BOM. They become the packet the cell runs.",
               {.style = theme.bodyMedium().merge({.color = theme.secondaryText()}),
                .textAlign = TextAlign::center})};
      if (widget().bomId > 0) {
        BuildContext* ctx = &context;
        const std::string path = "/boms/" + std::to_string(widget().bomId);
        children.push_back(
            FilledButton({.key = ValueKey("work-instructions-open-bom"),
                          .onPressed = [ctx, path] { (void)Router::of(*ctx).push(path); },
                          .child = Text("Open the BOM")}));
      }
      return Center(Padding({.padding = EdgeInsets::all(32),
                             .child = Column({.key = ValueKey("work-instructions-empty"),
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 12,
                                              .children = std::move(children)})}));
    }
    std::vector<Widget> rows;
    rows.push_back(Text(live() ? "Run this build in this order. Checks stick."
                               : "This is the packet. Open a build to check steps off.",
                        {.style = theme.titleMedium()}));
    rows.push_back(Text(bom_ ? "Rev " + bom_->revision + ". Check a step when it is done."
                             : "Check a step when it is done.",
                        {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    for (const auto& step : steps_) {
      const std::string subtitle = WorkInstructionEngine::stepSubtitle(step);
      const bool hasBody = step.body && !step.body->empty();
      rows.push_back(Card(
          {.margin = EdgeInsets::fromLTRB(0, 8, 0, 0),
           .child = CheckboxListTile({
               .key = ValueKey("work-step-" + std::to_string(step.sequence)),
               .value = checked_.count(step.sequence) > 0,
               .onChanged =
                   busy_
                       ? std::function<void(std::optional<bool>)>()
                       : [this, step](std::optional<bool> v) { _toggle(step, v.value_or(false)); },
               .title = Text(WorkInstructionEngine::stepTitle(step)),
               .subtitle = subtitle.empty() ? Widget() : Text(subtitle),
               .controlAffinity = ListTileControlAffinity::leading,
               .isThreeLine = hasBody,
           })}));
    }
    return ListView({.key = ValueKey("work-instructions-list"),
                     .padding = EdgeInsets::all(16),
                     .children = std::move(rows)});
  }

  Task<> _load() {
    try {
      std::int64_t bomId = widget().bomId;
      std::optional<BuildOrder> order;
      std::vector<BuildPhase> phases;
      if (live()) {
        order = co_await services_.getBuildOrder(*widget().buildOrderId);
        bomId = order->bomId;
        phases = co_await services_.getPhases(*widget().buildOrderId);
      }
      std::optional<AssemblyBom> bom;
      for (auto& b : co_await services_.listAllBoms())
        if (b.id == bomId) {
          bom = std::move(b);
          break;
        }
      std::vector<BomOperation> operations;
      if (bomId >= 1) operations = co_await services_.getOperationsForBom(bomId);
      if (!mounted()) co_return;
      setState([&] {
        bom_ = std::move(bom);
        order_ = std::move(order);
        phases_ = std::move(phases);
        if (!phases_.empty()) {
          steps_ = WorkInstructionEngine::fromPhases(phases_);
        } else {
          std::vector<WorkInstructionOperation> ops;
          for (const auto& op : operations) ops.push_back(WorkInstructionOperation::of(op));
          steps_ = WorkInstructionEngine::fromOperations(ops);
        }
        checked_.clear();
        for (const auto& p : phases_)
          if (p.isComplete()) checked_.insert(p.sequence);
        loading_ = false;
      });
    } catch (...) {
      if (!mounted()) co_return;
      const std::string text = failureText(std::current_exception());
      // A failed reload keeps the packet shown.
      if (loading_)
        setState([&] { loadError_ = text; });
      else
        snack(context(), text);
    }
  }

  Task<> _toggle(WorkInstructionStep step, bool checked) {
    if (!live()) {
      setState([&] {
        if (checked)
          checked_.insert(step.sequence);
        else
          checked_.erase(step.sequence);
      });
      co_return;
    }
    const BuildPhase* phase = nullptr;
    for (const auto& p : phases_)
      if (p.sequence == step.sequence) {
        phase = &p;
        break;
      }
    if (!phase || !order_) co_return;
    setState([&] { busy_ = true; });
    try {
      const auto refused = co_await services_.setStepDone(*order_, *phase, checked);
      if (!mounted()) co_return;
      if (refused) snack(context(), *refused);
    } catch (...) {
      if (mounted()) snack(context(), failureText(std::current_exception()));
    }
    if (!mounted()) co_return;
    co_await _load();
    if (mounted()) setState([&] { busy_ = false; });
  }

  ShopFloorScreenServices services_;
  std::optional<AssemblyBom> bom_;
  std::optional<BuildOrder> order_;
  std::vector<WorkInstructionStep> steps_;
  std::vector<BuildPhase> phases_;
  std::set<int> checked_;
  std::optional<std::string> loadError_;
  bool loading_ = true;
  bool busy_ = false;
};

// ---- traveler view

class TravelerPrintState : public State<TravelerPrintScreen> {
 public:
  void initState() override {
    services_ = ShopFloorScreenServices::current();
    _load();
  }

  Widget build(BuildContext& context) override {
    const bool loaded = doc_.has_value();
    return Scaffold({.appBar = BaltruneAppBar({
                         .title = loaded ? doc_->order.orderNumber : "Traveler",
                         .actions = {IconButton(
                             {.key = ValueKey("traveler-copy"),
                              .onPressed = loaded ? std::function<void()>([this] { _copyText(); })
                                                  : std::function<void()>(),
                              .child = Icon(Icons::content_copy)})},
                         .leading = baltruneAppBarLeading(context),
                     }),
                     .body = body(context)});
  }

 private:
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    if (loading_) {
      if (loadError_)
        return PickerLoadError("traveler", "Could not load the traveler.", *loadError_, [this] {
          setState([&] { loadError_.reset(); });
          _load();
        });
      return Center(CircularProgressIndicator({.key = ValueKey("traveler-loading")}));
    }
    if (!doc_) return Center(Text("Not found", {.key = ValueKey("traveler-not-found")}));
    const BuildOrder& o = doc_->order;
    std::vector<Widget> rows;
    rows.push_back(Text(o.bomName.value_or("Assembly"), {.style = theme.headlineSmall()}));
    rows.push_back(Text("Qty " + realToText(o.quantity) + " \u00b7 status " + o.status));
    rows.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 4),
                            .child = Text("Operations", {.style = theme.titleMedium()})}));
    for (const auto& op : doc_->operations) {
      std::vector<std::string> parts;
      if (op.workCenter) parts.push_back(*op.workCenter);
      parts.push_back(realToText(op.estimatedHours) + "h");
      if (op.setupMinutes) parts.push_back("setup " + realToText(*op.setupMinutes) + "m");
      if (op.runMinutesPerUnit) parts.push_back("run " + realToText(*op.runMinutesPerUnit) + "m/u");
      if (op.travelerNotes) parts.push_back(*op.travelerNotes);
      rows.push_back(ListTile({.key = ValueKey("traveler-op-" + std::to_string(op.id)),
                               .title = Text(std::to_string(op.sequence) + ". " + op.name),
                               .subtitle = Text(joinDots(parts))}));
    }
    rows.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 4),
                            .child = Text("Materials", {.style = theme.titleMedium()})}));
    for (const auto& m : doc_->materials) {
      const std::string title =
          m.partNumber ? *m.partNumber : (m.description ? *m.description : "\u2014");
      rows.push_back(ListTile({.key = ValueKey("traveler-material-" + std::to_string(m.id)),
                               .title = Text(title),
                               .subtitle = Text("Req " + realToText(m.requiredQty) +
                                                " \u00b7 avail " + realToText(m.availableQty) +
                                                " \u00b7 picked " + realToText(m.pickedQty))}));
    }
    return ListView({.key = ValueKey("traveler-list"),
                     .padding = EdgeInsets::all(16),
                     .children = std::move(rows)});
  }

  Task<> _load() {
    try {
      const std::int64_t id = widget().id;
      auto doc = co_await services_.buildTraveler(id);
      // The plan taken at release stays; only a build without one is priced here.
      if (doc && ShopTravelerService::needsEstimateSnapshot(doc->order))
        co_await services_.snapshotEstimates(id);
      if (!mounted()) co_return;
      setState([&] {
        doc_ = std::move(doc);
        loading_ = false;
      });
    } catch (...) {
      if (!mounted()) co_return;
      const std::string text = failureText(std::current_exception());
      setState([&] { loadError_ = text; });
    }
  }

  Task<> _copyText() {
    if (!doc_) co_return;
    co_await Clipboard::setText(ShopTravelerService::copyText(*doc_));
    if (mounted()) snack(context(), "Traveler copied \u2014 paste into print/PDF.");
  }

  ShopFloorScreenServices services_;
  std::optional<TravelerDocument> doc_;
  std::optional<std::string> loadError_;
  bool loading_ = true;
};

}  // namespace

ShopFloorScreenServices ShopFloorScreenServices::app() {
  ShopFloorScreenServices s;
  s.getBuildOrder = [](std::int64_t id) { return BuildOrderService::instance().getBuildOrder(id); };
  s.getPhases = [](std::int64_t id) { return BuildOrderService::instance().getPhases(id); };
  s.listAllBoms = [] { return BuildOrderService::instance().listBoms(/*activeOnly=*/false); };
  s.getOperationsForBom = [](std::int64_t id) {
    return BuildOrderService::instance().getOperationsForBom(id);
  };
  s.setStepDone = [](BuildOrder order, BuildPhase phase, bool done) {
    return WorkInstructionEngine::setStepDone(std::move(order), std::move(phase), done);
  };
  s.buildTraveler = [](std::int64_t id) { return ShopFloorService::instance().buildTraveler(id); };
  s.snapshotEstimates = [](std::int64_t id) {
    return ShopFloorService::instance().snapshotEstimates(id);
  };
  return s;
}

ShopFloorScreenServices ShopFloorScreenServices::current() {
  return testServices() ? *testServices() : app();
}

void ShopFloorScreenServices::setForTesting(std::optional<ShopFloorScreenServices> services) {
  testServices() = std::move(services);
}

std::shared_ptr<StateBase> WorkInstructionsScreen::createState() const {
  return std::make_shared<WorkInstructionsState>();
}
std::shared_ptr<StateBase> TravelerPrintScreen::createState() const {
  return std::make_shared<TravelerPrintState>();
}

}  // namespace app
