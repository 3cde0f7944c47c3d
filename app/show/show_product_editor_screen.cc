/*
 * Lets a user edit one storefront product and link it to an inventory part through a search
 * dialog. Loading reads the product row, then its options and the linked part's label, and the
 * first row found fills the text controllers and the form record. Saving joins both again and
 * writes them in one update. Linking and unlinking write at once, without Save, and then load
 * again; such later loads refresh the link and the options but leave typed text alone. Counters on
 * loads and searches drop answers that arrive late.
 */
#include "app/show/show_product_editor_screen.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/show/show_json_read.h"
#include "app/show/show_paste_dialog.h"
#include "app/show/show_pricing_service.h"
#include "app/show/show_product_form.h"
#include "app/show/show_product_options_card.h"
#include "app/show/show_product_kind_tabs.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/snack_message.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "platform/supabase/errors.h"

namespace app {

using namespace ui;
using base::Json;

// Named, since the unity build puts other screens' helpers in the same file.
namespace product_editor {
namespace {

const IconData kLinkIcon{0xe157};
constexpr const char* kWarning = "Live availability stays off until a part is linked.";

// A null service means the app's shared one, so a test can pass its own.
ShowStorefrontService& serviceOr(ShowStorefrontService* s) {
  return s ? *s : ShowStorefrontService::instance();
}

// The stored time of a write. In UTC with its zone: a local time without one would be read in the
// server's zone and land hours off.
std::string nowStamp() { return base::DateTime::now().toUtc().toIso8601String(); }

// Reads an id that may arrive as a whole number or as a floating one: 12 and 12.0 both give 12,
// and 12.7 is cut to 12. None when the member is missing or is no usable number.
std::optional<std::int64_t> wholeAt(const Json& row, const char* key) {
  const Json* v = show_read::member(row, key);
  if (!v) return std::nullopt;
  if (auto i = base::json::as<std::int64_t>(*v)) return i;
  if (v->is_number_float()) {
    const double d = std::trunc(v->get<double>());
    // Casting a double outside the range of int64 is undefined, so the bound sits just under 2^63
    // (about 9.22e18). NaN and infinity are turned away as well.
    if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

// 22P02 is PostgreSQL's code for text that cannot be read as the column's type, such as "abc" for
// a uuid. An address with such an id names no product, which is not the same as a failed read.
bool isBadId(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const supabase::PostgrestException& e) {
    return e.code() == "22P02";
  } catch (...) {
  }
  return false;
}

// None when the id names no row (one that cannot be a product's id included).
base::Future<std::optional<Json>> readProduct(std::string id) {
  // A blank id is answered without asking the backend.
  if (trimText(id).empty()) co_return std::nullopt;
  auto query = SupaLoom::client()->from("show_machines");
  query.select("*").eq("id", id);
  std::optional<Json> row;
  std::exception_ptr failure;
  try {
    row = co_await std::move(query).maybeSingle();
  } catch (...) {
    failure = std::current_exception();
  }
  // Everything except a malformed id goes on to the caller, so that a lost connection shows the
  // retry page and not "Product not found."
  if (failure && !isBadId(failure)) std::rethrow_exception(failure);
  co_return row;
}

base::Future<std::optional<std::string>> readPartLabel(std::int64_t partId) {
  auto query = SupaLoom::client()->from("parts");
  query.select("part_number, description, quantity, unit").eq("id", partId);
  std::optional<Json> part = co_await std::move(query).maybeSingle();
  if (!part) co_return std::nullopt;
  // The query does not select the id, but the title falls back on it when the part has no number.
  // Without this line such a part would be labelled "Part " with nothing after it.
  if (!part->contains("id")) (*part)["id"] = partId;
  co_return showPartLabel(*part);
}

// An update that reached no row (gone, or not ours to change) is a failure, not a save.
base::Future<void> updateProduct(std::string id, Json fields) {
  auto query = SupaLoom::client()->from("show_machines");
  // The select makes the update return the rows it changed. Without it there would be nothing to
  // count, and the check below would call a good write a failure.
  query.update(std::move(fields)).eq("id", id).select("id");
  const Json rows = co_await std::move(query).execute();
  if (!rows.is_array() || rows.empty()) throw std::runtime_error("Product not found.");
}

// Puts the title in front of the given children, so callers pass the contents alone. The column
// takes its minimum height because the cards stand one below the other in a scroll view.
Widget card(const WexloomTheme& theme, const std::string& title, std::vector<Widget> children) {
  children.insert(children.begin(), Text(title, {.style = theme.titleMedium()}));
  return Card({.margin = EdgeInsets::symmetric(0, 6),
               .child = Padding({.padding = EdgeInsets::all(16),
                                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 12,
                                                  .children = std::move(children)})})});
}

// Two fields side by side at equal width, aligned at the top so that a helper or error text under
// one does not shift the other.
Widget pair(Widget a, Widget b) {
  return Row({.crossAxisAlignment = CrossAxisAlignment::start,
              .spacing = 12,
              .children = {Expanded({.child = std::move(a)}), Expanded({.child = std::move(b)})}});
}

// The search dialog: it runs a search on opening and on each submit, and closes with the chosen
// row, or with no value on Cancel.
class PartPickerState : public State<ShowPartPickerDialog> {
 public:
  // Searches with the field still empty, so there are parts to choose from before anything is
  // typed.
  void initState() override { (void)run(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // The callbacks close the dialog through its own context; the item builder's context is left
    // unnamed and unused.
    BuildContext* ctx = &context;
    Widget results;
    if (searching_) {
      results = Center(CircularProgressIndicator());
    } else if (rows_.empty()) {
      results = Center(Text("No parts found.", {.style = theme.bodyMedium().merge(
                                                    {.color = theme.secondaryText()})}));
    } else {
      results = ListViewBuilder(
          {.itemCount = static_cast<int>(rows_.size()),
           .itemBuilder = [this, ctx](BuildContext&, int i) {
             const Json& part = rows_[static_cast<std::size_t>(i)];
             // The tap handler holds its own copy of the row, since rows_ may have been replaced
             // by a newer search by the time it runs.
             return ListTile({.key = ValueKey("part-row-" + show_read::text(part, "id", "")),
                              .title = Text(showPartTitle(part)),
                              .subtitle = Text(show_read::text(part, "description", ""),
                                               {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
                              .trailing = Text(showPartQuantity(part)),
                              .dense = true,
                              .onTap = [ctx, part] { Navigator::pop(*ctx, part); }});
           }});
    }
    return AlertDialog(
        {.title = Text("Link a part"),
         .content = SizedBox(
             {.key = ValueKey("part-picker"),
              .width = 420,
              .height = 420,
              .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .spacing = 8,
                               .children = {TextField({.key = ValueKey("part-search"),
                                                       .controller = text_,
                                                       .decoration =
                                                           {.labelText =
                                                                "Search by number or description",
                                                            .prefixIcon = Icon(Icons::search)},
                                                       .autofocus = true,
                                                       .textInputAction = TextInputAction::search,
                                                       .onSubmitted =
                                                           [this](const std::string&) {
                                                             (void)run();
                                                           }}),
                                            Expanded({.child = std::move(results)})}})}),
         .actions = {TextButton(
             {.onPressed = [ctx] { Navigator::pop(*ctx); }, .child = Text("Cancel")})},
         .width = kShowDialogWidth});
  }

 private:
  // Each Enter searches again; an older search that answers late is dropped.
  Task<> run() {
    // Each run remembers its number. If a second search starts while the first is waiting, seq_ is
    // 2 when the first one comes back with 1, and its rows are dropped.
    const int seq = ++seq_;
    setState([&] { searching_ = true; });
    std::vector<Json> rows;
    try {
      // The text is read when the search starts, so typing during the wait has no effect until the
      // next submit. A search function given to the dialog replaces the built-in one.
      rows = co_await (widget().search ? widget().search(text_->text())
                                       : showSearchLinkableParts(text_->text()));
    } catch (...) {
      // A failed search ends as an empty list and the text "No parts found.", not as an error.
      rows.clear();
    }
    // Has to come before the state changes: a stale answer would otherwise replace newer rows and
    // also stop the spinner of the search still running. Failed searches pass through it too.
    if (seq != seq_) co_return;
    setState([&] {
      rows_ = std::move(rows);
      searching_ = false;
    });
  }

  std::shared_ptr<TextEditingController> text_ = TextEditingController::create("");
  std::vector<Json> rows_;
  bool searching_ = true;
  int seq_ = 0;
};

// Holds the page's edits in two places: text lives in the controllers, while switches and choices
// live in form_. product_ is the row as last loaded, and whether a part is linked is read from
// there, not from the form.
class ProductEditorState : public State<ShowProductEditorScreen> {
 public:
  // The controllers must exist before load() runs, since fill() writes into them. A new text field
  // has to be added here, in fill() and in typed(); leaving it out of typed() would save the
  // loaded text and lose the edit.
  void initState() override {
    for (auto* c : {&name_, &engineeringName_, &slug_, &sku_, &modelNumber_, &category_, &summary_,
                    &description_, &heroImageUrl_, &glbUrl_, &basePrice_, &leadTimeDays_, &unit_})
      *c = TextEditingController::create("");
    (void)load();
  }

  // A page outside the tab shell: with nothing beneath it (a restored tab, an address opened
  // directly) back leads to the catalog rather than leaving no way out.
  static Widget back(BuildContext& context) { return baltruneAppBarBack(context, "/show-products"); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // The order of these checks matters. No product with an error offers a retry, no product
    // without an error means that the row does not exist, and once a product is there a failed
    // reload does not take the editor away.
    if (loading_) return Scaffold({.body = Center(CircularProgressIndicator())});
    if (!product_ && loadError_)
      return Scaffold(
          {.appBar = BaltruneAppBar({.title = "Product", .leading = back(context)}),
           .body = BaltruneLoadFailure("Could not load the product.", *loadError_,
                                       [this] { (void)load(); }, "product-retry")});
    if (!product_) return Scaffold({.body = Center(Text("Product not found."))});
    // Taken from the controller, so the bar follows the name while it is typed, before any save.
    const std::string title = name_->text().empty() ? "Product" : name_->text();
    return Scaffold(
        {.appBar = BaltruneAppBar(
             {.title = title,
              .actions = {TextButton({.key = ValueKey("product-save"),
                                      .onPressed = saving_ ? std::function<void()>()
                                                           : [this] { (void)save(); },
                                      .child = Text(saving_ ? "Saving\u2026" : "Save")})},
              .leading = back(context)}),
         .body = BaltruneMaxWidth(
             760, SingleChildScrollView(
                      {.key = ValueKey("product-editor-list"),
                       .padding = EdgeInsets::symmetric(16, 12),
                       .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .mainAxisSize = MainAxisSize::min,
                                        .children = {basics(theme), price(theme),
                                                     presentation(theme), selling(theme),
                                                     stock(theme), optionsCard(context)}})}))});
  }

  // Last on the page. Its writes reload the options (with the part link and label), never the
  // form.
  Widget optionsCard(BuildContext&) {
    // The options card gets the options of the last load and does its own writes. It reports them
    // through onChanged, and the reload then hands it the stored rows. A product without an
    // assembly passes a null value here.
    return make<ShowProductOptionsCard>(ShowProductOptionsCardProps{
        .productId = widget().productId,
        .assemblyBomId = product_ ? product_->value("assembly_bom_id", Json()) : Json(),
        .options = options_,
        .onChanged = [this] { (void)reloadAfterChange(); },
        .service = widget().service});
  }

  // A reload after a write of this screen's own: the part link, its label and the options follow
  // the stored rows; the form keeps what the user typed.
  Task<> reloadAfterChange() { co_await load(); }

 private:
  Widget field(const char* key, const std::shared_ptr<TextEditingController>& controller,
               InputDecoration decoration, int maxLines = 1,
               TextInputType keyboard = TextInputType::text,
               std::function<void(const std::string&)> onChanged = {}) {
    // A field of several lines starts one line high and grows up to maxLines; for a single line
    // the minimum is left unset.
    return TextField({.key = ValueKey(key),
                      .controller = controller,
                      .decoration = std::move(decoration),
                      .maxLines = maxLines,
                      .minLines = maxLines > 1 ? std::optional<int>(1) : std::nullopt,
                      .keyboardType = keyboard,
                      .onChanged = std::move(onChanged)});
  }

  // The name's change handler sets no state of its own. Its empty setState is there to rebuild the
  // page so that the title in the bar keeps up.
  Widget basics(const WexloomTheme& theme) {
    return card(
        theme, "Basics",
        {field("product-name", name_,
               {.labelText = "Name customers see",
                .helperText = "The Ford-style name on the store. Not the engineering name."},
               1, TextInputType::text, [this](const std::string&) { setState([] {}); }),
         field("product-engineering-name", engineeringName_,
               {.labelText = "Engineering / BOM name", .helperText = "Stays off the customer page."}),
         field("product-slug", slug_, {.labelText = "Address", .prefixText = "/p/"}),
         pair(field("product-sku", sku_,
                    {.labelText = "Part number", .helperText = "Hidden unless you show it"}),
              field("product-model", modelNumber_, {.labelText = "Model no."})),
         pair(field("product-category", category_, {.labelText = "Category"}),
              field("product-unit", unit_, {.labelText = "Unit", .hintText = "ea, roll, box"})),
         Text("Type", {.style = theme.labelMedium().merge({.color = theme.secondaryText()})}),
         ShowProductKindTabs({.selectedKind = form_.productKind,
                              .onSelected =
                                  [this](std::optional<std::string> kind) {
                                    // A cleared selection is ignored, so the product keeps the
                                    // kind it had.
                                    if (kind) setState([&] { form_.productKind = *kind; });
                                  }}),
         field("product-summary", summary_, {.labelText = "Short summary"}, 2),
         field("product-description", description_, {.labelText = "Full description"}, 4)});
  }

  // The two numbers are checked in different ways. The price is a plain field whose error text
  // comes from priceRefused_, set in save(), while the lead time carries its own rule and is
  // checked through the Form's key.
  Widget price(const WexloomTheme& theme) {
    return card(theme, "Price and lead time",
                {Form({.key = priceForm_,
                       .child = pair(field("product-price", basePrice_,
                                           {.labelText = "Base price", .errorText = priceRefused_},
                                           1, TextInputType::decimal),
                                     NumberFormField({.key = ValueKey("product-lead-time"),
                                                      .controller = leadTimeDays_,
                                                      .decoration = {.labelText = "Lead time (days)"},
                                                      .rules = {.kind = NumberKind::integer}}))})});
  }

  // Each entry is a shown text followed by the code that is stored. The value must be a member of
  // form_, because the change handler writes to it long after this call has returned.
  Widget choice(const char* key, const char* label, std::string& value,
                std::vector<std::pair<const char*, const char*>> entries) {
    std::vector<DropdownMenuItem<std::string>> items;
    for (const auto& [text, code] : entries) items.push_back({code, Text(text)});
    // A pointer to the member is captured, not the reference parameter. It stays valid across
    // reloads because fill() assigns form_ in place and does not move it; a local variable passed
    // here would leave it dangling.
    std::string* target = &value;
    return DropdownButton<std::string>(
        {.key = ValueKey(key),
         .value = value,
         .items = std::move(items),
         .onChanged =
             [this, target](std::optional<std::string> v) {
               // The dropdown may report no value; the stored code then stays as it is.
               if (v) setState([&] { *target = *v; });
             },
         .decoration = {.labelText = label},
         .isExpanded = true});
  }

  Widget presentation(const WexloomTheme& theme) {
    return card(theme, "Presentation",
                {field("product-hero", heroImageUrl_, {.labelText = "Main photo URL"}, 1,
                       TextInputType::url),
                 field("product-glb", glbUrl_, {.labelText = "3D model URL (.glb)"}, 1,
                       TextInputType::url),
                 choice("product-display-mode", "Show as", form_.displayMode,
                        {{"Auto \u2014 3D when a model exists", "auto"},
                         {"3D model", "model_3d"},
                         {"Photos", "gallery"}})});
  }

  Widget toggle(const char* key, const char* title, bool& value, const char* subtitle = nullptr) {
    // As in choice(), the handler keeps a pointer, so the bool has to be a member that lives as
    // long as this state.
    bool* target = &value;
    return SwitchListTile({.key = ValueKey(key),
                           .value = value,
                           .onChanged = [this, target](bool v) { setState([&] { *target = v; }); },
                           .title = Text(title),
                           .subtitle = subtitle ? Text(subtitle) : Widget()});
  }

  // The switches change form_ alone. Nothing here, the published one included, reaches the store
  // before Save.
  Widget selling(const WexloomTheme& theme) {
    return card(theme, "Selling",
                {toggle("product-published", "Published", form_.published),
                 toggle("product-buyable", "Can be bought online", form_.buyable,
                        "Needs Stripe Connect on your org."),
                 toggle("product-quotable", "Can be quoted", form_.quotable),
                 toggle("product-configurable", "Has options", form_.configurable),
                 toggle("product-show-part-number", "Show the part number", form_.showPartNumber,
                        "Off by default. Sales can use a different name than engineering.")});
  }

  // Judged by the loaded row, so the link and its button change after the write and the reload,
  // not at the moment of the tap.
  bool linked() const { return product_ && wholeAt(*product_, "part_id").has_value(); }

  Widget stock(const WexloomTheme& theme) {
    const bool isLinked = linked();
    // The button links or unlinks according to the stored link, but a tap on the row opens the
    // picker in both cases. A linked part can thus be swapped for another without unlinking it
    // first.
    std::vector<Widget> children{
        toggle("product-track-inventory", "Show live availability", form_.trackInventory,
               "Uses on-hand, open POs, allocations and safety stock from your inventory."),
        choice("product-stock-policy", "When out of stock", form_.stockPolicy,
               {{"Made to order", "made_to_order"},
                {"Accept backorders", "backorder"},
                {"Stop selling", "in_stock_only"}}),
        ListTile({.key = ValueKey("product-part-link"),
                  .leading = Icon(kLinkIcon),
                  .title = Text(partLabel_.value_or("Not linked to a part")),
                  .subtitle = Text(isLinked ? "Availability follows this part."
                                            : "Link a part to pull on-hand, allocated and incoming "
                                              "quantities."),
                  .trailing = TextButton(
                      {.key = ValueKey("product-part-action"),
                       .onPressed = isLinked ? std::function<void()>([this] { (void)unlinkPart(); })
                                             : std::function<void()>([this] { (void)pickPart(); }),
                       .child = Text(isLinked ? "Unlink" : "Link")}),
                  .onTap = [this] { (void)pickPart(); }})};
    // Follows the switch as it stands on the page, so the warning appears as soon as it is turned
    // on, before any save. The switch itself is not blocked.
    if (form_.trackInventory && !isLinked) {
      // The amber of the light theme is too dark to read on the dark theme's cards.
      const Color amber(theme.brightness() == Brightness::dark ? 0xFFFBBF24 : 0xFF92400E);
      children.push_back(Text(kWarning, {.style = theme.bodySmall().merge({.color = amber})}));
    }
    return card(theme, "Stock", std::move(children));
  }

  // Replaces the whole form record and then copies its texts into the controllers. Running it
  // again would overwrite what the user typed, so load() calls it for the first row found and
  // filled_ marks that as done.
  void fill(const Json& row) {
    form_ = ShowProductForm::fromRow(row);
    // Pairs each controller with its form member by address. The table is used up within this
    // call, so the pointers do not outlive what they point to.
    const std::pair<std::shared_ptr<TextEditingController>*, const std::string*> texts[] = {
        {&name_, &form_.name},
        {&engineeringName_, &form_.engineeringName},
        {&slug_, &form_.slug},
        {&sku_, &form_.sku},
        {&modelNumber_, &form_.modelNumber},
        {&category_, &form_.category},
        {&summary_, &form_.summary},
        {&description_, &form_.description},
        {&heroImageUrl_, &form_.heroImageUrl},
        {&glbUrl_, &form_.glbUrl},
        {&basePrice_, &form_.basePrice},
        {&leadTimeDays_, &form_.leadTimeDays},
        {&unit_, &form_.unit}};
    for (const auto& [controller, text] : texts) (*controller)->setText(*text);
    filled_ = true;
  }

  // Starts from form_, which brings the switches, the choices and the product kind, and then lays
  // the current text over it. form_ keeps its loaded texts, so anything that needs the typed ones
  // has to come through here.
  ShowProductForm typed() const {
    ShowProductForm f = form_;
    f.name = name_->text();
    f.engineeringName = engineeringName_->text();
    f.slug = slug_->text();
    f.sku = sku_->text();
    f.modelNumber = modelNumber_->text();
    f.category = category_->text();
    f.summary = summary_->text();
    f.description = description_->text();
    f.heroImageUrl = heroImageUrl_->text();
    f.glbUrl = glbUrl_->text();
    f.basePrice = basePrice_->text();
    f.leadTimeDays = leadTimeDays_->text();
    f.unit = unit_->text();
    return f;
  }

  // Gathers the row, the options and the label in locals and hands them over in one step at the
  // end. A failure halfway, for example while reading the options, therefore leaves the page as it
  // was and not half updated.
  Task<> load() {
    const int seq = ++loadSeq_;
    const std::string id = widget().productId;
    std::optional<Json> row;
    std::vector<Json> options;
    std::optional<std::string> label, failure;
    try {
      row = co_await readProduct(id);
      if (row) {
        // Options and label are read only for a product that was found; the label also needs a
        // part id that reads as a number.
        options = co_await serviceOr(widget().service).listOptionsOrFail(id);
        if (auto partId = wholeAt(*row, "part_id")) label = co_await readPartLabel(*partId);
      }
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // A later load has started: this one is stale.
    if (seq != loadSeq_) co_return;
    // With a product already on the page a failure is just a message, because the error page would
    // hide unsaved typing. Returning here leaves loadError_ and the rest of the state untouched.
    if (failure && product_) {
      snack(context(), "Could not load: " + *failure);
      co_return;
    }
    setState([&] {
      loading_ = false;
      // Clears an earlier error when a retry succeeds, since failure is none then.
      loadError_ = failure;
      if (failure) return;
      // If a later load finds the row gone, this empties product_ and the page turns to "Product
      // not found."
      product_ = std::move(row);
      options_ = std::move(options);
      partLabel_ = std::move(label);
      // Only the first row fills the form; later loads leave what the user typed.
      if (product_ && !filled_) fill(*product_);
    });
  }

  Task<> save() {
    // The button is disabled during a save, but a second tap can come before the rebuild. Nothing
    // is awaited between this check and setting saving_, so two saves cannot overlap.
    if (saving_) co_return;
    // A typo such as "$48,900" would otherwise be stored as a price of 0 the shopper sees.
    const bool priceReads = showTypedAmountReads(basePrice_->text());
    // Runs for a good price too, which removes the refusal left by an earlier attempt.
    setState([&] {
      priceRefused_ = priceReads ? std::nullopt : std::optional<std::string>(kPriceRefusal);
    });
    // A lead time that is no whole number would be stored as none; it says why under itself.
    auto* numbers = priceForm_.currentState();
    // The lead time is checked even if the price has already been refused, so both fields show
    // their errors at once. Without a mounted form there is nothing to check, and that counts as
    // passed.
    const bool numbersRead = !numbers || numbers->validate();
    if (!priceReads) {
      snack(context(), "Could not save: " + std::string(kPriceRefusal));
      co_return;
    }
    if (!numbersRead) co_return;
    setState([&] { saving_ = true; });
    std::optional<std::string> failure;
    try {
      // The form is read once, at this point; typing during the wait stays on the page and goes
      // out with the next save. A success is not followed by a reload.
      co_await updateProduct(widget().productId, typed().savePayload(nowStamp()));
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // Reached after a failure as well, because the catch above only keeps the text. Otherwise the
    // button would stay on "Saving…" for good.
    setState([&] { saving_ = false; });
    snack(context(), failure ? "Could not save: " + *failure : std::string("Product saved."));
  }

  // Cancel closes the dialog without a row and leaves the link alone, as does a chosen row whose
  // id does not read as a number.
  Task<> pickPart() {
    const auto chosen = co_await showDialog<Json>(
        context(), {.builder = [](BuildContext&) -> Widget { return make<ShowPartPickerDialog>(); }});
    if (!chosen) co_return;
    if (auto id = wholeAt(*chosen, "id")) co_await setPartId(*id);
  }

  Task<> unlinkPart() { co_await setPartId(std::nullopt); }

  // Writes the link and the time stamp and no other field, so unsaved edits on the page are
  // neither sent nor lost. No id stores a null, which is how a part is unlinked. The reload
  // afterwards fetches the new label.
  Task<> setPartId(std::optional<std::int64_t> partId) {
    std::optional<std::string> failure;
    try {
      co_await updateProduct(widget().productId,
                             {{"part_id", partId ? Json(*partId) : Json()}, {"updated_at", nowStamp()}});
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (failure) {
      snack(context(), "Could not link: " + *failure);
      co_return;
    }
    (void)reloadAfterChange();
  }

  static constexpr const char* kPriceRefusal = "Enter a base price like 1250.50.";

  std::shared_ptr<TextEditingController> name_, engineeringName_, slug_, sku_, modelNumber_,
      category_, summary_, description_, heroImageUrl_, glbUrl_, basePrice_, leadTimeDays_, unit_;
  std::optional<std::string> priceRefused_;
  // Gives save() access to the lead time's Form, which exists only while the editor part of the
  // page is built.
  GlobalKey<FormState> priceForm_;
  ShowProductForm form_;
  // None until a load finds the row, and build() picks the page by it.
  std::optional<Json> product_;
  std::vector<Json> options_;
  std::optional<std::string> partLabel_, loadError_;
  // Raised at the start of each load. A load that no longer holds the current number drops its
  // result, its error included.
  int loadSeq_ = 0;
  // loading_ starts true and is not set again, so the full-page spinner belongs to the first load;
  // later ones run behind the visible page.
  bool loading_ = true, saving_ = false, filled_ = false;
};

}  // namespace
}  // namespace product_editor

// The dialog's built-in search: active parts, narrowed to the current organization when there is
// one. Errors end here, logged and answered with an empty list, so callers cannot tell a failure
// from no match.
base::Future<std::vector<Json>> showSearchLinkableParts(std::string text) {
  std::vector<Json> out;
  try {
    auto query = SupaLoom::client()->from("parts");
    query.select("id, part_number, description, quantity, unit").eq("is_active", true);
    if (const auto org = AuthService::instance().currentOrganizationId())
      query.eq("organization_id", *org);
    // A search of blanks adds no condition and lists parts up to the limit. Trimming also keeps a
    // stray space around the text from spoiling the match.
    if (const std::string t = trimText(text); !t.empty()) {
      query.or_(showSearchConditions(t));
    }
    query.limit(kShowLinkablePartLimit);
    const Json rows = co_await std::move(query).execute();
    if (rows.is_array())
      for (const Json& r : rows)
        if (r.is_object()) out.push_back(r);
  } catch (...) {
    base::debugConsole("ShowProductEditorScreen.runSearch: " +
                       base::describeError(std::current_exception()));
    // The error may come after some rows were already taken over; the result is then empty and not
    // partial.
    out.clear();
  }
  co_return out;
}

// A part without a number is named by its id, for example "Part 1042", so that its row in the
// picker is not blank.
std::string showPartTitle(const Json& part) {
  const std::string number = show_read::text(part, "part_number", "");
  if (!number.empty()) return number;
  return "Part " + show_read::text(part, "id", "");
}

// Joins title and description with a dash, and leaves the dash out when there is no description.
std::string showPartLabel(const Json& part) {
  const std::string description = show_read::text(part, "description", "");
  return description.empty() ? showPartTitle(part) : showPartTitle(part) + " \u2014 " + description;
}

// A missing quantity, or one that is not a number, is shown as 0. With the unit "ea", both 12 and
// 12.0 give "12 ea", and 2.5 gives "2.5 ea"; a blank unit adds nothing, not even the space.
std::string showPartQuantity(const Json& part) {
  std::string amount = "0";
  if (const Json* q = show_read::member(part, "quantity"); q && q->is_number()) {
    const double d = q->get<double>();
    // A whole number stored as a double is printed without its ".0". The limit of 1e15 lies below
    // 2^53, up to which a double holds each whole number exactly, and keeps the cast in range;
    // larger values are printed as the JSON writes them.
    if (q->is_number_integer() || (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 1e15))
      amount = std::to_string(q->is_number_integer() ? q->get<std::int64_t>()
                                                     : static_cast<std::int64_t>(d));
    else
      amount = q->dump();
  }
  const std::string unit = trimText(show_read::text(part, "unit", ""));
  return unit.empty() ? amount : amount + " " + unit;
}

// An empty function is allowed and stands for showSearchLinkableParts; the choice is made anew at
// each search.
ShowPartPickerDialog::ShowPartPickerDialog(Search search) : search(std::move(search)) {}

std::shared_ptr<StateBase> ShowPartPickerDialog::createState() const {
  return std::make_shared<product_editor::PartPickerState>();
}

// The service is a plain pointer that this screen does not own. If one is given, it has to live as
// long as the screen, because loads and the options card use it again later.
ShowProductEditorScreen::ShowProductEditorScreen(std::string productId,
                                                 ShowStorefrontService* service, Key key)
    : StatefulWidget(std::move(key)), productId(std::move(productId)), service(service) {}

std::shared_ptr<StateBase> ShowProductEditorScreen::createState() const {
  return std::make_shared<product_editor::ProductEditorState>();
}

}  // namespace app
