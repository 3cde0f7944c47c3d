/*
 * Collects materials for a house in a bottom sheet, lets the user check them and writes them to
 * the buy list. Typed, pasted and imported lines are all matched against catalog_ and then put in
 * lines_, from which build() works out the tiles, counts and estimate anew each time. save() sends
 * lines_ one source group after another and closes the sheet with a HouseMaterialsAdded; after a
 * failure the unsent lines stay for another try. busy_ locks the controls during an import or a
 * save, and savedCount_ and savedTotal_ carry earlier partial saves into the result.
 */
#include "app/plan/add_house_materials_sheet.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/csv_import/csv_file_pick.h"
#include "app/models/two_product_ops.h"
#include "app/services/house_plan/house_plan_service.h"
#include "app/services/material_inventory_matcher.h"
#include "app/services/material_line_parser.h"
#include "app/utils/failure_text.h"
#include "app/utils/safe_numbers.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/text_field.h"
#include "platform/csv/text_decoding.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

// Glyphs of the shipped icon font that the engine's icon list does not name.
const IconData kUploadFileIcon{0xe9fc};
const IconData kPasteIcon{0xe14f};

constexpr const char* kNothingParsed =
    "No materials found. Check the file or retake the photo so the list fills the frame.";

// The one place that sets the currency, so the estimate, the prices each and the line totals read
// alike.
std::string money(double amount) {
  return intl::formatCurrency(amount, "USD");
}

// Whole quantities lose their decimals and others get two: 40 gives "40" and 2.5 gives "2.50". The
// edit dialog puts this text back in its quantity field.
std::string qtyText(double quantity) {
  // Below 1e15 a whole number has at most 15 digits and a sign, which fits buf. Larger and
  // non-finite values take the branch below.
  if (std::isfinite(quantity) && quantity == std::floor(quantity) && std::fabs(quantity) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", quantity);
    return buf;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", quantity);
  return buf;
}

// Only 1 takes the bare word: "1 item", "0 items", "3 items". The plural is a plain "s", so it
// suits regular words only.
std::string plural(std::size_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Turns a field left blank, or holding only spaces, into no value, so that a unit or store is
// either absent or has visible text.
std::optional<std::string> nullIfBlank(const std::string& text) {
  std::string t = trimText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

// Text that is no number counts as 1. The callers validate the form first, so this matters only
// when no form state is there to ask.
double quantityOf(const std::string& text) {
  return parseTypedNumber(trimText(text)).value_or(1);
}

// A typed quantity is needed and above zero; a price each may stay blank.
Widget qtyField(const char* key, const std::shared_ptr<TextEditingController>& controller,
                bool dense) {
  return NumberFormField({.key = ValueKey(key),
                          .controller = controller,
                          .decoration = {.labelText = "Qty", .isDense = dense},
                          .rules = {.kind = NumberKind::quantity, .zero = false, .required = true}});
}
// onSubmitted is given by the edit dialog, where Enter in the price saves; the card for typed
// lines leaves it empty.
Widget eachField(const char* key, const char* label,
                 const std::shared_ptr<TextEditingController>& controller, bool dense,
                 std::function<void(const std::string&)> onSubmitted = {}) {
  return NumberFormField({.key = ValueKey(key),
                          .controller = controller,
                          .decoration = {.labelText = label, .prefixText = "$", .isDense = dense},
                          .rules = {.kind = NumberKind::money},
                          .onSubmitted = std::move(onSubmitted)});
}

// The source does two jobs: save() writes the lines in groups by it, and "csv" marks the tile as
// imported. Pasted lines carry "csv" as well.
struct ReviewLine {
  MatchedMaterialLine matched;
  std::string source;  // "manual" or "csv"
};

// The text of an imported file; a file holding NUL bytes is no list of materials.
std::string fileText(const std::string& bytes) {
  // importFile() catches this and turns it into the status line.
  if (bytes.find('\0') != std::string::npos) throw std::runtime_error("it is not a text file.");
  return csv::decodeText(bytes);
}

// Gives back the text as typed, or none after Cancel. The controller is held by the builder and by
// the Read button, so it lasts as long as the dialog needs it.
base::Future<std::optional<std::string>> pasteListDialog(BuildContext& context) {
  auto field = TextEditingController::create();
  co_return co_await showDialog<std::string>(
      context, {.builder = [field](BuildContext& c) -> Widget {
        // The dialog's own context is used for the pop, so that closes the dialog and not the
        // sheet beneath it.
        BuildContext* d = &c;
        return AlertDialog(
            {.title = Text("Paste a material list"),
             .content = TextField({.key = ValueKey("materials-paste-text"),
                                   .controller = field,
                                   .decoration = {.hintText = "40 2x4x8 SPF\n"
                                                              "12 sheets 1/2\" drywall\n"
                                                              "4 bags mortar"},
                                   .autofocus = true,
                                   .maxLines = 10,
                                   .minLines = 5,
                                   .keyboardType = TextInputType::text}),
             .actions = {TextButton({.key = ValueKey("materials-paste-cancel"),
                                     .onPressed = [d] { Navigator::pop(*d); },
                                     .child = Text("Cancel")}),
                         TextButton({.key = ValueKey("materials-paste-read"),
                                     .onPressed = [d, field] { Navigator::pop(*d, field->text()); },
                                     .child = Text("Read list")})},
             .width = 480});
      }});
}

// The edited line, or none when cancelled or the material was emptied.
base::Future<std::optional<MaterialLine>> editMaterialDialog(BuildContext& context,
                                                             MaterialLine line) {
  // Held by one shared pointer, because the builder and the save callback both use the fields
  // after this function has suspended.
  struct Fields {
    std::shared_ptr<TextEditingController> title, qty, unit, price;
    GlobalKey<FormState> form;
  };
  // Stays empty when the line has no price, so the field opens blank and not as "0.00"; a price of
  // 3.5 opens as "3.50".
  char price[64] = "";
  if (line.unitPrice) std::snprintf(price, sizeof price, "%.2f", *line.unitPrice);
  auto f = std::make_shared<Fields>(Fields{TextEditingController::create(line.title),
                                           TextEditingController::create(qtyText(line.quantity)),
                                           TextEditingController::create(line.unit.value_or("")),
                                           TextEditingController::create(price), {}});
  co_return co_await showDialog<
      MaterialLine>(context, {.builder = [f, line](BuildContext& c) -> Widget {
                      BuildContext* d = &c;
                      // Shared by the Save button and by Enter in the price field.
                      const auto save = [f, d, line] {
                        const std::string title = trimText(f->title->text());
                        // Comes before the validation, so emptying the material closes the dialog
                        // without a result even when the quantity is not valid.
                        if (title.empty()) return Navigator::pop(*d);
                        // A failed validation leaves the dialog open with the fields as they are.
                        if (auto* form = f->form.currentState(); form && !form->validate()) return;
                        // Starts from the old line, so what the dialog does not show, such as the
                        // store and the part number, is kept.
                        MaterialLine edited = line;
                        edited.title = title;
                        edited.quantity = quantityOf(f->qty->text());
                        edited.unit = nullIfBlank(f->unit->text());
                        edited.unitPrice = ZivoZoreEngine::parseMoney(f->price->text());
                        Navigator::pop(*d, edited);
                      };
                      return AlertDialog(
                          {.title = Text("Edit material"),
                           .content = Form({.key = f->form, .child = Column(
                               {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                .mainAxisSize = MainAxisSize::min,
                                .spacing = 12,
                                .children =
                                    {TextField({.key = ValueKey("materials-edit-title"),
                                                .controller = f->title,
                                                .decoration = {.labelText = "Material"},
                                                .autofocus = true}),
                                     Row({.spacing = 12,
                                          .children =
                                              {Expanded({.child = qtyField("materials-edit-qty",
                                                                           f->qty, false)}),
                                               Expanded(
                                                   {.child = TextField(
                                                        {.key = ValueKey("materials-edit-unit"),
                                                         .controller = f->unit,
                                                         .decoration = {.labelText = "Unit"}})})}}),
                                     eachField("materials-edit-price", "Price each", f->price,
                                               false, [save](const std::string&) { save(); })}})}),
                           .actions = {TextButton({.key = ValueKey("materials-edit-cancel"),
                                                   .onPressed = [d] { Navigator::pop(*d); },
                                                   .child = Text("Cancel")}),
                                       TextButton({.key = ValueKey("materials-edit-save"),
                                                   .onPressed = save,
                                                   .child = Text("Save")})},
                           .width = 420});
                    }});
}

Widget iconLabel(const IconData& icon, const std::string& label) {
  return Row({.mainAxisSize = MainAxisSize::min,
              .spacing = 8,
              .children = {Icon(icon, {.size = 18}), Text(label)}});
}

// Its tasks end with the sheet: nothing that completes after it closed reaches its state.
class AddHouseMaterialsSheetState : public State<AddHouseMaterialsSheet> {
 public:
  // Loading runs on while the sheet is already in use; loadingCatalog_ shows the small spinner
  // until it is done.
  void initState() override { loadCatalog(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Shared, because a lazy list calls row after build() has returned, when a local vector would
    // be gone.
    auto top = std::make_shared<std::vector<Widget>>(topRows(theme));
    const int lineCount = static_cast<int>(lines_.size());
    const int topCount = static_cast<int>(top->size());
    // One index runs over controls and review lines together: with 6 rows on top, row 5 is the
    // last control and row 6 is lines_[0].
    const auto row = [this, top, topCount](BuildContext& c, int i) -> Widget {
      if (i < topCount)
        return Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 12),
                        .child = (*top)[static_cast<std::size_t>(i)]});
      return reviewTile(c, static_cast<std::size_t>(i - topCount));
    };
    // Past a screenful of lines the sheet is at its full height anyway: a list then fills it and
    // builds only the rows in view. Below that the sheet takes the height of what it shows.
    Widget body;
    if (lineCount > 40) {
      body = Expanded({.child = ListViewBuilder({.key = ValueKey("materials-list"),
                                                 .itemCount = topCount + lineCount,
                                                 .itemBuilder = row})});
    } else {
      // Up to 40 lines every row is built at once, which lets the column measure its own height.
      std::vector<Widget> rows;
      for (int i = 0; i < topCount + lineCount; ++i) rows.push_back(row(context, i));
      body = Flexible({.child = SingleChildScrollView(
                           {.key = ValueKey("materials-list"),
                            .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = std::move(rows)})})});
    }
    // Lines without a price add nothing, so the estimate covers the priced lines only, and a total
    // of 0 is worded as no prices.
    const double total = estimatedTotal();
    // The button is disabled with an empty review and while busy_ is set. As an import sets busy_
    // too, the label also says "Working…" then.
    Widget footer = Row(
        {.spacing = 12,
         .children = {
             Expanded({.child = Text(
                           total > 0 ? "Estimate " + money(total) : "No prices yet",
                           {.key = ValueKey("materials-estimate"), .style = theme.titleSmall()})}),
             FilledButton(
                 {.key = ValueKey("materials-save"),
                  .onPressed =
                      lines_.empty() || busy_ ? std::function<void()>() : [this] { save(); },
                  .child = Text(busy_ ? "Working…" : "Add " + plural(lines_.size(), "item"))})}});
    // show() makes the sheet's own background transparent, so the colour and the rounded upper
    // corners seen are those of this panel.
    Widget panel = Container(
        {.padding = EdgeInsets::fromLTRB(20, 16, 20, 20),
         .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                     .borderRadius = BorderRadius{.topLeft = 20, .topRight = 20}},
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .mainAxisSize = MainAxisSize::min,
                          .spacing = 8,
                          .children = {std::move(body),
                                       // The theme's divider colour is all but the panel's own in dark.
                                       Divider({.key = ValueKey("materials-footer-rule"),
                                                .color = theme.secondaryText().withOpacity(0.3)}),
                                       std::move(footer)}})});
    // Once a save has written some lines, leaving the sheet reports them, so that the caller
    // shows what is now on the buy list; while a save runs the sheet stays, or what it writes
    // would go unreported.
    return PopScope(
        {.canPop = savedCount_ == 0 && !busy_,
         .onPopInvoked =
             [this](bool didPop, const std::any&) {
               // A refused pop arrives here. When idle it is repeated with the saved totals as its
               // result; when busy it is dropped. With nothing saved the sheet pops in the
               // ordinary way and the caller gets no result.
               if (!didPop && !busy_)
                 Navigator::pop(this->context(), HouseMaterialsAdded{savedCount_, savedTotal_});
             },
         .child = makeModalSheetSafeArea({.child = std::move(panel), .heightFactor = 0.92})});
  }

 private:
  // Builds the rows above the review lines. Their number varies with the phases, the status and
  // whether there are lines, so build() counts them and must not assume a fixed offset.
  std::vector<Widget> topRows(const WexloomTheme& theme) {
    const TextStyle small = theme.bodySmall().merge({.color = theme.secondaryText()});
    // Gives an empty callback while busy_ is set, which disables the button it is meant for.
    const auto idle = [this](std::function<void()> f) {
      return busy_ ? std::function<void()>() : std::move(f);
    };
    std::vector<Widget> rows;
    std::vector<Widget> head{Text("Add to buy list", {.style = theme.titleLarge()})};
    if (loadingCatalog_)
      head.push_back(SizedBox({.width = 16,
                               .height = 16,
                               .child = CircularProgressIndicator(
                                   {.key = ValueKey("materials-loading"), .strokeWidth = 2})}));
    rows.push_back(Row({.spacing = 12, .children = std::move(head)}));

    rows.push_back(Column(
        {.crossAxisAlignment = CrossAxisAlignment::start,
         .mainAxisSize = MainAxisSize::min,
         .spacing = 6,
         .children = {
             Wrap({.spacing = 8,
                   .runSpacing = 8,
                   .children = {OutlinedButton({.key = ValueKey("materials-import"),
                                                .onPressed = idle([this] { importFile(); }),
                                                .child = iconLabel(kUploadFileIcon, "Import CSV")}),
                                OutlinedButton({.key = ValueKey("materials-paste"),
                                                .onPressed = idle([this] { paste(); }),
                                                .child = iconLabel(kPasteIcon, "Paste")})}}),
             Text("Scan a supply list with the camera from the phone app.", {.style = small})}}));

    if (!widget().phases.empty()) {
      // The value of an item is itself optional: none stands for the whole house and is a real
      // choice, not a missing one.
      std::vector<DropdownMenuItem<std::optional<std::string>>> items{
          {.value = std::nullopt, .child = Text("Whole house")}};
      for (const auto& phase : widget().phases)
        items.push_back(
            {.value = phase.id,
             .child = Text(phase.title, {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
      // The outer optional says that something is selected, the inner one which phase. Wrapping
      // phase_ explicitly keeps the outer one filled, so "Whole house" shows as the selection when
      // phase_ is empty.
      rows.push_back(DropdownButton<std::optional<std::string>>(
          {.key = ValueKey("materials-phase"),
           .value = std::optional<std::optional<std::string>>(phase_),
           .items = std::move(items),
           // A save reads the phase group by group: changed midway, one save would split.
           .onChanged = busy_ ? std::function<void(std::optional<std::optional<std::string>>)>()
                              : [this](std::optional<std::optional<std::string>> v) {
                                  // Both an empty outer value and a chosen "Whole house" end as no
                                  // phase.
                                  setState([&] { phase_ = v ? *v : std::nullopt; });
                                },
           .decoration = {.labelText = "Phase (optional)"},
           .isExpanded = true}));
    }

    rows.push_back(typeItCard(theme));
    if (status_)
      rows.push_back(Text(*status_, {.key = ValueKey("materials-status"), .style = small}));

    if (lines_.empty()) {
      rows.push_back(
          Text("Type a material, import a CSV takeoff, or photograph a supply list. Quantities and "
               "prices come across, and anything already in inventory links to its part.",
               {.key = ValueKey("materials-empty"), .style = small}));
    } else {
      // Three lines of which two are linked to a part read "3 to add · 2 in inventory"; with none
      // linked the second half is left out.
      const std::size_t matched = matchedCount();
      std::string count = std::to_string(lines_.size()) + " to add";
      if (matched > 0) count += " · " + std::to_string(matched) + " in inventory";
      rows.push_back(
          Row({.children = {Expanded({.child = Text(count, {.key = ValueKey("materials-count"),
                                                            .style = theme.titleSmall()})}),
                            TextButton({.key = ValueKey("materials-clear"),
                                        .onPressed = idle([this] {
                                          // Empties the review but leaves savedCount_ and
                                          // savedTotal_ alone, since what an earlier save wrote is
                                          // still on the buy list.
                                          setState([&] {
                                            lines_.clear();
                                            status_.reset();
                                          });
                                        }),
                                        .child = Text("Clear")})}}));
    }
    return rows;
  }

  Widget typeItCard(const WexloomTheme& theme) {
    // The same callback serves the Add button and Enter in the title field, so both stop working
    // while busy_ is set.
    const auto add = busy_ ? std::function<void()>() : [this] { addTyped(); };
    return Card(
        {.color = theme.primaryBackground(),
         .margin = EdgeInsets::all(0),
         .child = Padding(
             {.padding = EdgeInsets::all(12),
              .child = Form({.key = typed_, .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 10,
                   .children = {TextField({.key = ValueKey("materials-title"),
                                           .controller = title_,
                                           .focusNode = titleFocus_,
                                           .decoration = {.labelText = "What to buy",
                                                          .hintText = "2x4s, mud, paint…",
                                                          .isDense = true},
                                           .textInputAction = TextInputAction::done,
                                           .onSubmitted =
                                               [add](const std::string&) {
                                                 // Calling an empty std::function throws, and Enter
                                                 // can still be pressed while the button is disabled,
                                                 // so it is tested first.
                                                 if (add) add();
                                               }}),
                                Row({.spacing = 10,
                                     .children =
                                         {Expanded({.child = qtyField("materials-qty", qty_, true)}),
                                          Expanded({.child = TextField(
                                                        {.key = ValueKey("materials-unit"),
                                                         .controller = unit_,
                                                         .decoration = {.labelText = "Unit",
                                                                        .isDense = true}})}),
                                          Expanded({.child = eachField("materials-each", "Each",
                                                                       each_, true)})}}),
                                // The field's box holds room for its label above the frame:
                                // centred, the button sat higher than the frame beside it.
                                Row({.crossAxisAlignment = CrossAxisAlignment::end,
                                     .spacing = 10,
                                     .children = {
                                         Expanded(
                                             {.child = TextField(
                                                  {.key = ValueKey("materials-store"),
                                                   .controller = store_,
                                                   .decoration = {.labelText = "Store (optional)",
                                                                  .isDense = true}})}),
                                         FilledButton::tonal({.key = ValueKey("materials-add"),
                                                              .onPressed = add,
                                                              .child = Text("Add")})}})}})})})});
  }

  // Draws one line as quantity, unit and title, for example "4 bags mortar", with the inventory
  // state and price below.
  Widget reviewTile(BuildContext& context, std::size_t index) {
    const auto& theme = WexloomTheme::of(context);
    // These references point into lines_ and are good for this call only. The callbacks capture
    // the index instead, because a change to lines_ can move or remove the element.
    const ReviewLine& review = lines_[index];
    const MaterialLine& line = review.matched.line;
    const auto& part = review.matched.part;
    std::string title = qtyText(line.quantity);
    if (line.unit && !trimText(*line.unit).empty()) title += " " + *line.unit;
    title += " " + line.title;

    std::vector<std::string> pieces;
    if (!part) {
      pieces.push_back("Not in inventory yet");
    } else {
      // A linked part adds its stock only when the quantity is known, so an unknown stock is not
      // shown as 0.
      std::string inventory = "Inventory " + part->label();
      if (part->quantity) inventory += " · " + qtyText(*part->quantity) + " on hand";
      pieces.push_back(std::move(inventory));
    }
    // Asks the match and not the line for the price, as draftOf() does, so the tile shows the
    // price that will be saved.
    if (const auto price = review.matched.unitPrice()) pieces.push_back(money(*price) + " each");
    if (review.source == "csv") pieces.push_back("Imported");
    std::string subtitle;
    // The separator goes before each piece but the first, so a lone piece stands without one.
    for (const auto& p : pieces) subtitle += (subtitle.empty() ? "" : " · ") + p;

    // Keys follow the position, so after a removal the tiles below it take over the keys one
    // lower.
    const std::string key = "materials-line-" + std::to_string(index);
    std::vector<Widget> trailing;
    if (const auto total = review.matched.lineTotal())
      trailing.push_back(Text(money(*total), {.style = theme.bodyMedium()}));
    trailing.push_back(
        IconButton({.key = ValueKey("materials-remove-" + std::to_string(index)),
                    .onPressed = busy_ ? std::function<void()>()
                                       : [this, index] { setState([&] { removeAt(index); }); },
                    .tooltip = "Remove",
                    .child = Icon(Icons::close, {.size = 20})}));
    return ListTile(
        {.key = ValueKey(key),
         .leading = part ? Icon(Icons::inventory_2, {.color = theme.success()})
                         : Icon(Icons::help_outline, {.color = theme.secondaryText()}),
         .title = Text(title),
         .subtitle =
             Text(subtitle, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
         .trailing = Row(
             {.mainAxisSize = MainAxisSize::min, .spacing = 4, .children = std::move(trailing)}),
         .enabled = !busy_,
         .onTap = [this, index] { edit(index); }});
  }

  // Call it inside setState(). A callback may hold an index from an earlier build, so one past the
  // end is ignored.
  void removeAt(std::size_t index) {
    if (index < lines_.size()) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
  }

  // Counts a line without a total as 0.
  double estimatedTotal() const {
    double total = 0;
    for (const auto& l : lines_) total += l.matched.lineTotal().value_or(0);
    return total;
  }
  // A line counts as matched when it is linked to a part, the same test that picks the tile's
  // icon.
  std::size_t matchedCount() const {
    std::size_t n = 0;
    for (const auto& l : lines_) n += l.matched.part ? 1 : 0;
    return n;
  }

  Task<> loadCatalog() {
    MaterialCatalog catalog = co_await MaterialInventoryMatcher::instance().loadCatalog();
    // The catalog and the flag change together, so the spinner goes in the same build that first
    // has the catalog.
    setState([&] {
      catalog_ = std::move(catalog);
      loadingCatalog_ = false;
    });
  }

  // Adds the typed material to the review; nothing is sent until save().
  void addTyped() {
    const std::string title = trimText(title_->text());
    // A blank title ends here quietly, before the validation, so Enter in an empty card raises no
    // messages on the number fields.
    if (title.empty()) return;
    if (auto* f = typed_.currentState(); f && !f->validate()) return;
    MaterialLine line;
    line.title = title;
    line.quantity = quantityOf(qty_->text());
    line.unit = nullIfBlank(unit_->text());
    line.unitPrice = ZivoZoreEngine::parseMoney(each_->text());
    line.store = nullIfBlank(store_->text());
    setState([&] {
      lines_.push_back({MaterialInventoryMatcher::match(line, catalog_), "manual"});
      // The unit and the store are left as they are for the next line, while title and price are
      // emptied. The quantity goes back to "1" because the field requires one.
      title_->clear();
      qty_->setText("1");
      each_->clear();
      status_.reset();
    });
    // The next line is typed where this one was.
    titleFocus_->requestFocus();
  }

  // Shared end of paste and import. An empty list changes only the status and leaves the lines
  // under review untouched.
  void appendParsed(std::vector<MaterialLine> parsed, const std::string& source) {
    if (parsed.empty()) {
      setState([&] { status_ = kNothingParsed; });
      return;
    }
    // Lines are moved along, never copied: a take-off may hold thousands.
    auto merged = MaterialLineParser::merge(std::move(parsed));
    std::size_t matched = 0;
    setState([&] {
      // Makes room once for the whole batch instead of growing step by step.
      lines_.reserve(lines_.size() + merged.size());
      for (auto& line : merged) {
        auto m = MaterialInventoryMatcher::match(std::move(line), catalog_);
        // Read before m is moved into the list on the next line.
        matched += m.part ? 1 : 0;
        lines_.push_back({std::move(m), source});
      }
      // Three lines of which two found a part give "Read 3 materials · 2 matched inventory."
      status_ = "Read " + plural(merged.size(), "material") + " · " + std::to_string(matched) +
                " matched inventory.";
    });
  }

  // Cancel and blank text both end without a status. Other text that yields no lines is reported
  // by appendParsed().
  Task<> paste() {
    const auto text = co_await pasteListDialog(context());
    if (!text || trimText(*text).empty()) co_return;
    appendParsed(MaterialLineParser::parse(*text), "csv");
  }

  Task<> importFile() {
    // Set before the picker opens, so nothing can be saved or cleared while a file is being chosen
    // and read.
    setState([&] {
      busy_ = true;
      status_.reset();
    });
    // Kept outside the try block so that success and failure meet in the one setState() below.
    std::optional<std::string> failure;
    try {
      // Parsing happens inside the try block as well, so an unreadable file is reported like a
      // failed pick. A cancelled pick or an empty file adds no lines and leaves no status.
      const auto file = co_await pickCsvFile({"csv", "txt", "tsv"});
      if (file && !file->bytes.empty())
        appendParsed(MaterialLineParser::parse(fileText(file->bytes), file->name), "csv");
    } catch (...) {
      failure = "Could not read that file: " + pickerFailureText(std::current_exception());
    }
    // busy_ is cleared on every path. The status is replaced only after a failure, so the "Read …"
    // text set by appendParsed() stays.
    setState([&] {
      busy_ = false;
      if (failure) status_ = std::move(failure);
    });
  }

  Task<> edit(std::size_t index) {
    // The tile passes its tap on even while busy_ is set, so the test is made here.
    if (busy_ || index >= lines_.size()) co_return;
    const auto edited = co_await editMaterialDialog(context(), lines_[index].matched.line);
    // The index is tested again because lines_ may have become shorter while the dialog was open.
    if (!edited || index >= lines_.size()) co_return;
    // The edited line is matched anew, since another title may belong to another part. Its source
    // stays, so it is saved with the same group.
    setState([&] { lines_[index].matched = MaterialInventoryMatcher::match(*edited, catalog_); });
  }

  // Turns a reviewed line into what the service takes. The phase comes from the sheet and not from
  // the line, so one choice covers everything saved.
  HouseBuyItemDraft draftOf(const MatchedMaterialLine& m) const {
    HouseBuyItemDraft d;
    d.title = m.line.title;
    d.phaseId = phase_;
    d.quantity = m.line.quantity;
    d.unit = m.line.unit;
    d.store = m.line.store;
    if (m.part) d.partId = m.part->id;
    // The linked part's number wins when it is not blank; otherwise the number read with the line
    // is used, which may be none.
    d.partNumber = m.part && m.part->partNumber && !trimText(*m.part->partNumber).empty()
                       ? m.part->partNumber
                       : m.line.partNumber;
    d.unitPrice = m.unitPrice();
    return d;
  }

  // addBuyItems() takes one source for a whole call, so the lines are sent in groups, one after
  // the other.
  Task<> save() {
    if (lines_.empty() || busy_) co_return;
    setState([&] {
      busy_ = true;
      status_.reset();
    });
    // Lists each source once in order of first appearance: lines from "manual", "csv", "manual"
    // give two groups, "manual" and "csv".
    std::vector<std::string> sources;
    for (const auto& l : lines_)
      if (std::find(sources.begin(), sources.end(), l.source) == sources.end())
        sources.push_back(l.source);
    const std::string houseId = widget().houseId;
    std::vector<std::string> written;
    int count = 0;
    double total = 0;
    std::optional<std::string> failure;
    for (const auto& source : sources) {
      std::vector<HouseBuyItemDraft> drafts;
      // Added to the total only after the service call has returned, so a failed group does not
      // count as saved.
      double groupTotal = 0;
      for (const auto& l : lines_)
        if (l.source == source) {
          drafts.push_back(draftOf(l.matched));
          groupTotal += l.matched.lineTotal().value_or(0);
        }
      try {
        const auto items =
            co_await HousePlanService::instance().addBuyItems(std::move(drafts), houseId, source);
        // The count comes from the items the service returned, the total from the prices of the
        // lines sent.
        count += static_cast<int>(items.size());
        total += groupTotal;
        written.push_back(source);
      } catch (...) {
        failure = failureText(std::current_exception());
      }
      // The first failure ends the run: later groups are not sent and stay under review with the
      // failed one.
      if (failure) break;
    }
    // Added up before the outcome is looked at, so both paths keep it. If one try writes 2 items
    // and then fails and the next writes 3, the sheet reports 5.
    savedCount_ += count;
    savedTotal_ += total;
    if (!failure) {
      // busy_ is left set, so the closing sheet takes no further input.
      Navigator::pop(this->context(), HouseMaterialsAdded{savedCount_, savedTotal_});
      co_return;
    }
    // The groups written stay written: their lines leave the review so that saving again writes
    // only what is left.
    setState([&] {
      // Lines go by source, the same key the groups were written by, so exactly the written groups
      // disappear.
      std::erase_if(lines_, [&](const ReviewLine& l) {
        return std::find(written.begin(), written.end(), l.source) != written.end();
      });
      // A full stop is added only when a sentence follows: the reason "offline" after 2 saved
      // items gives "Could not save: offline. 2 materials were saved before the error."
      std::string message = "Could not save: " + *failure;
      if (count > 0 && !message.ends_with('.')) message += '.';
      if (count == 1) message += " 1 material was saved before the error.";
      if (count > 1)
        message += " " + std::to_string(count) + " materials were saved before the error.";
      status_ = std::move(message);
      busy_ = false;
    });
  }

  // Reaches the form of the typed card, so that addTyped() can validate its number fields.
  GlobalKey<FormState> typed_;
  std::shared_ptr<TextEditingController> title_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> qty_ = TextEditingController::create("1");
  std::shared_ptr<TextEditingController> unit_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> each_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> store_ = TextEditingController::create();
  std::shared_ptr<FocusNode> titleFocus_ = std::make_shared<FocusNode>();
  // In order of entry. The position is what tiles, edit() and removeAt() use to name a line.
  std::vector<ReviewLine> lines_;
  MaterialCatalog catalog_;
  // None means the whole house.
  std::optional<std::string> phase_;
  std::optional<std::string> status_;
  // Set by importFile() and save(), so that neither can start while the other runs.
  bool busy_ = false;
  // True from the start, because initState() begins loading before the first build.
  bool loadingCatalog_ = true;
  // What saves that failed part way wrote; the result counts it too.
  int savedCount_ = 0;
  double savedTotal_ = 0;
};

}  // namespace

AddHouseMaterialsSheet::AddHouseMaterialsSheet(std::string houseId,
                                               std::vector<HousePhaseRecord> phases, Key key)
    : StatefulWidget(std::move(key)), houseId(std::move(houseId)), phases(std::move(phases)) {}

std::shared_ptr<StateBase> AddHouseMaterialsSheet::createState() const {
  return std::make_shared<AddHouseMaterialsSheetState>();
}

// Completes with the totals when something was saved, or with none when the sheet was closed
// without saving.
base::Future<std::optional<HouseMaterialsAdded>> AddHouseMaterialsSheet::show(
    BuildContext& context, std::string houseId, std::vector<HousePhaseRecord> phases) {
  // The builder copies houseId and phases into the widget instead of moving them, so it can run
  // more than once.
  return showModalBottomSheet<HouseMaterialsAdded>(
      context, {.builder = [houseId = std::move(houseId), phases = std::move(phases)](BuildContext&)
                    -> Widget { return make<AddHouseMaterialsSheet>(houseId, phases); },
                .isScrollControlled = true,
                .backgroundColor = Colors::transparent,
                .showDragHandle = true});
}

}  // namespace app
