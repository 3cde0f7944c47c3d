/*
 * Draws an editor for the tools a job needs and turns taps or typed text into a new list for the
 * parent. The list itself is not kept in the state: it is read from the widget's props, and add
 * and removeAt copy it, alter the copy and pass that to onChanged. The state holds the editing
 * side, which is the two text controllers, the rental switch and the company tools to search. Both
 * addChoice and addTyped end in add, which tidies the entry and then clears the inputs.
 */
#include "app/widgets/special_tool_picker.h"

#include <memory>
#include <string>
#include <utility>

#include "app/services/fleet/tool_tracking_service.h"
#include "app/services/resources/capacity_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

using namespace ui;

namespace {

// Caps the rows under the search field, so 20 matches show as the first 8.
constexpr std::size_t kShownSuggestions = 8;

// Lowercases both sides, so typing "core drill" counts as naming "Core Drill" in full.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return toLowerText(a) == toLowerText(b);
}

class SpecialToolPickerWidget : public StatefulWidget {
 public:
  // The base class is initialised before the member, so p.key is read while p is still whole and
  // the move comes afterwards.
  explicit SpecialToolPickerWidget(SpecialToolPickerProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  SpecialToolPickerProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class SpecialToolPickerState : public State<SpecialToolPickerWidget> {
 public:
  void initState() override {
    search_ = TextEditingController::create();
    rentedFrom_ = TextEditingController::create();
    // Makes the initial tools searchable at once; load swaps the list out when the loader answers.
    choices_ = props().initialCompanyTools;
    // Started without waiting, since initState is no coroutine. With an empty loader the initial
    // tools stay in use.
    if (props().loadCompanyTools) (void)load();
  }

  void dispose() override {
    search_.reset();
    rentedFrom_.reset();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children = {
        Row({.spacing = 8,
             .children = {Icon(Icons::build, {.size = 20, .color = theme.primary()}),
                          Expanded({.child = Text("Special tools needed",
                                                  {.style = theme.titleSmall().merge(
                                                       {.fontWeight = 700})})})}}),
        Padding(
            {.padding = EdgeInsets::fromLTRB(0, 2, 0, 8),
             .child = Text("Search company tools, or record a rental and where it came from.",
                           {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})}),
    };
    if (!props().needs.empty()) children.push_back(chips());
    if (!props().readOnly) addEditor(children, theme);
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .children = std::move(children)});
  }

 private:
  // Goes through widget() on each call instead of keeping a copy, so add and removeAt build on the
  // list the parent handed in last.
  const SpecialToolPickerProps& props() const { return widget().props; }

  Task<> load() {
    auto loaded = co_await props().loadCompanyTools();
    setState([&] { choices_ = std::move(loaded); });
  }

  Widget chips() {
    std::vector<Widget> out;
    const auto& needs = props().needs;
    for (std::size_t i = 0; i < needs.size(); ++i) {
      std::function<void()> remove;
      // The index is captured by value and belongs to the list of this build, which is why
      // removeAt checks it again. In read-only mode the function stays empty and the chip has no
      // remove handler.
      if (!props().readOnly) remove = [this, i] { removeAt(i); };
      out.push_back(Chip({.key = ValueKey("special-tool-chip-" + std::to_string(i)),
                          .label = Text(specialToolChipLabel(needs[i])),
                          .onDeleted = std::move(remove)}));
    }
    return Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 8),
                    .child = Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(out)})});
  }

  std::string searchText() const { return trimText(search_->text()); }
  std::string sourceText() const { return trimText(rentedFrom_->text()); }

  std::vector<CompanyToolChoice> shown() const {
    // An empty or blank search offers nothing rather than the start of the whole registry.
    if (searchText().empty()) return {};
    auto found = CompanyToolChoice::matching(choices_, searchText());
    if (found.size() > kShownSuggestions) found.resize(kShownSuggestions);
    return found;
  }

  // Decides whether the add button is live. A rental needs a name and a source; a company tool
  // needs a single match or a name equal to the typed text. If "dri" matches both "Drill" and
  // "Drill Press" the button stays off, while "drill" turns it on.
  bool canAddTyped() const {
    const std::string q = searchText();
    if (q.empty()) return false;
    if (rental_) return !sourceText().empty();
    const auto list = shown();
    if (list.size() == 1) return true;
    for (const auto& c : list)
      if (sameIgnoringCase(c.name, q)) return true;
    return false;
  }

  void addEditor(std::vector<Widget>& children, const WexloomTheme& theme) {
    // Worked out anew on each build. The text fields call setState with an empty body on every
    // change just to get here again and refresh the suggestions.
    const bool canAdd = canAddTyped();
    children.push_back(Row(
        {.spacing = 8,
         .children = {
             Expanded(
                 {.child = TextField(
                      {.key = ValueKey("special-tool-search"),
                       .controller = search_,
                       .decoration = {.hintText = "Search company tools\u2026", .isDense = true},
                       .inputFormatters = {formatters::capitalizeWords()},
                       .textInputAction = TextInputAction::done,
                       .onChanged = [this](const std::string&) { setState([] {}); },
                       .onSubmitted = [this](const std::string&) { addTyped(); }})}),
             IconButton::filledTonal(
                 {.key = ValueKey("special-tool-add"),
                  .onPressed = canAdd ? std::function<void()>([this] { addTyped(); })
                                      : std::function<void()>(),
                  .tooltip = "Add tool",
                  .child = Icon(Icons::add)}),
         }}));
    for (const auto& choice : shown()) {
      // Left empty when the barcode is missing or blank, so such a row gets no barcode line.
      Widget subtitle;
      if (choice.barcode && !trimText(*choice.barcode).empty())
        subtitle = Text(*choice.barcode,
                        {.style = theme.bodySmall().merge({.color = theme.secondaryText()})});
      // The tap handler captures its choice by value, because the list returned by shown() is gone
      // once the loop ends.
      children.push_back(ListTile(
          {.key = ValueKey("special-tool-suggestion-" + std::to_string(choice.toolAssetId)),
           .leading = Icon(Icons::handyman, {.size = 20, .color = theme.secondaryText()}),
           .title = Text(choice.name),
           .subtitle = std::move(subtitle),
           .dense = true,
           .onTap = [this, choice] { addChoice(choice); }}));
    }
    children.push_back(
        SwitchListTile({.key = ValueKey("special-tool-rented"),
                        .value = rental_,
                        .onChanged = [this](bool on) { setState([&] { rental_ = on; }); },
                        .title = Text("Rented tool"),
                        .subtitle = Text("Keep where it was rented from."),
                        .dense = true}));
    // Hiding this field does not clear its controller, so a source typed before the switch went
    // off is there again when it goes back on.
    if (rental_)
      children.push_back(
          TextField({.key = ValueKey("special-tool-rented-from"),
                     .controller = rentedFrom_,
                     .decoration = {.hintText = "Rented from, e.g. Sunbelt", .isDense = true},
                     .inputFormatters = {formatters::capitalizeWords()},
                     .textInputAction = TextInputAction::done,
                     .onChanged = [this](const std::string&) { setState([] {}); },
                     .onSubmitted = [this](const std::string&) { addTyped(); }}));
  }

  void addChoice(const CompanyToolChoice& choice) {
    // A tap on a suggestion has no button to disable, so the missing source is caught here and the
    // tap does nothing.
    if (rental_ && sourceText().empty()) return;
    // The source is stored just while the switch is on; text left in the hidden field must not
    // turn a company tool into a rental.
    add({.name = choice.name,
         .toolAssetId = choice.toolAssetId,
         .resourceId = choice.resourceId,
         .rentedFrom = rental_ ? std::optional(sourceText()) : std::nullopt});
  }

  // Runs from the add button and from the keyboard's done action. The latter works even while the
  // button is disabled, so the conditions are tested again here.
  void addTyped() {
    const std::string q = searchText();
    if (q.empty()) return;
    const auto found = CompanyToolChoice::matching(choices_, q);
    // Points into found, which therefore has to outlive the add calls below.
    const CompanyToolChoice* exact = nullptr;
    for (const auto& c : found)
      if (sameIgnoringCase(c.name, q)) {
        exact = &c;
        break;
      }
    if (rental_) {
      if (sourceText().empty()) return;
      // An exact match ties the rental to the registry's ids. Otherwise the typed text is the
      // name, even with one partial match: "dri" is recorded as "dri", not as "Drill".
      if (exact)
        add({exact->name, exact->toolAssetId, exact->resourceId, sourceText()});
      else
        add({.name = q, .rentedFrom = sourceText()});
      return;
    }
    // Without a rental a sole match wins even if typed in part, so "dri" picks "Drill" when
    // nothing else matches. With several matches just an exact name is accepted.
    const CompanyToolChoice* pick = found.size() == 1 ? &found.front() : exact;
    // A tool outside the registry can only be recorded as a rental.
    if (!pick) return;
    add({.name = pick->name, .toolAssetId = pick->toolAssetId, .resourceId = pick->resourceId});
  }

  // The single way into the list. It trims the name and source, drops an entry with no name, and
  // turns a blank source into no source at all.
  void add(SpecialToolNeed need) {
    need.name = trimText(need.name);
    if (need.name.empty()) return;
    if (need.rentedFrom) {
      need.rentedFrom = trimText(*need.rentedFrom);
      if (need.rentedFrom->empty()) need.rentedFrom.reset();
    }
    std::vector<SpecialToolNeed> next = props().needs;
    next.push_back(std::move(need));
    // The parent is told first, then the inputs are cleared. The need already holds its own
    // strings, so clearing the controllers cannot change it.
    if (props().onChanged) props().onChanged(std::move(next));
    setState([this] {
      search_->clear();
      rentedFrom_->clear();
      rental_ = false;
    });
  }

  void removeAt(std::size_t index) {
    std::vector<SpecialToolNeed> next = props().needs;
    // A remove handler from an earlier build can carry an index past the end of a list that has
    // since become shorter; erasing there would be undefined.
    if (index >= next.size()) return;
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(index));
    if (props().onChanged) props().onChanged(std::move(next));
  }

  std::shared_ptr<TextEditingController> search_;
  std::shared_ptr<TextEditingController> rentedFrom_;
  bool rental_ = false;
  std::vector<CompanyToolChoice> choices_;
};

std::shared_ptr<StateBase> SpecialToolPickerWidget::createState() const {
  return std::make_shared<SpecialToolPickerState>();
}

}  // namespace

std::string specialToolChipLabel(const SpecialToolNeed& need) {
  // The source is dereferenced below, so the rental test has to come first. A rental reads like
  // "Core Drill · rented from North Yard".
  if (!need.isRented()) return need.name;
  return need.name + " \u00b7 rented from " + trimText(*need.rentedFrom);
}

// The class name works before the :: although a function of the same name is declared too, because
// that lookup skips functions.
base::Future<std::vector<CompanyToolChoice>> SpecialToolPicker::loadCompanyTools() {
  std::vector<base::Json> tools, resources;
  // Each source has its own try block, so a failure in one still leaves the rows of the other.
  // Getting the sync context is inside the block and is covered as well.
  try {
    tools = co_await ToolTrackingService::listTools(co_await SyncContext::current());
  } catch (...) {
  }
  try {
    resources = co_await CapacityService::listResources(co_await SyncContext::current(),
                                                        /*activeOnly=*/true, "specialty_tool");
  } catch (...) {
  }
  co_return CompanyToolChoice::fromRows(resources, tools);
}

Widget SpecialToolPicker(SpecialToolPickerProps p) {
  return std::make_shared<SpecialToolPickerWidget>(std::move(p));
}

}  // namespace app
