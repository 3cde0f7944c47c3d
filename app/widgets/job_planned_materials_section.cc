/*
 * Draws the parts planned for a job and lets the user add one from the device's local parts or
 * drop one. The section holds no plan itself: it reads the list from its props on each build,
 * changes a copy and hands that to onChanged, so a change shows only when the parent builds it
 * again with the new list. Adding opens a bottom sheet that searches the local parts and closes
 * with a finished draft, or with nothing when dismissed. Turning a row and the typed quantity into
 * that draft is left to two free functions, which work without any widget.
 */
#include "app/widgets/job_planned_materials_section.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/sqlite_row.h"
#include "app/custom_code/actions/part_sync_actions.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/money.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/special_tool_picker.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

// The amount is written with two decimals before it is formatted as US dollars, so 4.5 shows as
// "$4.50".
std::string currency(double amount) {
  return intl::formatCurrency(Money::fromDouble(amount).toString(2), "USD");
}

// Gives none only where textFormOf does. An empty string is still a value, so the value_or
// fallbacks of the callers leave a blank description blank.
std::optional<std::string> columnText(const GetPartsRow& part, const char* column) {
  return textFormOf(part.data[column]);
}

// Asks whether a price exists, not whether it is above zero: a price of 0 stays 0 and does not
// fall through to the cost. The sheet's list and the finished draft both use it, so the price seen
// is the price planned.
double shownPrice(const GetPartsRow& part) {
  if (auto price = part.price()) return *price;
  return part.cost().value_or(0);
}

// The pick-part sheet: a search over the local parts, a quantity and the confirm button.
class PickPartSheet : public StatefulWidget {
 public:
  PickPartSheet() : StatefulWidget(ValueKey("planned-part-sheet")) {}
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the search, the chosen part and the quantity until confirm() closes the sheet. The chosen
// part is a copy that no search clears, so it can still be confirmed when a later search no longer
// lists it.
class PickPartSheetState : public State<PickPartSheet> {
 public:
  // The search starts blank, so the first load() asks for the whole list. It is not awaited:
  // load() catches its own read errors and redraws when it is done.
  void initState() override {
    search_ = TextEditingController::create();
    quantity_ = TextEditingController::create("1");
    (void)load();
  }

  void dispose() override {
    search_.reset();
    quantity_.reset();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> rows;
    for (const auto& part : parts_) {
      const auto id = columnText(part, "part_id");
      // Each search brings new row objects, so the chosen row is recognised by its part_id.
      const bool selected = selected_ && columnText(*selected_, "part_id") == id;
      // The tap handler captures a copy of the row, since the next search replaces parts_ and
      // would leave a reference dangling.
      rows.push_back(ListTile(
          {.key = ValueKey("planned-part-" + id.value_or("")),
           .title = Text(columnText(part, "part_number").value_or("Part")),
           .subtitle = Text(columnText(part, "description").value_or(""),
                            {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
           .trailing = Text(currency(shownPrice(part))),
           .selected = selected,
           .onTap = [this, part] { setState([&] { selected_ = part; }); }}));
    }
    // The spinner is for the first load only. Later searches leave loading_ false, so the previous
    // results stay visible until the new ones arrive.
    Widget list =
        loading_ ? Center(CircularProgressIndicator()) : ListView({.children = std::move(rows)});
    // The confirm button gets an empty function while nothing is chosen, which disables it.
    // Choosing any row enables it, even one that confirm() then refuses.
    return Padding(
        {.padding = EdgeInsets::fromLTRB(20, 8, 20, 20),
         .child =
             Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .mainAxisSize = MainAxisSize::min,
                     .spacing = 12,
                     .children = {
                         Text("Add planned part", {.style = theme.titleMedium()}),
                         TextField({.key = ValueKey("planned-part-search"),
                                    .controller = search_,
                                    .decoration = {.labelText = "Search parts",
                                                   .prefixIcon = Icon(Icons::search)},
                                    .onChanged = [this](const std::string&) { (void)load(); }}),
                         SizedBox({.height = 200, .child = std::move(list)}),
                         TextField({.key = ValueKey("planned-part-quantity"),
                                    .controller = quantity_,
                                    .decoration = {.labelText = "Quantity"}}),
                         FilledButton(
                             {.key = ValueKey("planned-part-confirm"),
                              .onPressed = selected_ ? std::function<void()>([this] { confirm(); })
                                                     : std::function<void()>(),
                              .child = Text("Add to job plan")}),
                     }})});
  }

 private:
  // Runs one search and shows its rows unless a newer search has started. Parts are pulled from
  // the backend only when a blank search finds nothing, meaning the device holds no parts; a typed
  // search without a match just shows an empty list.
  Task<> load() {
    // The number is taken before the first wait. If the first load is 1 and two keystrokes start 2
    // and 3, an answer to 2 that arrives after 3 began finds generation_ at 3 and is dropped.
    const int mine = ++generation_;
    const std::string search = trimText(search_->text());
    std::vector<GetPartsRow> found;
    try {
      co_await SQLiteManager::instance().initialize();
      found = co_await SQLiteManager::instance().getParts(search);
      if (found.empty() && search.empty()) {
        co_await pullPartsFromSupabase(co_await SyncContext::current());
        found = co_await SQLiteManager::instance().getParts();
      }
    } catch (...) {
      // What the device holds is shown; an empty list when even that cannot be read.
    }
    // A later search has started meanwhile: its answer is the one to show.
    if (mine != generation_) co_return;
    // Also reached after a caught error, so the spinner gives way to a list even if that list is
    // empty.
    setState([&] {
      parts_ = std::move(found);
      loading_ = false;
    });
  }

  // Reads the quantity field only now, so the last text typed counts. When plannedMaterialOf gives
  // none, the sheet stays open with a message and another part can be chosen.
  void confirm() {
    std::optional<PlannedMaterialDraft> draft;
    if (selected_) draft = plannedMaterialOf(*selected_, plannedQuantity(quantity_->text()));
    if (!draft) {
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text("Select a synced part (with catalog id)."),
                    .duration = std::chrono::seconds(4)})));
      return;
    }
    // The popped draft is the value that addPart() is waiting for.
    Navigator::pop(context(), *draft);
  }

  std::shared_ptr<TextEditingController> search_;
  std::shared_ptr<TextEditingController> quantity_;
  std::vector<GetPartsRow> parts_;
  std::optional<GetPartsRow> selected_;
  bool loading_ = true;
  int generation_ = 0;
};

std::shared_ptr<StateBase> PickPartSheet::createState() const {
  return std::make_shared<PickPartSheetState>();
}

class PlannedMaterialsWidget : public StatefulWidget {
 public:
  // The base class is initialised before props, so the key is copied out of p before p is moved
  // from.
  explicit PlannedMaterialsWidget(JobPlannedMaterialsSectionProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  JobPlannedMaterialsSectionProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class PlannedMaterialsState : public State<PlannedMaterialsWidget> {
 public:
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& plan = props().plannedMaterials;
    std::vector<Widget> children = {
        Row({.spacing = 8,
             .children = {Icon(Icons::inventory_2, {.size = 20, .color = theme.primary()}),
                          Expanded({.child = Text(
                                        "Planned materials",
                                        {.style = theme.titleSmall().merge({.fontWeight = 700})})}),
                          TextButton({.key = ValueKey("planned-add-part"),
                                      .onPressed = [this] { (void)addPart(); },
                                      .child = Row({.mainAxisSize = MainAxisSize::min,
                                                    .spacing = 4,
                                                    .children = {Icon(Icons::add, {.size = 18}),
                                                                 Text("Add part")}})})}}),
        Text("Dispatcher / parts desk can stage materials now. Techs transfer to truck or cart "
             "from the job page later \u2014 stock is not consumed yet.",
             {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
    };
    if (plan.empty()) {
      children.push_back(Padding(
          {.padding = EdgeInsets::symmetric(0, 6),
           .child = Text("No materials planned yet.",
                         {.key = ValueKey("planned-empty"),
                          .style = theme.bodyMedium().merge({.color = theme.secondaryText()})})}));
    }
    for (std::size_t i = 0; i < plan.size(); ++i) {
      const auto& m = plan[i];
      // A quantity of 1 at 12.5 reads "PN-1 · 1.0 × $12.50": textFormOf gets the quantity as a
      // floating-point value and keeps the ".0".
      children.push_back(ListTile(
          {.key = ValueKey("planned-material-" + std::to_string(i)),
           .title = Text(m.description),
           .subtitle =
               Text(m.partNumber + " \u00b7 " + textFormOf(sqlite::Value(m.quantity)).value_or("") +
                        " \u00d7 " + currency(m.unitPrice),
                    {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
           .trailing = IconButton({.key = ValueKey("planned-remove-" + std::to_string(i)),
                                   .onPressed = [this, i] { removeAt(i); },
                                   .child = Icon(Icons::close, {.size = 18})}),
           .dense = true}));
    }
    children.push_back(SizedBox({.height = 8}));
    // The tool needs pass straight through: the picker reports to the parent's handler, and this
    // state neither copies nor changes them.
    children.push_back(SpecialToolPicker(
        {.key = ValueKey("planned-special-tools"),
         .needs = props().specialToolNeeds,
         .onChanged = props().onSpecialToolNeedsChanged,
         .loadCompanyTools = [] { return SpecialToolPicker::loadCompanyTools(); }}));
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 6,
                   .children = std::move(children)});
  }

 private:
  // Looks up the current widget on each call, so code that runs after a wait sees the newest
  // props.
  const JobPlannedMaterialsSectionProps& props() const { return widget().props; }

  Task<> addPart() {
    // The sheet takes the page's surface colour, also in the dark theme.
    const Color surface = WexloomTheme::of(context()).secondaryBackground();
    auto picked = co_await showModalBottomSheet<PlannedMaterialDraft>(
        context(), {.builder = [](BuildContext&) { return std::make_shared<PickPartSheet>(); },
                    .isScrollControlled = true,
                    .backgroundColor = surface,
                    .showDragHandle = true});
    // A sheet closed without confirming gives no draft, and the parent is not told anything.
    if (!picked) co_return;
    // The list is read after the sheet has closed, so the draft joins the plan as it stands then.
    // It goes to the end as a line of its own, even if the part is already planned.
    auto next = props().plannedMaterials;
    next.push_back(std::move(*picked));
    if (props().onChanged) props().onChanged(std::move(next));
  }

  void removeAt(std::size_t index) {
    auto next = props().plannedMaterials;
    // The index dates from the build that made the button, so one beyond the end of the current
    // list is ignored.
    if (index >= next.size()) return;
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(index));
    if (props().onChanged) props().onChanged(std::move(next));
  }
};

std::shared_ptr<StateBase> PlannedMaterialsWidget::createState() const {
  return std::make_shared<PlannedMaterialsState>();
}

}  // namespace

// Parses the whole trimmed text as one number without regard to locale. "2x" stops at the x and
// "2,5" at the comma, so both give 1 instead of 2.
double plannedQuantity(const std::string& typed) {
  std::string t = trimText(typed);
  // std::from_chars accepts a leading minus but no plus, so one plus is taken off first.
  if (!t.empty() && t.front() == '+') t.erase(0, 1);
  double value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The finite check is needed beside the error code, because from_chars reads "nan" and "inf"
  // without an error.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value) ||
      value <= 0)
    return 1;
  return value;
}

// The quantity is taken as given; the sheet passes it through plannedQuantity first.
std::optional<PlannedMaterialDraft> plannedMaterialOf(const GetPartsRow& part, double quantity) {
  const auto id = part.catalogId();
  if (!id) return std::nullopt;
  // Kept optional because its absence means different things below: the part number becomes
  // "Part", while a missing description becomes "Materials".
  const auto number = columnText(part, "part_number");
  return PlannedMaterialDraft{
      .partId = *id,
      .partNumber = number.value_or("Part"),
      .description = columnText(part, "description").value_or(number.value_or("Materials")),
      .quantity = quantity,
      .unitPrice = shownPrice(part)};
}

Widget JobPlannedMaterialsSection(JobPlannedMaterialsSectionProps p) {
  return std::make_shared<PlannedMaterialsWidget>(std::move(p));
}

}  // namespace app
