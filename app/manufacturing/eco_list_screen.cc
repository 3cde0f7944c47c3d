/*
 * Draws the list of engineering change orders and the detail page of one order, together with the
 * dialogs that create an order and add a line to it. The list state loads its rows through
 * EcoService and, once the create dialog returns a draft, checks it, creates the order, reloads
 * and opens the new order's route. The detail state sends its changes through one helper, write,
 * which marks the page busy, shows the outcome in a snack bar and reloads. Both screens publish
 * loaded data, error text and the loading flag in a single setState. Code resuming from an await
 * checks mounted() before it touches state or context.
 */
#include "app/manufacturing/eco_list_screen.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/future.h"
#include "engine/core/builders.h"
#include "engine/core/controllers.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

namespace {

using namespace ui;

const IconData kUploadFile{0xe9fc};

// The separator depends on what has been collected so far, so it goes between pieces and not
// before the first: {"draft", "Pump"} gives "draft · Pump", and an empty list gives an empty
// string.
std::string joinedDots(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& p : pieces) out += (out.empty() ? "" : " · ") + p;
  return out;
}

std::string twoDecimals(double value) {
  // snprintf cuts its output to the buffer size, so a huge value yields a shortened text and not
  // an overrun. Typical input such as 2.5 becomes "2.50".
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

std::string textOf(const PartsRow& row, const char* column) {
  // A field without a value reads as empty text, which lets callers test for "nothing to show"
  // with empty() alone.
  return row.getField<std::string>(column).value_or("");
}

void showSnack(BuildContext& context, const std::string& text) {
  // The future is dropped on purpose through unawaited, so the caller carries on at once and does
  // not wait for the snack bar to finish.
  base::unawaited(
      ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

// Call this inside a catch block: std::current_exception() is null when no exception is being
// handled, so the text has to be taken before the handler ends.
std::string errorText() { return base::describeError(std::current_exception()); }

}  // namespace

std::string ecoShortDate(const base::DateTime& date) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The conversion to local time comes before day, month and year are read, because an instant
  // close to midnight can fall on a different day in local time.
  const base::DateTime local = date.toLocal();
  // Adding 11 modulo 12 turns a month number counted from 1 into an array index: January is (1 +
  // 11) % 12 = 0 and December is (12 + 11) % 12 = 11.
  return std::string(kMonths[(local.month() + 11) % 12]) + " " + std::to_string(local.day()) +
         ", " + std::to_string(local.year());
}

// Returns the sentence to show the user when the draft lacks its target, or nullopt when it may be
// created. The title is not looked at here; _create tests it separately.
std::optional<std::string> engineeringChangeDraftRefusal(const EngineeringChangeDraft& draft) {
  switch (draft.targetType) {
    case EcoTargetType::bom:
      if (!draft.selectedBom) return "Pick the assembly it changes.";
      break;
    case EcoTargetType::part:
      if (!draft.selectedPart) return "Pick the part it changes.";
      break;
    case EcoTargetType::machine:
      // Either a picked BOM or a typed name is enough for a machine. The text is trimmed first, so
      // a few spaces with no BOM picked are refused.
      if (!draft.selectedBom && trimText(draft.machineText).empty())
        return "Name the machine, or pick its BOM.";
      break;
  }
  return std::nullopt;
}

// ---- The part search field.

class PartPickerFieldState : public State<PartPickerField> {
 public:
  void initState() override {
    // The starting text comes from the selection passed in, so a field built when a part is
    // already chosen shows that part's number. Later changes to the text come from typing, pick
    // and clear.
    controller_ = TextEditingController::create(
        widget().selected ? textOf(*widget().selected, "part_number") : "");
  }

  Widget build(BuildContext&) override {
    const bool chosen = widget().selected.has_value();
    Widget suffix;
    // A running search takes precedence over the other icons, so the clear button of a chosen part
    // gives way to the spinner until the search ends.
    if (searching_) {
      suffix = SizedBox({.width = 18, .height = 18,
                         .child = CircularProgressIndicator({.strokeWidth = 2})});
    } else if (chosen) {
      suffix = IconButton({.key = ValueKey("eco-part-clear"),
                           .onPressed = [this] { clear(); },
                           .child = Icon(Icons::close)});
    } else {
      suffix = Icon(Icons::search);
    }
    std::vector<Widget> column{TextField({.key = ValueKey("eco-part"),
                                          .controller = controller_,
                                          .decoration = {.labelText = "Part",
                                                         .hintText = "Part number or description",
                                                         .suffixIcon = std::move(suffix)},
                                          .onChanged = [this](const std::string& text) {
                                            changed(text);
                                          }})};
    // Results are held back while a part is chosen. The parent owns that choice, so the list can
    // reappear once it reports the selection as empty.
    if (!results_.empty() && !chosen) {
      std::vector<Widget> rows;
      for (const PartsRow& part : results_) {
        // A row without an id falls back to 0, and one without a part number is titled by its id,
        // for example "Part 17", so the tile does not end up with a blank title.
        const std::int64_t id = part.getField<std::int64_t>("id").value_or(0);
        const std::string number = textOf(part, "part_number");
        const std::string description = textOf(part, "description");
        // The tap handler captures its own copy of the part. pick clears results_, so a reference
        // into that vector would dangle while the handler still runs.
        rows.push_back(ListTile(
            {.key = ValueKey("eco-part-result-" + std::to_string(id)),
             .title = Text(number.empty() ? "Part " + std::to_string(id) : number),
             .subtitle = description.empty()
                             ? Widget()
                             : Text(description, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
             .dense = true,
             .onTap = [this, part] { pick(part); }}));
      }
      column.push_back(Card({.child = ConstrainedBox(
                                 {.constraints = BoxConstraints{.maxHeight = 220},
                                  .child = ListView({.shrinkWrap = true, .children = std::move(rows)})})}));
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .children = std::move(column)});
  }

 private:
  void changed(const std::string& text) {
    // Editing the text after a choice withdraws it, so the parent does not keep a part that the
    // text may no longer name. Typing alone does not select anything; a result has to be tapped.
    if (widget().selected) widget().onPicked(std::nullopt);
    search(text);
  }

  // The text is taken by value so that the coroutine frame owns it across the await, where a
  // reference to the caller's string could have expired.
  Task<> search(std::string text) {
    // Fewer than two characters' worth of trimmed text empties the list without asking the
    // service, so " a " starts no lookup. A longer text is passed on as typed, outer spaces
    // included.
    if (trimText(text).size() < 2) {
      setState([&] { results_.clear(); });
      co_return;
    }
    // Each lookup takes a number so that it can tell on return whether a newer one has begun. If
    // "ab" is search 1 and "abc" search 2, the return of search 1 leaves the spinner on, since 1
    // is not 2, and search 2 turns it off.
    const std::uint64_t mine = ++searchesStarted_;
    setState([&] { searching_ = true; });
    // Staying empty marks a failed lookup. The exception is swallowed, the earlier results remain,
    // and the spinner is still handled below; a lookup that succeeds with no hits does replace the
    // list with an empty one.
    std::optional<std::vector<PartsRow>> found;
    try {
      found = co_await BuildOrderService::instance().searchCatalogParts(text, 25);
    } catch (...) {
    }
    // The field can leave the screen during the lookup, for instance when the dialog is closed or
    // another target is selected.
    if (!mounted()) co_return;
    setState([&] {
      if (found) results_ = std::move(*found);
      if (mine == searchesStarted_) searching_ = false;
    });
  }

  void pick(const PartsRow& part) {
    // The field shows just the part number, while the parent receives the whole row; _create later
    // reads both the id and the number from it.
    controller_->setText(textOf(part, "part_number"));
    widget().onPicked(part);
    setState([&] { results_.clear(); });
  }

  void clear() {
    controller_->setText("");
    // Reporting nullopt is what removes the choice, since this state holds no copy of it. Emptying
    // the text alone would leave the parent with the old part.
    widget().onPicked(std::nullopt);
    setState([&] { results_.clear(); });
  }

  std::shared_ptr<TextEditingController> controller_;
  std::vector<PartsRow> results_;
  bool searching_ = false;
  // Counts searches started and not searches running, so comparing a search's own number with it
  // shows whether that search is the latest.
  std::uint64_t searchesStarted_ = 0;
};

std::shared_ptr<StateBase> PartPickerField::createState() const {
  return std::make_shared<PartPickerFieldState>();
}

// ---- The new-change dialog.

class NewEngineeringChangeDialogState : public State<NewEngineeringChangeDialog> {
 public:
  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    std::vector<Widget> body;
    body.push_back(TextFormField({.key = ValueKey("eco-title"),
                                  .controller = title_,
                                  .decoration = {.labelText = "Title"},
                                  .autofocus = true,
                                  .required = true}));
    // The segment ids have to agree with the strings EcoTargetTypes uses, because the current
    // target is converted to an id for display and the chosen id is converted back.
    body.push_back(SegmentedButton(
        {.key = ValueKey("eco-target"),
         .segments = {{"bom", "Assembly"}, {"part", "Part"}, {"machine", "Machine"}},
         .selected = {std::string(EcoTargetTypes::id(target_))},
         .onSelectionChanged = [this](std::vector<std::string> chosen) {
           // An empty selection is ignored, so target_ keeps its earlier value and the fields
           // below it stay in step with the highlighted segment.
           if (chosen.empty()) return;
           setState([&] { target_ = EcoTargetTypes::fromId(chosen.front()); });
         }}));
    // Assembly and machine changes share this dropdown and the same bom_, so a BOM picked under
    // one is still picked after switching to the other. For a machine it is one of two ways to
    // name the target.
    if (target_ == EcoTargetType::bom || target_ == EcoTargetType::machine) {
      std::vector<DropdownMenuItem<std::int64_t>> items;
      for (const AssemblyBom& bom : widget().boms)
        items.push_back({bom.id, Text(bom.name + " (rev " + bom.revision + ")",
                                      {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
      body.push_back(DropdownButton<std::int64_t>(
          {.key = ValueKey("eco-bom"),
           .value = bom_ ? std::optional<std::int64_t>(bom_->id) : std::nullopt,
           .items = std::move(items),
           .onChanged = [this](std::optional<std::int64_t> id) {
             setState([&] {
               // Resetting before the search means that a null id, or one not found in the list,
               // leaves no BOM selected. The match is copied, so the draft carries the whole BOM
               // and not just its id.
               bom_.reset();
               for (const AssemblyBom& bom : widget().boms)
                 if (id && bom.id == *id) bom_ = bom;
             });
           },
           .decoration = {.labelText = target_ == EcoTargetType::bom ? "Assembly / BOM"
                                                                      : "Machine BOM"},
           .isExpanded = true}));
    }
    if (target_ == EcoTargetType::part)
      body.push_back(std::make_shared<PartPickerField>(
          part_, [this](std::optional<PartsRow> part) {
            // The dialog owns the selection and hands it back to the picker on rebuild, which is
            // how the picker learns that its own report took effect.
            setState([&] { part_ = std::move(part); });
          }));
    if (target_ == EcoTargetType::machine)
      body.push_back(TextField({.key = ValueKey("eco-machine"),
                                .controller = machine_,
                                .decoration = {.labelText = "Machine or serial",
                                               .hintText = "Which machines this applies to"}}));
    // This field stands outside the target conditions, so the description is offered for whichever
    // target is selected.
    body.push_back(TextField({.key = ValueKey("eco-description"),
                              .controller = description_,
                              .decoration = {.labelText = "Description"},
                              .maxLines = 3,
                              .minLines = 1}));
    // Both buttons close the dialog, but Cancel pops without a value, which _create reads as "do
    // nothing", while Create pops the filled draft.
    return AlertDialog({
        .title = Text("New engineering change"),
        .content = Form({.key = form_,
                         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .mainAxisSize = MainAxisSize::min,
                                          .spacing = 12,
                                          .children = std::move(body)})}),
        .actions = {TextButton({.key = ValueKey("eco-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("eco-create"),
                                  .onPressed =
                                      [this, ctx] {
                                        auto* form = form_.currentState();
                                        // A failed validation leaves the dialog open with its
                                        // input intact. The title is the one field marked required
                                        // here; a missing assembly, part or machine is caught by
                                        // engineeringChangeDraftRefusal after the dialog has
                                        // closed.
                                        if (!form || !form->validateAndSave()) return;
                                        Navigator::pop(*ctx, draft());
                                      },
                                  .child = Text("Create")})},
        .width = 420,
        .maxContentHeightFactor = 0.6,
    });
  }

 private:
  EngineeringChangeDraft draft() const {
    // The draft carries every input regardless of the target. Someone who picks a BOM and then
    // switches to Part returns both, so the receiver must go by targetType and not by which
    // selections are filled.
    return {title_->text(), description_->text(), target_, bom_, part_, machine_->text()};
  }

  std::shared_ptr<TextEditingController> title_ = TextEditingController::create(),
                                         description_ = TextEditingController::create(),
                                         machine_ = TextEditingController::create();
  EcoTargetType target_ = EcoTargetType::bom;
  std::optional<AssemblyBom> bom_;
  std::optional<PartsRow> part_;
  GlobalKey<FormState> form_;
};

std::shared_ptr<StateBase> NewEngineeringChangeDialog::createState() const {
  return std::make_shared<NewEngineeringChangeDialogState>();
}

// ---- The list.

class EcoListScreenState : public State<EcoListScreen> {
 public:
  // The task is started and not awaited; the first build shows the spinner because loading_ begins
  // as true.
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Engineering changes",
            .actions = {IconButton({.key = ValueKey("eco-import"),
                                    .onPressed = [this] { _import(); },
                                    .tooltip = "Import CAD/PLM BOM",
                                    .child = Icon(kUploadFile)}),
                        IconButton({.key = ValueKey("eco-refresh"),
                                    .onPressed = [this] { _load(); },
                                    .child = Icon(Icons::refresh)})},
            .leading = baltruneAppBarLeading(context),
        }),
        .body = body(*ctx),
        .floatingActionButton = FloatingActionButton({.key = ValueKey("eco-add"),
                                                      .onPressed = [this] { _create(); },
                                                      .child = Icon(Icons::add)}),
    });
  }

 private:
  Widget body(BuildContext& context) {
    // The order of these tests matters. A failed load also leaves ecos_ empty, so testing for an
    // empty list before the error would announce "No ECOs yet." instead of the failure and its
    // retry button.
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("eco-loading")}));
    if (error_)
      return BaltruneLoadFailure("Could not load the change orders.", *error_, [this] { _load(); },
                                 "eco-retry");
    if (ecos_.empty()) return Center(Text("No ECOs yet."));
    BuildContext* ctx = &context;
    // Rows are built on demand after this method has returned, so the builder shares ownership of
    // a snapshot. The item count and the indexed vector then stay consistent even if a reload
    // replaces ecos_.
    auto ecos = std::make_shared<std::vector<EngineeringChangeOrder>>(ecos_);
    return ListViewBuilder({
        .itemCount = static_cast<int>(ecos->size()),
        .itemBuilder = [ecos, ctx](BuildContext&, int i) {
          const EngineeringChangeOrder& eco = (*ecos)[i];
          // The status comes first and the optional facts follow when present, giving a line such
          // as "draft · Pump · Cut-in Mar 4, 2025".
          std::vector<std::string> below{eco.status};
          if (eco.bomName) below.push_back(*eco.bomName);
          if (eco.cutInDate) below.push_back("Cut-in " + ecoShortDate(*eco.cutInDate));
          // The tap handler keeps the plain id, so it does not depend on a reference into the
          // snapshot.
          const std::int64_t id = eco.id;
          return ListTile({.key = ValueKey("eco-row-" + std::to_string(id)),
                           .title = Text(eco.ecoNumber + " · " + eco.title),
                           .subtitle = Text(joinedDots(below)),
                           .trailing = Icon(Icons::chevron_right),
                           .onTap = [ctx, id] {
                             (void)Router::of(*ctx).push("/engineering-changes/" +
                                                         std::to_string(id));
                           }});
        },
        .separatorBuilder = [](BuildContext&, int) { return Divider({.height = 1}); },
        .itemExtent = 72,
    });
  }

  Task<> _load() {
    setState([&] {
      // Raising the flag and dropping the old error together makes a retry show the spinner in
      // place of the earlier failure.
      loading_ = true;
      error_.reset();
    });
    // The result is gathered in locals and published after the await, so a build that runs
    // meanwhile does not see half of it. On failure the vector is still empty, and the rows from
    // the previous load are dropped too.
    std::vector<EngineeringChangeOrder> ecos;
    std::optional<std::string> failure;
    try {
      ecos = co_await EcoService::instance().listEcos();
    } catch (...) {
      failure = errorText();
    }
    if (!mounted()) co_return;
    setState([&] {
      ecos_ = std::move(ecos);
      error_ = std::move(failure);
      loading_ = false;
    });
  }

  Task<> _import() {
    // The await lasts until the pushed import page is done, and its result is ignored. The list is
    // then reloaded whether or not something was imported.
    co_await Router::of(context()).push("/cad-import");
    if (!mounted()) co_return;
    _load();
  }

  Task<> _create() {
    // The BOM list is fetched before the dialog opens because the dialog takes it as fixed input.
    // If that fails, the error is shown and no dialog appears.
    std::vector<AssemblyBom> boms;
    try {
      boms = co_await BuildOrderService::instance().listBoms();
    } catch (...) {
      const std::string failure = errorText();
      if (mounted()) showSnack(context(), failure);
      co_return;
    }
    if (!mounted()) co_return;
    // The builder holds its own copy of boms, so it can run again while this coroutine is
    // suspended. The answer is empty when the dialog closes without a draft.
    const auto answer = co_await showDialog<EngineeringChangeDraft>(
        context(), {.builder = [boms](BuildContext&) -> Widget {
          return std::make_shared<NewEngineeringChangeDialog>(boms);
        }});
    if (!mounted() || !answer) co_return;
    const EngineeringChangeDraft& draft = *answer;
    const std::string title = trimText(draft.title);
    // A title made up of spaces trims to nothing and ends the flow here, before any request is
    // sent.
    if (title.empty()) co_return;
    // This check has to stay ahead of the target handling below, which dereferences selectedPart
    // without testing it. For a part target, passing here guarantees that a part was picked.
    if (auto refusal = engineeringChangeDraftRefusal(draft)) {
      showSnack(context(), *refusal);
      co_return;
    }
    // A blank description is passed as absent and not as an empty string, so the detail page,
    // which tests for presence, does not get an empty fact to join.
    std::optional<std::string> description;
    if (std::string d = trimText(draft.description); !d.empty()) description = std::move(d);
    std::optional<std::int64_t> bomId;
    // A BOM left over from an earlier target selection is not sent with a part change. For an
    // assembly it is present by now; for a machine it may be absent if a name was typed.
    if (draft.selectedBom && draft.targetType != EcoTargetType::part) bomId = draft.selectedBom->id;
    NewEco target{.targetType = draft.targetType};
    if (draft.targetType == EcoTargetType::part) {
      target.targetPartId = draft.selectedPart->getField<std::int64_t>("id");
      target.targetLabel = draft.selectedPart->getField<std::string>("part_number");
    } else if (draft.targetType == EcoTargetType::machine) {
      // The label stays unset when the machine was identified by its BOM alone.
      if (std::string m = trimText(draft.machineText); !m.empty()) target.targetLabel = m;
    }
    std::optional<EngineeringChangeOrder> created;
    try {
      created = co_await EcoService::instance().createEco(title, description, bomId, target);
    } catch (...) {
      const std::string failure = errorText();
      if (mounted()) showSnack(context(), failure);
      co_return;
    }
    // From here created holds a value, because the failure path has already returned; that is what
    // makes the dereference below valid.
    if (!mounted()) co_return;
    // Reloading before the push puts the new order in the list beneath the detail page, so it is
    // there when the user comes back.
    co_await _load();
    if (!mounted()) co_return;
    (void)Router::of(context()).push("/engineering-changes/" + std::to_string(created->id));
  }

  std::vector<EngineeringChangeOrder> ecos_;
  bool loading_ = true;
  std::optional<std::string> error_;
};

std::shared_ptr<StateBase> EcoListScreen::createState() const {
  return std::make_shared<EcoListScreenState>();
}

// ---- The detail.

struct EcoLineDraft {
  // The value must equal one of the ids in the line dialog's action dropdown, "add", "remove" or
  // "change_qty", since it serves as the selected item and is passed unchanged to addLine.
  std::string action = "add";
  // The quantity starts at "1", so adding a single part per assembly takes no typing there beyond
  // the part number.
  std::shared_ptr<TextEditingController> part = TextEditingController::create(),
                                         qty = TextEditingController::create("1");
  GlobalKey<FormState> form;
};

// A line's quantity per assembly, stored as typed.
const NumberRules kEcoLineQtyRules{.kind = NumberKind::quantity, .required = true};

class EcoDetailScreenState : public State<EcoDetailScreen> {
 public:
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    std::vector<Widget> actions;
    // The backend refuses both to anyone but owners and admins.
    const bool decides = AuthService::instance().canManageOrganization();
    // A draft order gets both Approve and Cut in, an approved one gets Cut in alone, and other
    // statuses get neither. While a write runs, the handler is an empty function, so a second
    // press cannot start another write.
    if (decides && eco_ && eco_->status == "draft")
      actions.push_back(TextButton({.key = ValueKey("eco-approve"),
                                    .onPressed = busy_ ? std::function<void()>()
                                                       : [this] { _approve(); },
                                    .child = Text("Approve")}));
    if (decides && eco_ && (eco_->status == "draft" || eco_->status == "approved"))
      actions.push_back(TextButton({.key = ValueKey("eco-cut-in"),
                                    .onPressed = busy_ ? std::function<void()>()
                                                       : [this] { _apply(); },
                                    .child = Text("Cut in")}));
    // The add button is left out until an order has loaded and once its status is "applied", so
    // _addLine can rely on eco_ being set when it is pressed.
    return Scaffold({
        .appBar = BaltruneAppBar({.title = eco_ ? eco_->ecoNumber : "ECO",
                                  .actions = std::move(actions),
                                  .leading = baltruneAppBarLeading(context)}),
        .body = body(context),
        .floatingActionButton =
            eco_ && eco_->status != "applied"
                ? FloatingActionButton({.key = ValueKey("eco-add-line"),
                                        .onPressed = [this] { _addLine(); },
                                        .child = Icon(Icons::add)})
                : Widget(),
    });
  }

 private:
  Widget body(BuildContext& context) {
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("eco-detail-loading")}));
    if (error_)
      return BaltruneLoadFailure("Could not load the change order.", *error_, [this] { _load(); },
                                 "eco-detail-retry");
    // Reaching this line with no error means that the request worked but returned no order, which
    // is kept apart from a failed load.
    if (!eco_) return Center(Text("ECO not found"));
    const auto& theme = WexloomTheme::of(context);
    std::vector<std::string> facts{eco_->status};
    if (eco_->bomName) facts.push_back(*eco_->bomName);
    // One known date is enough to show the range, with an ellipsis for the open side: a start
    // alone reads "Effectivity Jan 5, 2025 → …".
    if (eco_->effectivityStart || eco_->effectivityEnd)
      facts.push_back("Effectivity " +
                      (eco_->effectivityStart ? ecoShortDate(*eco_->effectivityStart) : "…") +
                      " → " + (eco_->effectivityEnd ? ecoShortDate(*eco_->effectivityEnd) : "…"));
    if (eco_->description) facts.push_back(*eco_->description);
    std::vector<Widget> column{
        Text(eco_->title, {.style = theme.titleLarge()}),
        Text(joinedDots(facts), {.style = theme.bodySmall()}),
        Align({.alignment = Alignments::centerLeft,
               .child = TextButton({.key = ValueKey("eco-effectivity"),
                                    .onPressed = [this] { _effectivity(); },
                                    .child = Text("Set effectivity dates")})}),
        Text("Lines", {.style = theme.titleMedium()}),
    };
    if (lines_.empty()) column.push_back(Text("No change lines yet."));
    for (const EngineeringChangeLine& line : lines_) {
      // The part number is preferred, then the numeric id, then a question mark, so a line that
      // names no part still gets a readable title.
      std::string what = line.partNumber ? *line.partNumber
                         : line.partId   ? std::to_string(*line.partId)
                                         : "?";
      std::vector<std::string> below;
      if (line.description) below.push_back(*line.description);
      // Both quantities appear when known, so a change from 1.5 to 2 reads "Qty 2.00 · Was 1.50".
      // A line with neither and no description gets no subtitle.
      if (line.qtyPer) below.push_back("Qty " + twoDecimals(*line.qtyPer));
      if (line.oldQtyPer) below.push_back("Was " + twoDecimals(*line.oldQtyPer));
      column.push_back(ListTile({.title = Text(line.action + " · " + what),
                                 .subtitle = below.empty() ? Widget() : Text(joinedDots(below)),
                                 .dense = true}));
    }
    return SingleChildScrollView(
        {.padding = EdgeInsets::all(16),
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .spacing = 8,
                          .children = std::move(column)})});
  }

  Task<> _load() {
    // eco_ and lines_ are left alone here, so the app bar keeps the order number during a reload
    // while the body shows the spinner.
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    std::optional<EngineeringChangeOrder> eco;
    std::vector<EngineeringChangeLine> lines;
    std::optional<std::string> failure;
    try {
      eco = co_await EcoService::instance().getEco(widget().ecoId);
      // Lines are requested for an order that was found. If this second request throws, the error
      // is published along with the order, and the body shows the error because it tests that
      // first.
      if (eco) lines = co_await EcoService::instance().getLines(eco->id);
    } catch (...) {
      failure = errorText();
    }
    if (!mounted()) co_return;
    setState([&] {
      eco_ = std::move(eco);
      lines_ = std::move(lines);
      error_ = std::move(failure);
      loading_ = false;
    });
  }

  // Runs a write; its failure shows its text. Reloads either way.
  Task<> write(std::function<base::Future<std::optional<std::string>>()> step,
               std::optional<std::string> success) {
    // Set before the step starts, so the rebuilt buttons are already inactive while the request is
    // under way.
    setState([&] { busy_ = true; });
    std::optional<std::string> shown;
    try {
      // step is a by-value parameter and therefore lives in this coroutine's frame. That matters
      // because a coroutine lambda reads its captures from the closure object, which has to stay
      // alive until the awaited work ends.
      shown = co_await step();
      // Text returned by the step takes precedence over the success message. If both are absent,
      // as after a successful approval, no snack bar appears.
      if (!shown) shown = std::move(success);
    } catch (...) {
      shown = errorText();
    }
    if (!mounted()) co_return;
    setState([&] { busy_ = false; });
    if (shown) showSnack(context(), *shown);
    co_await _load();
  }

  Task<> _approve() {
    // The id is copied out so that the step does not read eco_ later. The button that leads here
    // is built when an order is loaded, which is what makes the dereference valid.
    const std::int64_t id = eco_->id;
    co_await write(
        [id]() -> base::Future<std::optional<std::string>> {
          co_await EcoService::instance().approve(id);
          co_return std::nullopt;
        },
        std::nullopt);
  }

  Task<> _apply() {
    const std::int64_t id = eco_->id;
    // applyCutIn already yields an optional text, so its result goes straight to write, and the
    // message below is used when it yields none.
    co_await write([id] { return EcoService::instance().applyCutIn(id); },
                   std::string("ECO applied to BOM."));
  }

  Task<> _effectivity() {
    const base::DateTime first = base::DateTime::local(2020, 1, 1);
    const base::DateTime last = base::DateTime::local(2040, 1, 1);
    const base::DateTime today = base::DateTime::now();
    // Dates and id are read before the first picker opens, so both pickers and the write work from
    // the same order as it stood at the tap.
    const auto currentStart = eco_->effectivityStart;
    const auto currentEnd = eco_->effectivityEnd;
    const std::int64_t id = eco_->id;
    const auto start = co_await showDatePicker(
        context(), {.initialDate = currentStart.value_or(today),
                    .firstDate = first,
                    .lastDate = last,
                    .helpText = "Effectivity start"});
    if (!mounted()) co_return;
    // This value merely seeds the second picker. If the first one is cancelled it is today, and
    // the stored start date is not affected by it.
    const base::DateTime from = start.value_or(today);
    // Adds 365 days in microseconds, 31,536,000,000,000 in all. The LL suffix is needed because
    // the product exceeds a 32-bit int. The step is a fixed number of days, so across a leap year
    // it lands a day short: Jan 1, 2024 leads to Dec 31, 2024.
    const base::DateTime later = base::DateTime::fromMicrosecondsSinceEpoch(
        from.microsecondsSinceEpoch() + 365LL * 86400 * 1000000);
    const auto end = co_await showDatePicker(
        context(), {.initialDate = currentEnd.value_or(later),
                    .firstDate = first,
                    .lastDate = last,
                    .helpText = "Effectivity end (optional)"});
    if (!mounted()) co_return;
    // Cancelling a picker keeps the date already stored. Cancelling both still runs the write,
    // with the current values unchanged.
    const auto newStart = start ? start : currentStart;
    const auto newEnd = end ? end : currentEnd;
    co_await write(
        [id, newStart, newEnd]() -> base::Future<std::optional<std::string>> {
          co_await EcoService::instance().setEffectivity(id, newStart, newEnd);
          co_return std::nullopt;
        },
        std::nullopt);
  }

  Task<> _addLine() {
    // Shared ownership lets the dialog's handlers and this coroutine use the same draft, so the
    // input can still be read after the dialog is gone.
    auto draft = std::make_shared<EcoLineDraft>();
    const auto answer = co_await showDialog<bool>(
        context(), {.builder = [draft](BuildContext&) {
          // The dialog is given its own setter, and a new action is applied through it, so the
          // dropdown redraws without going through this screen's setState.
          return StatefulBuilder({.builder = [draft](BuildContext& c, const StateSetter& set) {
            BuildContext* ctx = &c;
            return AlertDialog({
                .title = Text("ECO line"),
                .content = Column(
                    {.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .mainAxisSize = MainAxisSize::min,
                     .spacing = 12,
                     .children = {DropdownButton<std::string>(
                                      {.key = ValueKey("eco-line-action"),
                                       .value = draft->action,
                                       .items = {{"add", Text("Add part")},
                                                 {"remove", Text("Remove part")},
                                                 {"change_qty", Text("Change qty")}},
                                       .onChanged =
                                           [draft, set](std::optional<std::string> v) {
                                             if (v) set([&] { draft->action = *v; });
                                           },
                                       .decoration = {.labelText = "Action"},
                                       .isExpanded = true}),
                                  TextField({.key = ValueKey("eco-line-part"),
                                             .controller = draft->part,
                                             .decoration = {.labelText = "Part number"}}),
                                  Form({.key = draft->form,
                                        .child = NumberFormField(
                                            {.key = ValueKey("eco-line-qty"),
                                             .controller = draft->qty,
                                             .decoration = {.labelText = "Qty per"},
                                             .rules = kEcoLineQtyRules})})}}),
                .actions = {TextButton({.key = ValueKey("eco-line-cancel"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                        .child = Text("Cancel")}),
                            FilledButton({.key = ValueKey("eco-line-add"),
                                          .onPressed =
                                              [ctx, draft] {
                                                auto* form = draft->form.currentState();
                                                // The form wraps the quantity field alone, so an
                                                // invalid quantity keeps the dialog open, whereas
                                                // the part number is examined after it closes.
                                                if (!form || !form->validateAndSave()) return;
                                                Navigator::pop(*ctx, true);
                                              },
                                          .child = Text("Add")})},
            });
          }});
        }});
    // Three outcomes arrive here: empty when the dialog closed without a value, false from Cancel
    // and true from Add. Just the last one goes on.
    if (!mounted() || !answer || !*answer) co_return;
    const std::string part = trimText(draft->part->text());
    if (part.empty()) co_return;
    // Parsing uses the same number kind as the field's rules, so the text is read here as the kind
    // of number the form was set up for. Text that gives no number ends the flow without a write.
    const auto qty = readNumber(draft->qty->text(), kEcoLineQtyRules.kind);
    if (!qty) co_return;
    const std::int64_t id = eco_->id;
    const std::string action = draft->action;
    // The quantity goes along with each action, "remove" included, because the form asks for it
    // whichever action is chosen.
    co_await write(
        [id, action, part, qty]() -> base::Future<std::optional<std::string>> {
          co_await EcoService::instance().addLine(action, id, part, qty);
          co_return std::nullopt;
        },
        std::nullopt);
  }

  // Empty before the first load ends, when the order was not found, and after a failed request for
  // it; code outside the guarded widgets must test it before use.
  std::optional<EngineeringChangeOrder> eco_;
  std::vector<EngineeringChangeLine> lines_;
  bool loading_ = true;
  // Separate from loading_: this one covers the write itself and disables the approval and cut-in
  // buttons, while loading_ covers the fetch and swaps the body for a spinner.
  bool busy_ = false;
  std::optional<std::string> error_;
};

std::shared_ptr<StateBase> EcoDetailScreen::createState() const {
  return std::make_shared<EcoDetailScreenState>();
}

}  // namespace app
