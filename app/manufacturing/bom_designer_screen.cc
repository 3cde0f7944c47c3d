/*
 * Shows one BOM for editing: its release state, the finished part it builds, its component lines
 * and its routing steps. _load reads all of this and publishes it to the screen state's fields in
 * a single setState, and the build methods draw from those fields. An edit usually opens a dialog
 * that fills a shared draft, sends the values to a service, and then reloads instead of patching
 * the lists in memory. The work runs in coroutines that can resume after the screen is gone, and
 * mounted() tells them whether setState and context() may still be used.
 */
#include "app/manufacturing/bom_designer_screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <set>
#include <utility>

#include "app/manufacturing/host_vehicle_bom_section.h"
#include "app/services/assembly_boms/bom_export_service.h"
#include "app/services/assembly_boms/bom_revision_service.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/documents/document_navigation.h"
#include "app/utils/safe_numbers.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/future.h"
#include "engine/core/builders.h"
#include "engine/core/controllers.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/avatar.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/reorderable.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

// Takes the highest sequence plus 10, so a new entry sorts last and leaves a gap before it. {10,
// 25} gives 35. The search starts at 0, so an empty list gives 10, and gaps or duplicates in the
// input make no difference.
int nextBomSequence(const std::vector<int>& sequences) {
  int highest = 0;
  for (const int s : sequences) highest = std::max(highest, s);
  return highest + 10;
}

// Gives the fewest digits that read back as the same double, and marks whole numbers as decimals:
// 2 becomes "2.0" and 0.25 stays "0.25". The edit dialog relies on this to show hours without
// rounding them.
std::string shortestDecimalText(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text = error == std::errc() ? std::string(buffer, end) : std::to_string(value);
  // A point, an exponent or the n of "inf" and "nan" means the text is complete; appending ".0" to
  // something like "1e+20" would spoil it.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// A frozen BOM opens for edits while it carries a change order id. isFrozen stays set during that
// time, so testing isFrozen alone does not tell whether edits are allowed.
bool bomEditable(const AssemblyBom& bom) { return !bom.isFrozen || bom.unfrozenByEcoId; }

namespace {

using namespace ui;

const IconData kLinkOff{0xe16f};
const IconData kLockOpen{0xe898};
const IconData kDragHandle{0xe25d};
const IconData kTune{0xe429};
const IconData kTimer{0xe425};
const IconData kInfo{0xe88f};

// Trims first, so a field holding nothing but blanks counts as empty, and any text returned has no
// blanks around it. Callers use it to send "no value" instead of an empty string.
std::optional<std::string> noneWhenEmpty(const std::string& text) {
  std::string t = trimText(text);
  if (t.empty()) return std::nullopt;
  return t;
}
// Rounds for display, so 1.26 reads "1.3". Text that goes back into an editable field uses
// shortestDecimalText instead, because the rounded form would change the value on save.
std::string oneDecimal(double value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}
// A column without a value reads as "", so callers have one emptiness test for both cases.
std::string field(const PartsRow& row, const char* column) {
  const auto value = row.getField<std::string>(column);
  return value.value_or("");
}
// The match is exact: a part whose sourcing is missing, or is any other word, is treated as Buy
// throughout this screen.
bool isMake(const PartsRow& row) { return field(row, "sourcing") == "make"; }
// Prefers the part number, then the manufacturer's number, then the caller's fallback. Passing ""
// as the fallback lets a caller fill a text field without inventing a label.
std::string partLabel(const PartsRow& row, const std::string& fallback) {
  if (auto n = field(row, "part_number"); !n.empty()) return n;
  if (auto n = field(row, "mfg_part_number"); !n.empty()) return n;
  return fallback;
}
std::string joined(const std::vector<std::string>& pieces) {
  std::string out;
  // The separator is added once there is text before it, so one piece comes out bare and no pieces
  // give an empty string.
  for (const auto& p : pieces) out += (out.empty() ? "" : " · ") + p;
  return out;
}
std::string releaseDate(const base::DateTime& at) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Converts to local time before reading any part of the date, since the day, month and even the
  // year can differ from the stored moment's.
  const base::DateTime local = at.toLocal();
  // Months count from 1 and the table from 0: January gives (1 + 11) % 12 = 0 and December gives
  // 23 % 12 = 11.
  return std::string(kMonths[(local.month() + 11) % 12]) + " " + std::to_string(local.day()) +
         ", " + std::to_string(local.year());
}

Widget spinner() {
  return SizedBox({.width = 18, .height = 18, .child = CircularProgressIndicator({.strokeWidth = 2})});
}

// Shows the message and does not wait for the bar to close, so callers carry on at once. Without a
// duration the props keep their own default. It needs a context that is still in use, which is why
// callers that have waited test mounted() first.
void snack(BuildContext& context, const std::string& text,
           std::optional<base::Duration> duration = std::nullopt) {
  SnackBarProps props{.content = Text(text)};
  if (duration) props.duration = *duration;
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(SnackBar(std::move(props))));
}

// Builds the result list shared by both part searches. It takes the height it needs up to the
// given limit, then scrolls, so a long result does not push the rest of the dialog away. The
// chosen id marks the matching row as selected; with no chosen id no row is marked, not even one
// whose id fell back to 0.
Widget searchResults(const std::vector<PartsRow>& results, std::optional<std::int64_t> chosen,
                     double height, std::function<void(const PartsRow&)> onPick) {
  std::vector<Widget> rows;
  for (const auto& part : results) {
    const std::int64_t id = part.getField<std::int64_t>("id").value_or(0);
    std::vector<std::string> below;
    if (auto d = field(part, "description"); !d.empty()) below.push_back(d);
    below.push_back(isMake(part) ? "Make" : "Buy");
    // The tap callback copies the row and onPick, because both parameters are references that end
    // with this call while the tile lives on.
    rows.push_back(ListTile({.key = ValueKey("component-result-" + std::to_string(id)),
                             .title = Text(partLabel(part, "Part")),
                             .subtitle = Text(joined(below), {.maxLines = 2,
                                                              .overflow = TextOverflow::ellipsis}),
                             .dense = true,
                             .selected = chosen == id,
                             .onTap = [onPick, part] { onPick(part); }}));
  }
  return ConstrainedBox({.constraints = BoxConstraints{.maxHeight = height},
                         .child = ListView({.shrinkWrap = true, .children = std::move(rows)})});
}

// ---- The components tab's add dialog.

struct ComponentDraft {
  // The draft is shared between the dialog and _addComponent, which reads these controllers after
  // the dialog has closed. That is why they live here and not in the dialog's state. The preset
  // "1", "ea" and "0" let a line be added without touching those three fields.
  std::shared_ptr<TextEditingController> search = TextEditingController::create(),
                                         number = TextEditingController::create(),
                                         description = TextEditingController::create(),
                                         qty = TextEditingController::create("1"),
                                         unit = TextEditingController::create("ea"),
                                         lead = TextEditingController::create("0"),
                                         group = TextEditingController::create(),
                                         code = TextEditingController::create();
  // partId is set by picking a search result and stays empty for a typed part number. nestedBomId
  // is set by the dropdown or by picking a Make part, and empty means the line is a part only.
  std::optional<std::int64_t> partId, nestedBomId;
  bool phantom = false, optional = false, byDefault = true, qbom = false;
  std::vector<PartsRow> results;
  // True while the search started last is still running; it disables the search button and shows
  // the spinner.
  bool searching = false;
  // Numbers the searches so that each can tell, when it returns, whether a newer one has been
  // started since.
  std::uint64_t searchesStarted = 0;
  // Reaches the form around the quantity and lead fields, so the Add button can validate them.
  GlobalKey<FormState> numbers;
};

// A line's quantity: a line of nothing is no line.
const NumberRules kLineQtyRules{.kind = NumberKind::quantity, .zero = false, .required = true};
// Unlike the quantity rules this leaves zero at its default; the draft opens the lead time at 0.
const NumberRules kLeadDaysRules{.kind = NumberKind::integer, .required = true};
// Applies both when a step is added and when it is edited, as both use showOperationDialog.
const NumberRules kOperationHoursRules{.kind = NumberKind::hours, .required = true};

// Holds what the dialog needs from the designer. What the user enters goes into the shared draft,
// and the dialog itself answers true for Add and false for Cancel; the write is left to
// _addComponent.
class ComponentDialog : public StatefulWidget {
 public:
  ComponentDialog(std::int64_t bomId, std::vector<AssemblyBom> boms,
                  std::shared_ptr<ComponentDraft> draft)
      : bomId(bomId), boms(std::move(boms)), draft(std::move(draft)) {}
  // The BOM being edited. It is kept out of the nested choices, so a BOM cannot be picked as its
  // own component.
  std::int64_t bomId;
  std::vector<AssemblyBom> boms;
  std::shared_ptr<ComponentDraft> draft;
  std::shared_ptr<StateBase> createState() const override;
};

// Draws the draft and changes it inside setState. Its two coroutines, runSearch and pick, fill the
// draft from the catalog and can still be waiting when the dialog closes.
class ComponentDialogState : public State<ComponentDialog> {
 public:
  // Rebuilds every field from the draft, so what pick or a switch changes there shows up on the
  // next build without being copied into widget state.
  Widget build(BuildContext& context) override {
    auto& d = *widget().draft;
    BuildContext* ctx = &context;
    std::vector<Widget> body;
    body.push_back(TextField({
        .key = ValueKey("component-search"),
        .controller = d.search,
        .decoration = {.labelText = "Search inventory",
                       .hintText = "Part number, mfg #, or description",
                       .suffixIcon = IconButton({.key = ValueKey("component-search-button"),
                                                 .onPressed = d.searching
                                                                  ? std::function<void()>()
                                                                  : [this] { runSearch(); },
                                                 .child = d.searching
                                                              ? SizedBox({.width = 18,
                                                                          .height = 18,
                                                                          .child = CircularProgressIndicator({.strokeWidth = 2})})
                                                              : Icon(Icons::search)})},
        .autofocus = true,
        .textInputAction = TextInputAction::search,
        .onChanged = [this](const std::string& text) {
          // Typing starts a search from two bytes of trimmed text on, which spares the catalog a
          // query for the first letter. The button and the Enter key go through runSearch directly
          // and have no such minimum.
          if (trimText(text).size() >= 2) runSearch();
        },
        .onSubmitted = [this](const std::string&) { runSearch(); },
    }));
    if (!d.results.empty())
      body.push_back(searchResults(d.results, d.partId, 160, [this](const PartsRow& p) {
        // The call is not awaited: pick fills the fields at once and finishes the nested BOM
        // lookup by itself.
        pick(p);
      }));
    // Stays editable after a pick, so a part that is not in the inventory can be entered by typing
    // its number.
    body.push_back(TextField({.key = ValueKey("component-part-number"),
                              .controller = d.number,
                              .decoration = {.labelText = "Part number",
                                             .helperText =
                                                 "Pick from inventory above, or type a new number"}}));
    body.push_back(TextField({.key = ValueKey("component-description"),
                              .controller = d.description,
                              .decoration = {.labelText = "Description"}}));
    // The form wraps the fields with number rules, because Add validates through its key. The unit
    // sits inside the row for layout and is a plain text field without a rule.
    body.push_back(Form({.key = d.numbers,
                         .child = Row({.crossAxisAlignment = CrossAxisAlignment::start,
                                       .spacing = 8,
                                       .children = {Expanded({.child = NumberFormField({.key = ValueKey("component-qty"),
                                                                                        .controller = d.qty,
                                                                                        .decoration = {.labelText = "Qty"},
                                                                                        .rules = kLineQtyRules})}),
                                                    Expanded({.child = TextField({.key = ValueKey("component-unit"),
                                                                                  .controller = d.unit,
                                                                                  .decoration = {.labelText = "Unit"}})}),
                                                    Expanded({.child = NumberFormField({.key = ValueKey("component-lead"),
                                                                                        .controller = d.lead,
                                                                                        .decoration = {.labelText = "Lead (days)"},
                                                                                        .rules = kLeadDaysRules})})}})}));
    // The dropdown's values are plain integers, so 0 stands for "no nested BOM". onChanged turns
    // it back into an empty optional, and the draft does not hold 0 as a choice made here.
    std::vector<DropdownMenuItem<std::int64_t>> items{{0, Text("None — part only")}};
    std::set<std::int64_t> listed;
    for (const auto& bom : widget().boms) {
      // Skips this BOM and any id already listed. insert() reports false for a repeat, so each id
      // yields one item, and listed ends up holding exactly the ids offered.
      if (bom.id == widget().bomId || !listed.insert(bom.id).second) continue;
      // Labels the entry with its assembly number, or with its name when the number is missing or
      // empty. The revision is part of the label because different revisions can share the rest.
      items.push_back({bom.id, Text((bom.assemblyNumber && !bom.assemblyNumber->empty()
                                         ? *bom.assemblyNumber
                                         : bom.name) +
                                        " (Rev " + bom.revision + ")",
                                    {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
    }
    // The dropdown's value has to match one of its items. An id that is not among them is
    // therefore shown as 0, the "None" entry.
    const std::int64_t shown = d.nestedBomId && listed.count(*d.nestedBomId) ? *d.nestedBomId : 0;
    body.push_back(DropdownButton<std::int64_t>({
        .key = ValueKey("component-nested"),
        .value = shown,
        .items = std::move(items),
        .onChanged = [this](std::optional<std::int64_t> v) {
          setState([&] {
            widget().draft->nestedBomId = v && *v != 0 ? v : std::nullopt;
          });
        },
        .decoration = {.labelText = "Nested assembly BOM (optional)"},
        .isExpanded = true,
    }));
    // Builds a switch whose change runs inside setState, so the dialog redraws along with the
    // draft. The setter is copied into the callback, which outlives this build. A null subtitle
    // leaves the second line out.
    const auto toggle = [this](const char* key, const char* title, const char* subtitle,
                               bool value, std::function<void(bool)> set) {
      return SwitchListTile({.key = ValueKey(key),
                             .value = value,
                             .onChanged = [this, set](bool on) { setState([&] { set(on); }); },
                             .title = Text(title),
                             .subtitle = subtitle ? Text(subtitle) : Widget()});
    };
    // The callbacks below copy this shared pointer. A reference to the local d would dangle once
    // build has returned.
    auto draft = widget().draft;
    body.push_back(toggle("component-phantom", "Phantom assembly",
                          "Marks this line as a phantom. Nested BOMs always explode into leaf "
                          "materials on release; phantoms are never stocked.",
                          d.phantom, [draft](bool on) { draft->phantom = on; }));
    body.push_back(toggle("component-optional", "Option (selectable)",
                          "Can be selected or left out at release / Show. Selected options feed "
                          "the qBOM checklist.",
                          d.optional, [draft](bool on) {
                            // Turning the option on also turns the checklist switch on, as a
                            // default the user can still undo below. Turning it off leaves the
                            // checklist setting alone, since a fixed line can be on the checklist
                            // too.
                            draft->optional = on;
                            if (on) draft->qbom = true;
                          }));
    // These three apply to options, so they appear when the switch above is on. Hiding them does
    // not clear the draft: turning the option back on brings the earlier entries back.
    if (d.optional) {
      body.push_back(toggle("component-default", "Included by default", nullptr, d.byDefault,
                            [draft](bool on) { draft->byDefault = on; }));
      body.push_back(TextField({.key = ValueKey("component-group"),
                                .controller = d.group,
                                .decoration = {.labelText = "Option group (optional mutex)",
                                               .hintText = "e.g. Cab, Hydraulics"}}));
      body.push_back(TextField({.key = ValueKey("component-code"),
                                .controller = d.code,
                                .decoration = {.labelText = "Option code (optional)",
                                               .hintText = "e.g. CAB-XL"}}));
    }
    body.push_back(toggle("component-qbom", "Include on qBOM checklist",
                          "Quality must verify this line when it is on the build.", d.qbom,
                          [draft](bool on) { draft->qbom = on; }));
    return AlertDialog({
        .title = Text("Add Component"),
        .content = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                           .mainAxisSize = MainAxisSize::min,
                           .spacing = 8,
                           .children = std::move(body)}),
        .actions = {TextButton({.key = ValueKey("component-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("component-add"),
                                  .onPressed =
                                      [ctx, draft] {
                                        // The form state is missing when the form is not in the
                                        // tree, and validation fails on a bad quantity or lead
                                        // time. Either way the dialog stays open, and
                                        // _addComponent keeps waiting with the entries intact.
                                        auto* form = draft->numbers.currentState();
                                        if (!form || !form->validateAndSave()) return;
                                        Navigator::pop(*ctx, true);
                                      },
                                  .child = Text("Add")})},
        .maxContentHeightFactor = 0.55,
    });
  }

 private:
  // Searches for the text as it stands at the start. The busy flag is turned on before the wait
  // and turned off by the newest search alone, so overlapping searches show one steady spinner.
  Task<> runSearch() {
    // Holding the shared pointer keeps the draft alive across the wait, whatever happens to the
    // dialog.
    auto draft = widget().draft;
    const std::string text = trimText(draft->search->text());
    // With searches 1 and 2 running, search 1 returns, finds the counter at 2 and leaves searching
    // on; search 2 then matches and turns it off.
    const std::uint64_t mine = ++draft->searchesStarted;
    setState([&] { draft->searching = true; });
    std::vector<PartsRow> found;
    // The error is kept as text so that it can be shown after the mounted test, together with the
    // normal way out.
    std::optional<std::string> failure;
    try {
      found = co_await BuildOrderService::instance().searchCatalogParts(text);
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    // The dialog may have been closed while the search ran, and then there is no state to update
    // or context to show a message in.
    if (!mounted()) co_return;
    setState([&] {
      // A failed search keeps the previous results on screen, so a passing error does not take
      // away what the user was choosing from.
      if (!failure) draft->results = std::move(found);
      if (mine == draft->searchesStarted) draft->searching = false;
    });
    if (failure) snack(context(), "Search failed: " + *failure);
  }

  // Copies a catalog part into the draft and, for a Make part, looks up a BOM that builds it. The
  // row comes in by value: the caller's reference points into the result list, which another
  // search can replace while this waits.
  Task<> pick(PartsRow part) {
    auto draft = widget().draft;
    const std::int64_t id = part.getField<std::int64_t>("id").value_or(0);
    setState([&] {
      draft->partId = id;
      // Overwrites the number and description even with empty text, so nothing from an earlier
      // pick remains beside the new part.
      draft->number->setText(partLabel(part, ""));
      draft->description->setText(field(part, "description"));
      // The unit is the exception: a part without one leaves the present unit, such as the preset
      // "ea", in place.
      if (auto unit = field(part, "unit"); !unit.empty()) draft->unit->setText(unit);
    });
    // A bought part has nothing to nest, so the lookup is left out and the pick is complete.
    if (!isMake(part)) co_return;
    const auto boms = co_await BuildOrderService::instance().listBomsForFinishedPart(id);
    if (!mounted()) co_return;
    // Replaces the nested choice with the first listed BOM other than the one being edited. While
    // editing BOM 7, a list of 7, 9, 12 gives 9; a list of 7 alone leaves no nested BOM.
    setState([&] {
      draft->nestedBomId.reset();
      for (const auto& bom : boms) {
        if (bom.id == widget().bomId) continue;
        draft->nestedBomId = bom.id;
        break;
      }
    });
  }
};

// Defined down here because the state class must be complete before it can be created, and it in
// turn needs the full dialog class.
std::shared_ptr<StateBase> ComponentDialog::createState() const {
  return std::make_shared<ComponentDialogState>();
}

// ---- The finished-part dialog.

struct FinishedPartPick {
  // Shared like ComponentDraft: _editFinishedPart presets it, the dialog changes it, and
  // _editFinishedPart reads selected after the dialog has closed.
  std::shared_ptr<TextEditingController> search = TextEditingController::create();
  std::vector<PartsRow> results;
  // Works with searchesStarted as in ComponentDraft: the flag drops when the newest search
  // returns.
  bool searching = false;
  std::uint64_t searchesStarted = 0;
  // The full row is kept and not just the id, because its sourcing decides whether the part must
  // be converted to Make. Empty at save time means the link is to be cleared.
  std::optional<PartsRow> selected;
};

// Chooses the part this BOM builds. It answers "save" or "cancel" and leaves the choice in the
// shared pick; nothing is written to the catalog or the BOM from here.
class FinishedPartDialog : public StatefulWidget {
 public:
  explicit FinishedPartDialog(std::shared_ptr<FinishedPartPick> pick) : pick(std::move(pick)) {}
  std::shared_ptr<FinishedPartPick> pick;
  std::shared_ptr<StateBase> createState() const override;
};

// Draws the pick and runs its search. Tapping a result changes the selection and keeps the dialog
// open until one of the buttons is pressed.
class FinishedPartDialogState : public State<FinishedPartDialog> {
 public:
  // Offers three ways out with two answers: Save and Clear both pop "save", and what tells them
  // apart is whether pick->selected still holds a row.
  Widget build(BuildContext& context) override {
    auto pick = widget().pick;
    BuildContext* ctx = &context;
    std::vector<Widget> body{
        Text("Link the Make part this BOM builds. Buy/purchased parts stay on the Components "
             "tab — operations attach here, not to Buy parts."),
        TextField({.key = ValueKey("fg-search"),
                   .controller = pick->search,
                   .decoration = {.labelText = "Search catalog",
                                  .hintText = "Part number or description",
                                  .suffixIcon = IconButton(
                                      {.key = ValueKey("fg-search-button"),
                                       .onPressed = pick->searching ? std::function<void()>()
                                                                    : [this] { runSearch(); },
                                       .child = pick->searching ? spinner() : Icon(Icons::search)})},
                   .autofocus = true,
                   .textInputAction = TextInputAction::search,
                   .onChanged = [this](const std::string& t) {
                     // The same two-byte minimum as in the component search; Enter and the button
                     // search whatever is in the field.
                     if (trimText(t).size() >= 2) runSearch();
                   },
                   .onSubmitted = [this](const std::string&) { runSearch(); }})};
    // Empty without a selection, so no result is marked. It also stays empty for a selected row
    // without an id, and the label below then falls back to "#0".
    std::optional<std::int64_t> chosen;
    if (pick->selected) chosen = pick->selected->getField<std::int64_t>("id");
    if (!pick->results.empty())
      body.push_back(searchResults(pick->results, chosen, 180, [this](const PartsRow& p) {
        // The row is copied into the pick, so the selection survives when a later search replaces
        // the results.
        setState([&] { widget().pick->selected = p; });
      }));
    // Announces the conversion for a Buy part. The conversion itself comes after Save, when
    // _editFinishedPart has asked for confirmation.
    if (pick->selected)
      body.push_back(Text("Selected: " +
                          partLabel(*pick->selected, "#" + std::to_string(chosen.value_or(0))) +
                          (isMake(*pick->selected) ? "" : " (will be marked Make)")));
    return AlertDialog(
        {.title = Text("Finished goods (Make) part"),
         .content = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                            .mainAxisSize = MainAxisSize::min,
                            .spacing = 8,
                            .children = std::move(body)}),
         .actions = {TextButton({.key = ValueKey("fg-cancel"),
                                 .onPressed = [ctx] { Navigator::pop(*ctx, std::string("cancel")); },
                                 .child = Text("Cancel")}),
                     TextButton({.key = ValueKey("fg-clear"),
                                 .onPressed =
                                     [ctx, pick] {
                                       // The selection has to be emptied before the pop, because
                                       // the caller reads "save" with no selection as "remove the
                                       // link".
                                       pick->selected.reset();
                                       Navigator::pop(*ctx, std::string("save"));
                                     },
                                 .child = Text("Clear")}),
                     FilledButton({.key = ValueKey("fg-save"),
                                   .onPressed = [ctx] { Navigator::pop(*ctx, std::string("save")); },
                                   .child = Text("Save")})},
         .maxContentHeightFactor = 0.55});
  }

 private:
  // Follows the same pattern as the component search: count, mark as busy, wait, then publish the
  // rows and drop the busy flag if no newer search has begun.
  Task<> runSearch() {
    auto pick = widget().pick;
    const std::uint64_t mine = ++pick->searchesStarted;
    setState([&] { pick->searching = true; });
    std::vector<PartsRow> found;
    std::optional<std::string> failure;
    try {
      found = co_await BuildOrderService::instance().searchCatalogParts(trimText(pick->search->text()));
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    setState([&] {
      // Replaces the results on success alone, so after an error the earlier rows can still be
      // tapped.
      if (!failure) pick->results = std::move(found);
      if (mine == pick->searchesStarted) pick->searching = false;
    });
    if (failure) snack(context(), "Search failed: " + *failure);
  }
};

std::shared_ptr<StateBase> FinishedPartDialog::createState() const {
  return std::make_shared<FinishedPartDialogState>();
}

// ---- The operations dialog.

struct OperationDraft {
  // Carries the values into and out of showOperationDialog. The presets are for a new step, which
  // starts at one hour; _editOperation overwrites all four texts and the gate with the step's own
  // values.
  std::shared_ptr<TextEditingController> name = TextEditingController::create(),
                                         description = TextEditingController::create(),
                                         hours = TextEditingController::create("1"),
                                         center = TextEditingController::create();
  // One switch for two stored settings: on saving it is sent both as the quality gate and as the
  // sign-off requirement.
  bool gate = false;
  // Gives the Save button access to the form, so the name and the hours are validated before the
  // dialog closes.
  GlobalKey<FormState> form;
};

// ---- The designer.

class BomDesignerState : public State<BomDesignerScreen> {
 public:
  // The controller has to exist before the first loaded build, which hands it to both the tab bar
  // and the tab view. _load is started and not awaited; it reports its own failures.
  void initState() override {
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 2, .vsync = this});
    _load();
  }
  void dispose() override {
    // The controller was created with this state as its vsync, so it is released before the base
    // class is disposed.
    tabs_.reset();
    State::dispose();
  }

  // Draws the bar and its menu in every state, loading included, and leaves the rest to body().
  // Until a BOM is loaded the title is generic and _menu ignores a selection.
  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    const std::int64_t bomId = widget().bomId;
    // Uses isFrozen and not editable(): a BOM opened by a change order is still a released one, so
    // the menu goes on offering Withdraw and not Release.
    const bool frozen = bom_ && bom_->isFrozen;
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = bom_ ? bom_->name + " · Rev " + bom_->revision : "BOM Designer",
            .actions = {PopupMenuButton({.key = ValueKey("bom-menu"),
                                         .itemBuilder =
                                             [frozen](BuildContext&) {
                                               // The values are the keys _menu compares against, so
                                               // an entry renamed here has to be renamed there as
                                               // well.
                                               std::vector<PopupMenuItem> items{
                                                   {"export", Text("Export CSV")},
                                                   {"bump", Text("Bump revision")},
                                                   {"diff", Text("Revision diff")},
                                                   {"quote", Text("Create quote from this machine")}};
                                               if (frozen)
                                                 items.push_back({"withdraw", Text("Withdraw from the floor")});
                                               else
                                                 items.push_back({"release", Text("Release to the floor")});
                                               return items;
                                             },
                                         .onSelected = [this](const std::string& v) { _menu(v); },
                                         .icon = Icon(Icons::more_vert)}),
                        TextButton({.key = ValueKey("bom-release-build"),
                                    .onPressed =
                                        [ctx, bomId] {
                                          (void)Router::of(*ctx).push("/build-orders/new?bomId=" +
                                                                    std::to_string(bomId));
                                        },
                                    .child = Text("Release Build")})},
            .leading = baltruneAppBarLeading(context),
        }),
        .body = body(context),
    });
  }

 private:
  // Picks one of three views: the first load's error with a retry, the spinner, or the loaded
  // screen. Once a load has succeeded loading_ stays false, so later reloads replace the content
  // without flashing the spinner.
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    if (loading_) {
      if (loadError_) {
        return Center(Padding({.padding = EdgeInsets::all(24),
                               .child = Column({.key = ValueKey("bom-load-error"),
                                                .mainAxisSize = MainAxisSize::min,
                                                .spacing = 12,
                                                .children = {Text(*loadError_, {.textAlign = TextAlign::center}),
                                                             FilledButton({.key = ValueKey("bom-retry"),
                                                                           .onPressed = [this] {
                                                                             // Clearing the error first brings the spinner back,
                                                                             // as loading_ is still true. _load then either
                                                                             // finishes the loading or sets a new error.
                                                                             setState([&] { loadError_.reset(); });
                                                                             _load();
                                                                           },
                                                                           .child = Text("Retry")})}})}));
      }
      return Center(CircularProgressIndicator({.key = ValueKey("bom-loading")}));
    }
    std::vector<Widget> column;
    // Shown for any frozen BOM, including one a change order has opened; the banner itself tells
    // the two apart.
    if (bom_ && bom_->isFrozen) column.push_back(releaseBanner(theme, *bom_));
    column.push_back(finishedPartBanner(theme));
    // Tests all three links first, so that a BOM without any leaves no empty padded row.
    if (bom_ && (bom_->ebomRecordId || bom_->mbomRecordId || bom_->qbomRecordId)) {
      std::vector<Widget> chips;
      const auto chip = [&](const char* label) {
        chips.push_back(Chip({.label = Text(label), .avatar = Icon(Icons::check, {.size = 16})}));
      };
      if (bom_->ebomRecordId) chip("eBOM linked");
      if (bom_->mbomRecordId) chip("mBOM linked");
      if (bom_->qbomRecordId) chip("qBOM linked");
      column.push_back(Padding({.padding = EdgeInsets::symmetric(4, 12),
                                .child = Wrap({.spacing = 8, .children = std::move(chips)})}));
    }
    // This section makes its changes by itself and reports them through onChanged; the reload then
    // brings the rest of the screen up to date.
    column.push_back(HostVehicleBomSection({.bom = bom_, .onChanged = [this] { reloadSoon(); }}));
    // The counts come from the loaded lists, so they change with the next reload and not at the
    // moment a write succeeds.
    column.push_back(TabBar({.key = ValueKey("bom-tab-bar"),
                             .controller = tabs_,
                             .tabs = {{.text = "Components (" + std::to_string(lines_.size()) + ")"},
                                      {.text = "Operations (" + std::to_string(operations_.size()) + ")"}},
                             .labelColor = theme.primaryText()}));
    // The tab view gets the height left over by the banners and the bar, which gives the lists
    // inside a bounded space to scroll in.
    column.push_back(Expanded({.child = TabBarView({.controller = tabs_,
                                                    .children = {componentsTab(theme), operationsTab(theme)}})}));
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)});
  }

  // Decides whether the add, delete, drag and edit controls are drawn. Without a loaded BOM it
  // answers true.
  bool editable() const { return !bom_ || bomEditable(*bom_); }

  // Expects a frozen BOM, which body() has tested. A change order id switches the text, the colour
  // and the icon, and drops the button that leads to the change orders.
  Widget releaseBanner(const WexloomTheme& theme, const AssemblyBom& bom) {
    const bool opened = bom.unfrozenByEcoId.has_value();
    std::string text;
    if (opened) {
      text = "Open for change order #" + std::to_string(*bom.unfrozenByEcoId) +
             ". Edits are allowed until the cut-in finishes.";
    } else {
      text = "Released to the floor";
      // The release date is optional, so the sentence is put together to read properly without it:
      // "Released to the floor and frozen."
      if (bom.releasedAt) text += " on " + releaseDate(*bom.releasedAt);
      text += " and frozen. Raise an engineering change order to modify it.";
    }
    const Color tint = opened ? theme.warning() : theme.primary();
    std::vector<Widget> row{Icon(opened ? kLockOpen : Icons::lock, {.color = tint}),
                            Expanded({.child = Text(text)})};
    BuildContext* ctx = &context();
    // While the BOM is locked a change order is the way to edit it, so the link is offered then;
    // an opened BOM already has its order.
    if (!opened)
      row.push_back(TextButton({.key = ValueKey("bom-changes"),
                                .onPressed = [ctx] { (void)Router::of(*ctx).push("/engineering-changes"); },
                                .child = Text("Changes")}));
    return Container({.key = ValueKey("bom-release-banner"),
                      .padding = EdgeInsets::all(12),
                      .color = tint.withOpacity(0.15),
                      .child = Row({.spacing = 10, .children = std::move(row)})});
  }

  // Distinguishes no linked part, a linked Make part, and everything else. The defaults describe
  // the first case and are overwritten when a finishedPartId exists.
  Widget finishedPartBanner(const WexloomTheme& theme) {
    IconData icon = kLinkOff;
    Color color = theme.secondaryText();
    std::string text = "No Make finished part — set the assembly this BOM builds (tap)";
    if (bom_ && bom_->finishedPartId) {
      // The id can be known while the catalog row is not, and the label then reads, for example,
      // "Part #12". Such a part gets the Buy text below, since nothing shows it to be Make.
      const std::string label =
          finishedPart_ ? partLabel(*finishedPart_, "Part #" + std::to_string(*bom_->finishedPartId))
                        : "Part #" + std::to_string(*bom_->finishedPartId);
      if (finishedPart_ && isMake(*finishedPart_)) {
        icon = Icons::precision_manufacturing;
        color = theme.primary();
        text = "Make FG: " + label + " — stocked when build completes";
      } else {
        icon = Icons::warning;
        color = Color(0xfff57c00);
        text = "Finished part " + label + " is Buy — convert to Make for ops / FG stock (tap)";
      }
    }
    return InkWell({.key = ValueKey("bom-fg-banner"),
                    .onTap = [this] {
                      // The banner is drawn without a BOM too, but then there is nothing to link a
                      // part to.
                      if (bom_) _editFinishedPart();
                    },
                    .child = Padding({.padding = EdgeInsets::symmetric(10, 12),
                                      .child = Row({.spacing = 10,
                                                    .children = {Icon(icon, {.color = color}),
                                                                 Expanded({.child = Text(text)}),
                                                                 Icon(Icons::edit, {.size = 18})}})})});
  }

  Widget note(const WexloomTheme& theme, const char* text) {
    return Padding({.padding = EdgeInsets::fromLTRB(12, 8, 12, 4),
                    .child = Text(text, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})});
  }
  Widget empty(const WexloomTheme& theme, IconData icon, const char* title, const char* line) {
    return Center(Padding({.padding = EdgeInsets::all(24),
                           .child = Column({.mainAxisSize = MainAxisSize::min,
                                            .spacing = 8,
                                            .children = {Icon(icon, {.size = 40, .color = theme.secondaryText()}),
                                                         Text(title, {.style = theme.titleMedium()}),
                                                         Text(line, {.textAlign = TextAlign::center})}})}));
  }
  // While busy the button gets an empty callback, which disables it, and shows a spinner for its
  // label. This is what keeps a second add from starting while the first one is still in its
  // dialog or its write.
  Widget addButton(const char* key, const char* label, bool busy, std::function<void()> onPressed) {
    return Padding({.padding = EdgeInsets::all(12),
                    .child = SizedBox({.width = 1e9,
                                       .child = FilledButton({.key = ValueKey(key),
                                                              .onPressed = busy ? std::function<void()>() : onPressed,
                                                              .child = busy ? SizedBox({.width = 18, .height = 18,
                                                                                        .child = CircularProgressIndicator({.strokeWidth = 2})})
                                                                            : Text(label)})})});
  }

  // Lists the lines in the order the service returned them; there is no sorting or reordering
  // here, unlike the operations tab.
  Widget componentsTab(const WexloomTheme& theme) {
    std::vector<Widget> column;
    column.push_back(note(theme,
                          "Add Buy (purchased) parts here as materials. To modify a purchased item, "
                          "keep it as a component of this Make assembly — routing stays on the "
                          "Operations tab, not on the Buy part."));
    if (lines_.empty()) {
      column.push_back(Expanded({.child = empty(theme, Icons::inventory_2, "No components yet",
                                                "Search inventory for Buy parts (materials) or nested Make assemblies.")}));
    } else {
      std::vector<Widget> cards;
      for (const auto& line : lines_) cards.push_back(lineCard(theme, line));
      column.push_back(Expanded({.child = ListView({.padding = EdgeInsets::symmetric(0, 8),
                                                    .children = std::move(cards)})}));
    }
    // A locked BOM shows its lines without the add button, just as lineCard leaves out the delete
    // button.
    if (editable())
      column.push_back(addButton("bom-add-component", "+ Add Component", addingComponent_,
                                 [this] { _addComponent(); }));
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)});
  }

  // Gathers the line's facts into one subtitle and skips those that do not apply. A plain line of
  // two reads "Qty: 2.0 ea", with the description in front when there is one.
  Widget lineCard(const WexloomTheme& theme, const BomLine& line) {
    std::vector<std::string> below;
    // Optional texts may be missing or present but empty, and both count as nothing to show.
    const auto present = [](const std::optional<std::string>& t) { return t && !t->empty(); };
    if (present(line.description)) below.push_back(*line.description);
    below.push_back("Qty: " + shortestDecimalText(line.quantity) + " " + line.unit);
    // No lead time is the normal case and is left out, so "0d lead" does not appear.
    if (line.leadTimeDays > 0) below.push_back(std::to_string(line.leadTimeDays) + "d lead");
    if (line.componentBomId) below.push_back("Nested BOM #" + std::to_string(*line.componentBomId));
    if (line.isPhantom) below.push_back("Phantom");
    if (line.isOptional) {
      std::string option = "Option";
      if (present(line.optionGroup)) option += " · " + *line.optionGroup;
      option += line.defaultIncluded ? " (default on)" : " (default off)";
      below.push_back(option);
    }
    if (line.includeInQbom) below.push_back("qBOM");
    // Falls back from part number to description to a dash. A line without a number therefore
    // shows its description twice, as the title and at the start of the subtitle.
    const std::string title = present(line.partNumber)    ? *line.partNumber
                              : present(line.description) ? *line.description
                                                          : "—";
    std::vector<Widget> trailing;
    if (line.isOptional) trailing.push_back(Icon(kTune, {.size = 18}));
    if (line.isCritical) trailing.push_back(Icon(Icons::warning, {.size = 18, .color = Color(0xfff57c00)}));
    if (editable()) {
      // The callback needs its own copy of the id: line refers into lines_, which a reload
      // replaces while the button may still be on screen.
      const std::int64_t id = line.id;
      trailing.push_back(IconButton({.key = ValueKey("bom-line-delete-" + std::to_string(id)),
                                     .onPressed = [this, id] { _deleteLine(id); },
                                     .tooltip = "Delete",
                                     .child = Icon(Icons::delete_outline, {.size = 18})}));
    }
    // Keyed by the line's id and not its position, so a card keeps its identity when lines are
    // added or removed. The circle shows the stored sequence, such as 10 or 20, and not a running
    // number.
    return Card({.key = ValueKey("bom-line-" + std::to_string(line.id)),
                 .child = ListTile({.leading = CircleAvatar({.radius = 16,
                                                             .child = Text(std::to_string(line.sequence),
                                                                           {.style = theme.bodySmall()})}),
                                    .title = Text(title),
                                    .subtitle = Text(joined(below)),
                                    .trailing = Row({.mainAxisSize = MainAxisSize::min,
                                                     .spacing = 4,
                                                     .children = std::move(trailing)})})});
  }

  // Both this and fgIsMake need the catalog row, so with no finished part, or one whose row was
  // not loaded, both are false. One is not simply the opposite of the other.
  bool fgIsBuy() const { return finishedPart_ && !isMake(*finishedPart_); }
  bool fgIsMake() const { return finishedPart_ && isMake(*finishedPart_); }

  // Shows the routing with its total time. A finished part that is known to be Buy adds a warning
  // but does not take the controls away; those depend on editable().
  Widget operationsTab(const WexloomTheme& theme) {
    std::vector<Widget> column;
    column.push_back(note(theme,
                          "Operations define the work to build this Make assembly. Purchase (Buy) "
                          "parts do not get operations — put them on Components and keep routing "
                          "here."));
    if (fgIsBuy())
      column.push_back(Container({.padding = EdgeInsets::all(10),
                                  .color = Color(0xffffe0b2),
                                  .child = Row({.spacing = 8,
                                                .children = {Icon(kInfo, {.color = Color(0xffe65100)}),
                                                             Expanded({.child = Text(
                                                                           "Finished part is still Buy. Convert it to Make (banner above) before treating this as a shop routing.",
                                                                           {.style = TextStyle{.color = Color(0xff3e2723)}})})}})}));
    // Adds the exact hours and rounds once for display, so steps of 1.5 and 2 read "Total: 3.5
    // hours per unit". A total of zero leaves the row out, which also covers an empty list.
    double total = 0;
    for (const auto& op : operations_) total += op.estimatedHours;
    if (total > 0)
      column.push_back(Padding({.padding = EdgeInsets::symmetric(6, 12),
                                .child = Row({.spacing = 8,
                                              .children = {Icon(kTimer, {.size = 18}),
                                                           Text("Total: " + oneDecimal(total) + " hours per unit")}})}));
    if (operations_.empty()) {
      column.push_back(Expanded({.child = empty(theme, Icons::precision_manufacturing, "No operations yet",
                                                "Add steps like Fabrication, Assembly, Testing for this Make part. Bought materials stay on the Components tab.")}));
    } else {
      std::vector<Widget> cards;
      // The position goes along with each step, since the card needs it for its number and for its
      // drag handle.
      for (std::size_t i = 0; i < operations_.size(); ++i) cards.push_back(operationCard(theme, operations_[i], i));
      if (editable()) {
        // The default drag handles are off because operationCard supplies its own. The children
        // have to stay in the order of operations_, as _reorder applies the reported positions to
        // that list.
        column.push_back(Expanded({.child = ReorderableListView({.key = ValueKey("bom-operations-list"),
                                                                 .buildDefaultDragHandles = false,
                                                                 .onReorder = [this](int from, int to) { _reorder(from, to); },
                                                                 .children = std::move(cards)})}));
      } else {
        // Without edit rights the same cards go into a plain list. The key is the same, so the
        // list can be found by one name in both modes.
        column.push_back(Expanded({.child = ListView({.key = ValueKey("bom-operations-list"),
                                                      .children = std::move(cards)})}));
      }
    }
    if (editable())
      column.push_back(addButton("bom-add-operation", "+ Add Operation", addingOperation_,
                                 [this] { _addOperation(); }));
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)});
  }

  // Unlike a component's card, this one numbers the step by its place, index + 1, so the numbers
  // run 1, 2, 3 whatever the stored sequences are.
  Widget operationCard(const WexloomTheme& theme, const BomOperation& op, std::size_t index) {
    std::vector<std::string> below;
    below.push_back(oneDecimal(op.estimatedHours) + "h");
    if (op.workCenter && !op.workCenter->empty()) below.push_back(*op.workCenter);
    if (op.isQualityGate) below.push_back("Quality gate");
    if (op.description && !op.description->empty()) below.push_back(*op.description);
    std::vector<Widget> trailing;
    const bool edits = editable();
    if (edits) {
      // The handle reports this index when a drag starts, so it must be the card's place in the
      // list it was built into.
      trailing.push_back(ReorderableDragStartListener({.index = static_cast<int>(index),
                                                       .child = Icon(kDragHandle)}));
      trailing.push_back(IconButton({.key = ValueKey("bom-operation-delete-" + std::to_string(op.id)),
                                     .onPressed = [this, id = op.id] { _deleteOperation(id); },
                                     .tooltip = "Delete",
                                     .child = Icon(Icons::delete_outline, {.size = 18})}));
    }
    // The id as the key lets the card be followed through a reorder, where its index changes. The
    // tap callback copies op, because the list it refers into is replaced by a reload; with edits
    // off the callback is empty and a tap does nothing.
    return Card({.key = ValueKey("bom-operation-" + std::to_string(op.id)),
                 .child = ListTile({.leading = Container({.alignment = Alignments::center,
                                                          .decoration = BoxDecoration{.color = theme.primary().withOpacity(0.15),
                                                                                      .borderRadius = BorderRadius::circular(6)},
                                                          .width = 28, .height = 28,
                                                          .child = Text(std::to_string(index + 1))}),
                                    .title = Text(op.name),
                                    .subtitle = Text(joined(below)),
                                    .trailing = Row({.mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}),
                                    .onTap = edits ? std::function<void()>([this, op] { _editOperation(op); })
                                                   : std::function<void()>()})});
  }

// Serves both adding and editing; the flag changes wording and hints, and the draft decides the
// starting values. It returns true for Save with a valid form. The draft is changed directly while
// the dialog is open, so after false its contents are to be ignored.
Task<bool> showOperationDialog(std::shared_ptr<OperationDraft> draft,
                               bool adding) {
  const auto answer = co_await showDialog<bool>(
      context(), {.builder = [draft, adding](BuildContext&) {
        // The builder's own setter redraws the dialog when the switch changes. The value is stored
        // in the draft and not in the builder, so the caller can read it afterwards.
        return StatefulBuilder({.builder = [draft, adding](BuildContext& c, const StateSetter& set) {
          std::vector<Widget> body;
          if (adding) body.push_back(Text("Shop step for this Make assembly (not for Buy components)."));
          body.push_back(TextFormField({.key = ValueKey("operation-name"),
                                        .controller = draft->name,
                                        .decoration = {.labelText = "Operation name *",
                                                       .hintText = adding ? "e.g. Fabrication, Assembly, Testing" : ""},
                                        .autofocus = true,
                                        .required = true}));
          body.push_back(TextField(
              {.key = ValueKey("operation-description"),
               .controller = draft->description,
               .decoration = adding ? InputDecoration{.labelText = "Description (optional)"}
                                    : InputDecoration{.labelText = "Instructions (optional)",
                                                      .hintText = "e.g. assemble with belt tensioned"}}));
          // Both fields sit in the form, but the rules apply to the hours; the work center is free
          // text and may stay empty.
          body.push_back(Row({.crossAxisAlignment = CrossAxisAlignment::start,
                              .spacing = 8,
                              .children = {Expanded({.child = NumberFormField({.key = ValueKey("operation-hours"),
                                                                               .controller = draft->hours,
                                                                               .decoration = {.labelText = "Est. hours",
                                                                                              .suffixText = "h"},
                                                                               .rules = kOperationHoursRules})}),
                                           Expanded({.child = TextField({.key = ValueKey("operation-center"),
                                                                         .controller = draft->center,
                                                                         .decoration = {.labelText = "Work center",
                                                                                        .hintText = "Laser, Brake, Paint…"}})})}}));
          body.push_back(SwitchListTile({.key = ValueKey("operation-gate"),
                                         .value = draft->gate,
                                         .onChanged = [draft, set](bool on) { set([&] { draft->gate = on; }); },
                                         .title = Text("Quality inspection stop"),
                                         .subtitle = Text("Requires quality sign-off before the next process or ship")}));
          BuildContext* ctx = &c;
          return AlertDialog({
              .title = Text(adding ? "Add Operation" : "Edit Operation"),
              .content = Form({.key = draft->form,
                               .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min,
                                                .spacing = 8,
                                                .children = std::move(body)})}),
              .actions = {TextButton({.key = ValueKey("operation-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("operation-save"),
                                        .onPressed =
                                            [ctx, draft] {
                                              auto* form = draft->form.currentState();
                                              // An invalid name or hour value keeps the dialog
                                              // open, so the caller does not see an entry that
                                              // failed validation.
                                              if (!form || !form->validateAndSave()) return;
                                              Navigator::pop(*ctx, true);
                                            },
                                        .child = Text(adding ? "Add" : "Save")})},
              .maxContentHeightFactor = 0.55,
          });
        }});
      }});
  // A dialog closed without an answer counts as cancelled.
  co_return answer.value_or(false);
}

// Asks a yes or no question and returns true for the yes button alone. The texts come in by value,
// because the coroutine and the builder both use them after the caller's expressions have ended.
// The key is a prefix: "bom-release" gives "bom-release-cancel" and "bom-release-confirm".
Task<bool> confirm(std::string title, std::string text, std::string yes,
                   std::string yesKey = "") {
  const auto answer = co_await showDialog<bool>(
      context(), {.builder = [title, text, yes, yesKey](BuildContext& c) {
        BuildContext* ctx = &c;
        return AlertDialog({.title = Text(title),
                            .content = Text(text),
                            .actions = {TextButton({.key = ValueKey(yesKey + "-cancel"),
                                                    .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                                    .child = Text("Cancel")}),
                                        FilledButton({.key = ValueKey(yesKey + "-confirm"),
                                                      .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                                      .child = Text(yes)})}});
      }});
  // Closing the dialog without pressing a button gives no answer, which is taken as no.
  co_return answer.value_or(false);
}

  // ---- Loading.

  Task<> _load() {
    // Everything is read into locals first and moved into the fields at the end. A failure half
    // way through therefore leaves the screen with its earlier, matching set of data.
    const std::int64_t bomId = widget().bomId;
    std::optional<AssemblyBom> bom;
    std::vector<BomLine> lines;
    std::vector<BomOperation> operations;
    std::optional<PartsRow> part;
    std::optional<std::string> failure;
    auto& service = BuildOrderService::instance();
    try {
      // Finds the BOM by going through the list. If the id is not in it, bom stays empty and the
      // lines and operations are still loaded, so the rest of the class has to cope with an empty
      // bom_.
      for (auto& b : co_await service.listBoms(false)) {
        if (b.id == bomId) {
          bom = std::move(b);
          break;
        }
      }
      lines = co_await service.getLinesForBom(bomId);
      operations = co_await service.getOperationsForBom(bomId);
      // The part is fetched for a linked BOM alone, so a loaded finishedPart_ implies that bom_
      // has a finishedPartId. _addOperation depends on that.
      if (bom && bom->finishedPartId) part = co_await service.getCatalogPart(*bom->finishedPartId);
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    // The screen may have been left during any of the waits above; one test here covers both the
    // error and the success path.
    if (!mounted()) co_return;
    if (failure) {
      // During the first load there is nothing to show, so the error takes the whole body and
      // offers a retry. Later the old content stays and a snack bar is enough.
      if (loading_) {
        setState([&] { loadError_ = "Could not load the BOM: " + *failure; });
      } else {
        snack(context(), "Could not load the BOM: " + *failure);
      }
      co_return;
    }
    // One setState for all the fields, so no build sees new lines beside an old BOM or an old
    // finished part.
    setState([&] {
      bom_ = std::move(bom);
      lines_ = std::move(lines);
      operations_ = std::move(operations);
      finishedPart_ = std::move(part);
      loading_ = false;
    });
  }

  // Starts a reload and returns at once, for callers with nothing left to do. Where a message
  // should follow the refreshed screen, as after a release, _load is awaited instead.
  void reloadSoon() { _load(); }

  // Runs a write; a failure shows in a snack bar and leaves the screen as it was.
  template <typename T>
  Task<bool> write(std::string prefix, base::Future<T> pending) {
    // The caller has already made the service call; this waits for it, and the coroutine owns the
    // future meanwhile. The result value is dropped, so a caller that needs it, such as the
    // revision bump, awaits the service itself.
    try {
      co_await pending;
      co_return true;
    } catch (...) {
      const std::string error = base::describeError(std::current_exception());
      // The bool is returned even when the screen is gone, so callers still have to test mounted()
      // before they go on with the state.
      if (mounted()) snack(context(), prefix + error);
      co_return false;
    }
  }

  // ---- Menu.

  Task<> _menu(std::string value) {
    // The menu can be opened before the BOM has loaded, and every entry needs one.
    if (!bom_) co_return;
    // A copy, because a reload can replace bom_ during the waits below, while the messages should
    // name the revision the user acted on.
    const AssemblyBom bom = *bom_;
    const std::int64_t bomId = widget().bomId;
    // Exports the lines and operations as they are on screen. The result of write is not used: it
    // has shown any failure, and an export changes nothing that would need a reload.
    if (value == "export") {
      co_await write("Export failed: ", BomExportService::instance().shareBomCsv(
                                             bom, lines_, operations_, widget().share));
    } else if (value == "bump") {
      // Declared outside the try block because the message further down compares the new revision
      // with the old one, which is still in the copy.
      std::optional<AssemblyBom> next;
      try {
        next = co_await BomRevisionService::instance().bumpRevision(bomId);
      } catch (...) {
        snack(context(), "Bump failed: " + base::describeError(std::current_exception()));
        co_return;
      }
      snack(context(), "Frozen Rev " + bom.revision + " → now Rev " + next->revision);
      _load();
    } else if (value == "diff") {
      (void)Router::of(context()).push("/boms/" + std::to_string(bomId) + "/diff");
    } else if (value == "quote") {
      (void)DocumentNavigation::pushDocument(context(), "/create-estimate",
                                            {{"bomId", base::Json(bomId)}});
    } else if (value == "release") {
      // Freezing locks the lines and the routing, so this entry asks first. Withdraw, which undoes
      // it, goes ahead without a question.
      const bool yes = co_await confirm(
          "Release " + bom.name + " rev " + bom.revision + "?",
          "The floor builds to this from now on, so it gets frozen: no more changes to lines or "
          "routing until an approved engineering change order opens it again.\n\nYou can "
          "withdraw it from the same menu if you release by mistake.",
          "Release and freeze", "bom-release");
      // Both waits, the question and the write, are followed by a mounted test, since the user can
      // leave the screen during either.
      if (!yes || !mounted()) co_return;
      const bool ok = co_await write("Release failed: ", BomRevisionService::instance().release(bomId));
      if (!ok || !mounted()) co_return;
      // Awaited so that the release banner and the locked controls are in place before the message
      // says the BOM is released.
      co_await _load();
      if (mounted()) snack(context(), bom.name + " rev " + bom.revision + " released.");
    } else if (value == "withdraw") {
      const bool ok = co_await write("Could not withdraw: ", BomRevisionService::instance().withdrawRelease(bomId));
      if (!ok || !mounted()) co_return;
      // As with the release, the reload comes first, so the message that the BOM is editable again
      // appears over controls that are back.
      co_await _load();
      if (mounted()) snack(context(), "Withdrawn. The BOM is editable again.", std::chrono::seconds(4));
    }
  }

  // ---- The finished part.

  Task<> _editFinishedPart() {
    // There has to be a BOM to attach the part to; the banner tests this too before calling.
    if (!bom_) co_return;
    const std::int64_t bomId = bom_->id;
    auto pick = std::make_shared<FinishedPartPick>();
    // Opens with the present part both searched for and selected, so pressing Save without a
    // change writes the same link again and does not clear it.
    pick->search->setText(finishedPart_ ? partLabel(*finishedPart_, "") : "");
    pick->selected = finishedPart_;
    const auto answer = co_await showDialog<std::string>(
        context(), {.builder = [pick](BuildContext&) { return make<FinishedPartDialog>(pick); }});
    // Cancel and a dialog closed without an answer both end here; Clear goes on, because it
    // answers "save" as well.
    if (answer.value_or("") != "save" || !mounted()) co_return;
    std::optional<std::int64_t> partId;
    if (pick->selected) partId = pick->selected->getField<std::int64_t>("id");
    // A Buy part has to become Make before it is linked. Declining the question, or a failed
    // conversion, ends the whole edit, and the BOM keeps the finished part it had.
    if (pick->selected && !isMake(*pick->selected)) {
      const bool convert = co_await confirm(
          "Mark finished part as Make?",
          "Operations and routing belong on Make parts. Purchased (Buy) items should be BOM "
          "components of a Make assembly — not the finished goods target.\n\nConvert this "
          "catalog part to Make so complete can post FG stock?",
          "Convert to Make", "fg-convert");
      if (!convert || !mounted()) co_return;
      if (!co_await write("Could not convert the part: ", BuildOrderService::instance().markPartSourcingMake(*partId)))
        co_return;
    }
    // With no selection partId is empty and an explicit null is sent, which is how Clear removes
    // the link.
    const bool ok = co_await write("Could not save the finished part: ", BuildOrderService::instance().updateBom(
          bomId, {{"finished_part_id", partId ? base::Json(*partId) : base::Json(nullptr)}}));
    if (ok && mounted()) reloadSoon();
  }

  // ---- Lines.

  Task<> _addComponent() {
    const std::int64_t bomId = widget().bomId;
    // Set before the BOM list is fetched, so the button is already disabled during that wait and a
    // second tap cannot open a second dialog.
    setState([&] { addingComponent_ = true; });
    auto draft = std::make_shared<ComponentDraft>();
    std::vector<AssemblyBom> boms;
    bool added = false;
    // A failed list skips the dialog but does not return early, because the button still has to be
    // enabled again at the end.
    bool listed = true;
    try {
      boms = co_await BuildOrderService::instance().listBoms();
    } catch (...) {
      listed = false;
      snack(context(), "Could not load BOMs: " + base::describeError(std::current_exception()));
    }
    if (listed) {
      // The dialog gets copies of the id and the BOM list but shares the draft, which is how its
      // entries come back here.
      const auto answer = co_await showDialog<bool>(
          context(), {.builder = [bomId, boms, draft](BuildContext&) {
            return make<ComponentDialog>(bomId, boms, draft);
          }});
      if (answer.value_or(false) && mounted()) {
        // The sequences are collected after the dialog has closed, so the new line goes after
        // whatever lines_ holds by then: with 10, 20 and 30 present it gets 40.
        std::vector<int> sequences;
        for (const auto& l : lines_) sequences.push_back(l.sequence);
        // Blank group and code texts are sent as no value, and a blank unit becomes "ea". The form
        // has validated the lead time before the dialog closed, so the 0 is a fallback for text
        // that cannot be read.
        NewBomLine line{.sequence = nextBomSequence(sequences),
                        .partId = draft->partId,
                        .unit = noneWhenEmpty(draft->unit->text()).value_or("ea"),
                        .leadTimeDays = static_cast<int>(readNumber(draft->lead->text(), NumberKind::integer).value_or(0)),
                        .componentBomId = draft->nestedBomId,
                        .isPhantom = draft->phantom,
                        .isOptional = draft->optional,
                        .optionGroup = noneWhenEmpty(draft->group->text()),
                        .optionCode = noneWhenEmpty(draft->code->text()),
                        .defaultIncluded = draft->byDefault,
                        .includeInQbom = draft->qbom};
        // The number and description go along even when partId is set, so edits the user made to
        // them after picking a part are part of the line.
        added = co_await write("Could not add the component: ", BuildOrderService::instance().addLine(
              bomId, noneWhenEmpty(draft->description->text()), noneWhenEmpty(draft->number->text()),
              readNumber(draft->qty->text(), NumberKind::quantity).value_or(1), std::move(line)));
      }
    }
    if (!mounted()) co_return;
    // Reached on a failed list, a cancelled dialog, a failed write and a success alike, so the
    // button does not stay disabled.
    setState([&] { addingComponent_ = false; });
    if (added) reloadSoon();
  }

  // Deletes without asking. The card stays until the reload, so after a failed delete the list
  // needs no repair.
  Task<> _deleteLine(std::int64_t id) {
    if (co_await write("Could not delete the component: ", BuildOrderService::instance().deleteLine(id)) && mounted())
      reloadSoon();
  }

  // ---- Operations.

  Task<> _addOperation() {
    const std::int64_t bomId = widget().bomId;
    // Stays set through the question, the conversion, the dialog and the write, and is cleared at
    // the end whichever way these turn out.
    setState([&] { addingOperation_ = true; });
    bool go = true, added = false;
    // Steps belong on a Make part, so a part known to be Buy has to be converted first, and a no
    // or a failed conversion ends the attempt. A missing part leads to the tip further down, which
    // does not stop the add.
    if (fgIsBuy()) {
      go = co_await confirm("Operations belong on Make parts",
                            "The finished part linked to this BOM is still Buy. In ZOZIV-style "
                            "flow, purchased parts do not get operations.\n\nConvert the finished "
                            "part to Make (or clear it and link a Make assembly), keep purchased "
                            "items as BOM components, then add operations here.",
                            "Convert FG to Make", "fg-ops");
      if (go && mounted()) {
        // finishedPart_ is loaded for a BOM with a finishedPartId, and fgIsBuy() has just found it
        // loaded, so there is an id to read.
        const std::int64_t partId = *bom_->finishedPartId;
        go = co_await write("Could not convert the part: ", BuildOrderService::instance().markPartSourcingMake(partId));
        // Refreshes the banner to show the part as Make while the dialog for the new step opens;
        // the add does not wait for it.
        if (go && mounted()) reloadSoon();
      }
    } else if (!fgIsMake()) {
      snack(context(), "Tip: link a Make finished part above so complete can post FG stock.",
            std::chrono::seconds(4));
    }
    if (go && mounted()) {
      auto draft = std::make_shared<OperationDraft>();
      if (co_await showOperationDialog(draft, true) && mounted()) {
        // Worked out after the dialog, from the operations held by then. The first step of an
        // empty routing gets 10.
        std::vector<int> sequences;
        for (const auto& o : operations_) sequences.push_back(o.sequence);
        const bool gate = draft->gate;
        // The one switch fills both closing arguments, so a new step gets the same pairing that
        // _editOperation writes. The hours fall back to 1 if the text cannot be read.
        added = co_await write("Could not add the operation: ", BuildOrderService::instance().addOperation(
              bomId, trimText(draft->name->text()), noneWhenEmpty(draft->description->text()),
              readNumber(draft->hours->text(), NumberKind::hours).value_or(1), nextBomSequence(sequences),
              noneWhenEmpty(draft->center->text()), gate, gate));
      }
    }
    if (!mounted()) co_return;
    setState([&] { addingOperation_ = false; });
    if (added) reloadSoon();
  }

  // Takes the operation by value, because the dialog and the write outlast the list entry it came
  // from, which a reload may replace.
  Task<> _editOperation(BomOperation op) {
    auto draft = std::make_shared<OperationDraft>();
    draft->name->setText(op.name);
    draft->description->setText(op.description.value_or(""));
    // Uses the unrounded text, so saving without touching the hours keeps them: 1.26 is shown as
    // "1.26", where oneDecimal would have put "1.3" into the field.
    draft->hours->setText(shortestDecimalText(op.estimatedHours));
    draft->center->setText(op.workCenter.value_or(""));
    draft->gate = op.isQualityGate;
    if (!co_await showOperationDialog(draft, false) || !mounted()) co_return;
    // A text the user has emptied becomes null in the fields below, so that clearing it removes
    // the stored value.
    const auto description = noneWhenEmpty(draft->description->text());
    const auto center = noneWhenEmpty(draft->center->text());
    // Sends all the edited fields and not just the changed ones. Hours that cannot be read keep
    // their earlier value, and the sequence is left out, so an edit does not move the step.
    base::Json fields = {
        {"name", trimText(draft->name->text())},
        {"description", description ? base::Json(*description) : base::Json(nullptr)},
        {"estimated_hours", readNumber(draft->hours->text(), NumberKind::hours).value_or(op.estimatedHours)},
        {"work_center", center ? base::Json(*center) : base::Json(nullptr)},
        {"is_quality_gate", draft->gate},
        {"requires_quality_signoff", draft->gate}};
    if (co_await write("Could not save the operation: ", BuildOrderService::instance().updateOperation(op.id, fields)) && mounted())
      reloadSoon();
  }

  // Works like _deleteLine. The remaining steps keep their stored sequences, and their cards are
  // renumbered from their places after the reload.
  Task<> _deleteOperation(std::int64_t id) {
    if (co_await write("Could not delete the operation: ", BuildOrderService::instance().deleteOperation(id)) && mounted())
      reloadSoon();
  }

  Task<> _reorder(int from, int to) {
    // Works on a copy, so the cards keep the old order until the reload brings the stored one.
    auto ops = operations_;
    // Also rejects any move on an empty list, which the clamp below needs: its upper bound, the
    // size less one, must not be below 0.
    if (from < 0 || from >= static_cast<int>(ops.size())) co_return;
    // The target counts places while the moved step is still in the list. Dragging the first of
    // three to the end gives from 0 and to 3; once the step is taken out the others have moved up,
    // so the right place is 2.
    if (to > from) --to;
    to = std::clamp(to, 0, static_cast<int>(ops.size()) - 1);
    // Copied out before the erase, which would otherwise destroy the step before it is put back
    // in.
    const BomOperation moved = ops[from];
    ops.erase(ops.begin() + from);
    ops.insert(ops.begin() + to, moved);
    bool ok = true;
    try {
      // Numbers all the steps afresh as 10, 20, 30, whichever one moved, so uneven or repeated
      // sequences are evened out as well. The spacing is that of nextBomSequence: after three
      // steps a new one gets 40.
      for (std::size_t i = 0; i < ops.size(); ++i)
        co_await BuildOrderService::instance().updateOperation(
            ops[i].id, {{"sequence", static_cast<int>((i + 1) * 10)}});
    } catch (...) {
      ok = false;
      snack(context(), "Could not reorder: " + base::describeError(std::current_exception()));
    }
    if (ok && mounted()) reloadSoon();
  }

  // One controller for the tab bar and the tab view, which keeps the two on the same tab.
  std::shared_ptr<TabController> tabs_;
  // True until the first load succeeds, and not set again. It also decides whether a failed load
  // fills the body or shows a snack bar.
  bool loading_ = true;
  std::optional<std::string> loadError_;
  // This and the three fields below are replaced together by _load. It is empty before the first
  // load and when the id was not in the BOM list.
  std::optional<AssemblyBom> bom_;
  std::vector<BomLine> lines_;
  std::vector<BomOperation> operations_;
  // The catalog row behind bom_'s finishedPartId. It can be empty while the id is set, which the
  // banner and fgIsBuy() allow for.
  std::optional<PartsRow> finishedPart_;
  // One flag for each add button, so adding a component does not block the button for operations.
  // They cover the whole flow, the dialog included.
  bool addingComponent_ = false, addingOperation_ = false;
};

}  // namespace

// The state class is local to this source file, so it is handed out as its base type.
std::shared_ptr<ui::StateBase> BomDesignerScreen::createState() const {
  return std::make_shared<BomDesignerState>();
}

}  // namespace app
