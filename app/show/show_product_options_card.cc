/*
 * Shows a product's options as a list and carries out the edits, deletions and imports started
 * from it. The card keeps no copy of the options: it draws what its props hold, writes through the
 * storefront service, and then calls `onChanged` so that the owner can supply a fresh list. Each
 * action is a task that nobody waits for, so it catches its own failure and reports it in a snack
 * message. After each wait on a dialog or a service call the action checks that the card is still
 * mounted before it uses the context or props again.
 */
#include "app/show/show_product_options_card.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/show/show_json_read.h"
#include "app/show/show_option_spreadsheet.h"
#include "app/show/show_paste_dialog.h"
#include "app/show/show_product_form.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/snack_message.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

using namespace ui;
using base::Json;

namespace {

const IconData kCheckCircleOutline{0xe92d};
const Color kShownGreen{0xFF16A34A};

constexpr const char* kNoOptions =
    "No options yet. Each one adds its price to the running total as the customer builds.";

// Lets a caller pass its own service; null selects the shared instance.
ShowStorefrontService& optionsServiceOr(ShowStorefrontService* s) {
  return s ? *s : ShowStorefrontService::instance();
}

// The BOM id as a whole number, stored as a number or as its digits.
std::optional<std::int64_t> bomIdOf(const Json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_string()) return showTypedWhole(v.get<std::string>());
  // Null, booleans and numbers with a fraction give no id, which `importFromBom` answers with a
  // message instead of a call.
  return std::nullopt;
}

bool hiddenFromCustomers(const Json& option) {
  // Only an explicit false hides an option. A missing flag, or one that isn't a boolean, counts as
  // visible.
  const Json* v = show_read::member(option, "published");
  return v && v->is_boolean() && !v->get<bool>();
}

// A string name is used as it stands, even when empty. Other values go through their text form,
// and "Option" covers a missing name or one without a text form.
std::string nameOf(const Json& option) {
  const Json* v = show_read::member(option, "name");
  if (!v) return "Option";
  if (v->is_string()) return v->get<std::string>();
  return show_read::textForm(option, "name").value_or("Option");
}

// The editor's text fields and check boxes, shared with the dialog for as long as it is open.
struct EditorFields {
  // The text lives in controllers, so typing changes it in place and it can still be read after
  // the dialog has closed.
  std::shared_ptr<TextEditingController> name, group, price, description;
  bool defaultSelected = false, visible = true;

  explicit EditorFields(const ShowOptionDraft& d)
      : name(TextEditingController::create(d.name)),
        group(TextEditingController::create(d.group)),
        price(TextEditingController::create(d.price)),
        description(TextEditingController::create(d.description)),
        defaultSelected(d.defaultSelected),
        visible(d.visible) {}
  // Overwrites just the six edited values; whatever else the draft took from the stored option is
  // left as it was.
  void into(ShowOptionDraft& d) const {
    d.name = name->text();
    d.group = group->text();
    d.price = price->text();
    d.description = description->text();
    d.defaultSelected = defaultSelected;
    d.visible = visible;
  }
};

// The option editor as a dialog that writes nothing itself. It changes the shared fields and
// closes with true for save or false for cancel; `editOption` then does the writing.
struct OptionEditorDialog : StatefulWidget {
  OptionEditorDialog(std::shared_ptr<EditorFields> fields, bool isNew)
      : fields(std::move(fields)), isNew(isNew) {}
  // Owned jointly with the waiting `editOption`, which reads the values after this widget is gone.
  std::shared_ptr<EditorFields> fields;
  bool isNew;
  std::shared_ptr<StateBase> createState() const override;
};

class OptionEditorDialogState : public State<OptionEditorDialog> {
 public:
  Widget build(BuildContext& context) override {
    EditorFields& f = *widget().fields;
    BuildContext* ctx = &context;
    return AlertDialog(
        {.title = Text(widget().isNew ? "New option" : "Edit option"),
         .content = SingleChildScrollView(
                  {.child = Form({.key = form_, .child = Column(
                       {.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min,
                        // Tight enough that the whole form fits a 720-pixel window unscrolled.
                        .spacing = 8,
                        .children = {
                            TextFormField({.key = ValueKey("option-name"),
                                           .controller = f.name,
                                           .decoration = {.labelText = "Name"},
                                           .autofocus = true,
                                           .validator = [](const std::string& text)
                                               -> std::optional<std::string> {
                                             // Trimmed for the check alone, so a name of spaces is
                                             // refused but the typed text isn't altered.
                                             if (trimText(text).empty()) return "Enter a name.";
                                             return std::nullopt;
                                           }}),
                            TextField({.key = ValueKey("option-group"),
                                       .controller = f.group,
                                       .decoration = {.labelText = "Group",
                                                      .helperText = "Options sharing a group are "
                                                                    "mutually exclusive."}}),
                            // A credit option takes a minus; a blank price is none (0). Plain
                            // decimals, as the cents are read from the text.
                            NumberFormField({.key = ValueKey("option-price"),
                                             .controller = f.price,
                                             .decoration = {.labelText = "Price"},
                                             .rules = {.kind = NumberKind::decimal,
                                                       .negative = true,
                                                       .refusedText =
                                                           "Enter a price like 1250.50."}}),
                            TextField({.key = ValueKey("option-description"),
                                       .controller = f.description,
                                       .decoration = {.labelText = "Description"},
                                       .maxLines = 2,
                                       .minLines = 1}),
                            CheckboxListTile({.key = ValueKey("option-default"),
                                              .value = f.defaultSelected,
                                              .onChanged =
                                                  [this](std::optional<bool> v) {
                                                    // The box draws its value from the shared fields, so
                                                    // the change is made inside `setState` to have it
                                                    // redrawn. A value of none counts as unchecked.
                                                    setState([&] {
                                                      widget().fields->defaultSelected =
                                                          v.value_or(false);
                                                    });
                                                  },
                                              .title = Text("Selected by default"),
                                              .dense = true}),
                            CheckboxListTile({.key = ValueKey("option-visible"),
                                              .value = f.visible,
                                              .onChanged =
                                                  [this](std::optional<bool> v) {
                                                    // Same path as the box above: the shared field
                                                    // changes first, then the rebuild shows it.
                                                    setState([&] {
                                                      widget().fields->visible = v.value_or(false);
                                                    });
                                                  },
                                              .title = Text("Visible to customers"),
                                              .dense = true})}})})}),
         .actions = {TextButton({.key = ValueKey("option-cancel"),
                                 .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                 .child = Text("Cancel")}),
                     FilledButton({.key = ValueKey("option-save"),
                                   .onPressed = [this, ctx] { save(*ctx); },
                                   .child = Text("Save")})},
         .width = kShowDialogWidth});
  }

 private:
  // A blank name or a price that reads as no number stays in the dialog with the reason, rather
  // than closing on nothing saved or on a price of 0 the shopper would see.
  void save(BuildContext& ctx) {
    // The price rule runs here together with the name check, since both fields belong to this
    // form. One refusal is enough to keep the dialog open.
    if (auto* f = form_.currentState(); f && !f->validate()) return;
    // True is the one result on which `editOption` goes on to write.
    Navigator::pop(ctx, true);
  }

  // Lets `save` reach the form's state, because the Save button sits in the dialog's actions,
  // outside the form.
  GlobalKey<FormState> form_;
};

std::shared_ptr<StateBase> OptionEditorDialog::createState() const {
  return std::make_shared<OptionEditorDialogState>();
}

// Draws the card and runs its actions. It has no fields of its own, so the list on screen changes
// when the owner passes new props, not when a write finishes.
class OptionsCardState : public State<ShowProductOptionsCard> {
 public:
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> header{
        Expanded({.child = Text("Options", {.style = theme.titleMedium()})}),
        TextButton({.key = ValueKey("options-excel"),
                    .onPressed = [this] { (void)importSpreadsheet(); },
                    .child = Text("Excel")}),
        TextButton({.key = ValueKey("options-epicor"),
                    .onPressed = [this] { (void)openSources(); },
                    .child = Text("Epicor")})};
    // Any stored value brings up the button, even one that can't be read as an id; `importFromBom`
    // makes that check when pressed.
    if (!widget().props.assemblyBomId.is_null())
      header.push_back(TextButton(
          {.key = ValueKey("options-from-bom"),
           .onPressed = [this] { (void)importFromBom(); },
           .child = Row({.mainAxisSize = MainAxisSize::min,
                         .spacing = 6,
                         .children = {Icon(Icons::download, {.size = 18}), Text("From BOM")}})}));
    // Passing no option makes the editor start a new one; a tap on a row passes that row's option
    // instead.
    header.push_back(IconButton({.key = ValueKey("options-add"),
                                 .onPressed = [this] { (void)editOption(std::nullopt); },
                                 .tooltip = "New option",
                                 .child = Icon(Icons::add)}));

    std::vector<Widget> children{Row({.children = std::move(header)})};
    const TextStyle muted = theme.bodySmall().merge({.color = theme.secondaryText()});
    const std::vector<Json>& options = widget().props.options;
    // The hint takes the place of the rows, while the header with its import and add buttons
    // stays.
    if (options.empty())
      children.push_back(Padding(
          {.padding = EdgeInsets::symmetric(0, 8), .child = Text(kNoOptions, {.style = muted})}));
    for (const Json& option : options) children.push_back(optionRow(theme, option));
    // The editor's card margins; the header's buttons carry their own padding.
    return Card({.margin = EdgeInsets::symmetric(0, 6),
                 .child = Padding({.padding = EdgeInsets::fromLTRB(16, 8, 8, 8),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = std::move(children)})})});
  }

 private:
  Widget optionRow(const WexloomTheme& theme, const Json& option) {
    // An option without an id gets an empty one here, and `remove` then does nothing for it.
    const std::string id = show_read::textForm(option, "id").value_or("");
    const bool hidden = hiddenFromCustomers(option);
    // The handlers hold their own copies of the id and the option, because they run after this
    // build and the list in the props may have been replaced by then.
    return ListTile(
        {.key = ValueKey("option-row-" + id),
         .leading = hidden ? Icon(Icons::visibility_off, {.color = theme.secondaryText()})
                           : Icon(kCheckCircleOutline, {.color = kShownGreen}),
         .title = Text(nameOf(option), {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
         .subtitle = Text(showOptionSubtitle(option),
                          {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
         .trailing = IconButton({.key = ValueKey("option-delete-" + id),
                                 .onPressed = [this, id] { (void)remove(id); },
                                 .tooltip = "Delete",
                                 .child = Icon(Icons::delete_outline)}),
         .dense = true,
         .onTap = [this, option] { (void)editOption(option); }});
  }

  ShowStorefrontService& service() { return optionsServiceOr(widget().props.service); }

  // The callback is optional, so a card without one still writes but nobody is told.
  void changed() {
    if (widget().props.onChanged) widget().props.onChanged();
  }

  // Uses the context, so callers check `mounted()` first.
  void fail(const std::string& failure) { snack(context(), "Could not save: " + failure); }

  Task<> openSources() {
    // Without a router above the card the press does nothing.
    if (Router* router = Router::maybeOf(context())) co_await router->pushNamed("ShowCatalogSources");
  }

  // Edits a stored option or, when given none, creates one. The option is taken by value because
  // the task outlives the tap that started it. The draft made from it waits here while the dialog
  // works on separate fields, so a cancel leaves nothing to undo.
  Task<> editOption(std::optional<Json> option) {
    // A null pointer stands for a new option.
    ShowOptionDraft draft = ShowOptionDraft::fromOption(option ? &*option : nullptr);
    auto fields = std::make_shared<EditorFields>(draft);
    const bool isNew = !option;
    const auto save = co_await showDialog<bool>(
        context(), {.builder = [fields, isNew](BuildContext&) -> Widget {
          return make<OptionEditorDialog>(fields, isNew);
        }});
    // The mounted check comes first because the card may have gone while the dialog was open, and
    // the props are needed below. No answer is treated like Cancel.
    if (!mounted() || !save.value_or(false)) co_return;
    fields->into(draft);
    // Kept outside the `try` so that success and failure pass the same mounted check before
    // anything is shown.
    std::optional<std::string> failure;
    try {
      // The number of options now listed goes along with the draft, so with three listed it is 3.
      // The spreadsheet import starts counting from the same number.
      const auto row =
          draft.fields(widget().props.productId, static_cast<std::int64_t>(widget().props.options.size()));
      // No row means there is nothing to write, so neither a message nor a reload follows.
      if (!row) co_return;
      co_await service().upsertOption(*row);
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    if (failure) co_return fail(*failure);
    // Reached only after the write went through; a failure leaves the list as it is.
    changed();
  }

  // Deletes at once, without asking. The id is taken by value, since it must last until the
  // service call has finished.
  Task<> remove(std::string id) {
    if (id.empty()) co_return;
    std::optional<std::string> failure;
    try {
      co_await service().deleteOption(id);
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    if (failure) co_return fail(*failure);
    changed();
  }

  Task<> importFromBom() {
    const auto bomId = bomIdOf(widget().props.assemblyBomId);
    // The button shows for any stored value, so an unreadable one ends here, before the service is
    // called.
    if (!bomId) {
      snack(context(), "Link this product to a BOM in Make first.");
      co_return;
    }
    int count = 0;
    std::optional<std::string> failure;
    try {
      // A failure arrives as an exception, which leaves a returned 0 to mean that there was
      // nothing new to import.
      count = co_await service().importOptionsFromBomOrFail(*bomId, widget().props.productId);
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    if (failure) co_return fail(*failure);
    // A count of 3 gives "Imported 3 option(s) as drafts. Add prices before publishing."; a count
    // of 0 gets its own sentence.
    snack(context(), count != 0 ? "Imported " + std::to_string(count) +
                                      " option(s) as drafts. Add prices before publishing."
                                : "No new optional BOM lines to import.");
    changed();
  }

  // Asks for a pasted table, parses it and writes one option per parsed row. The rows aren't
  // written as one unit: when one fails, the earlier ones remain and the message says how many
  // there were.
  Task<> importSpreadsheet() {
    const auto text = co_await showPasteDialog(
        context(), {.title = "Paste from Excel",
                    .helperText = "group, customer name, list price, description, part number",
                    .sample = ShowProductOptionsCard::kPasteSample,
                    .lines = 8,
                    .fieldKey = "options-paste-text",
                    .importKey = "options-paste-go"});
    // No text means the dialog gave nothing to import.
    if (!mounted() || !text) co_return;
    const std::vector<ShowOptionRow> rows = ShowOptionSpreadsheet::parse(*text);
    // A text that yields no rows ends quietly, without a message or a write.
    if (rows.empty()) co_return;
    // Product id, count and service are read before the first write, so every row uses the same
    // ones even if the props change while the loop waits.
    const std::string productId = widget().props.productId;
    // Base for the new positions: with four options listed, three pasted rows get 4, 5 and 6.
    const auto listed = static_cast<std::int64_t>(widget().props.options.size());
    ShowStorefrontService& store = service();
    // Goes up only after a row's write has returned, so at a failure it equals the number of rows
    // stored. If the third of five throws, it is 2 and the message ends with "(imported 2 of 5
    // options)".
    std::size_t written = 0;
    std::optional<std::string> failure;
    try {
      // One after the other, so a failure leaves exactly the rows before it.
      for (; written < rows.size(); ++written)
        co_await store.upsertOption(showPastedOptionFields(
            rows[written], productId, listed + static_cast<std::int64_t>(written)));
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    if (failure) {
      fail(*failure + " (imported " + std::to_string(written) + " of " +
           std::to_string(rows.size()) + " options)");
      // The rows written before the failure stay; the list shows them.
      if (written > 0) changed();
      co_return;
    }
    // Without a failure the loop ran to its end, so the row count is also the count written.
    snack(context(), "Imported " + std::to_string(rows.size()) + " options.");
    changed();
  }

};

}  // namespace

// The base class is initialized before the member, so the key is read from the parameter before
// the parameter is moved from.
ShowProductOptionsCard::ShowProductOptionsCard(ShowProductOptionsCardProps props)
    : StatefulWidget(props.key), props(std::move(props)) {}

std::shared_ptr<StateBase> ShowProductOptionsCard::createState() const {
  return std::make_shared<OptionsCardState>();
}

}  // namespace app
