/*
 * Shows staff the product list filtered by kind, and lets them add a product by dialog or by
 * pasting a spreadsheet. The rows come from load(), which replaces products_ as a whole; the kind
 * filter works on that copy without asking the service again. Creating, importing and, by default,
 * returning from another page end in a fresh load(), so the list reflects the service rather than
 * local edits. The coroutines check mounted() after an await before they touch the state or
 * context. Service errors become text, shown in the body for loads and as a snack for writes.
 */
#include "app/show/show_catalog_editor_screen.h"

#include <chrono>
#include <exception>
#include <utility>

#include "app/services/identity/auth_service.h"
#include "app/show/show_json_read.h"
#include "app/show/show_option_spreadsheet.h"
#include "app/show/show_paste_dialog.h"
#include "app/show/show_product_kind.h"
#include "app/show/show_product_kind_tabs.h"
#include "app/show/show_storefront_records.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/snack_message.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/menus.h"
#include "engine/core/navigator.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;
using base::Json;

namespace {

const IconData kTableIcon{0xe265};
const IconData kTreeIcon{0xe97a};
const IconData kGearIcon{0xe8b8};

constexpr const char* kFirstRunText =
    "Name what the customer sees. Engineering part numbers and BOM names stay off the store until "
    "you choose to show them.";

ShowStorefrontService& serviceOr(ShowStorefrontService* s) {
  return s ? *s : ShowStorefrontService::instance();
}

// A default Json is null, so a blank cell in a pasted sheet goes out as null and not as an empty
// string.
Json textOrNull(const std::string& s) { return s.empty() ? Json() : Json(s); }

// importSheet calls this while it builds the product row, before its first insert, so a price
// without a cents value stops the import with nothing stored, and the text thrown here reaches the
// user.
std::int64_t centsOrThrow(const std::string& amount) {
  const auto cents = showCentsFromAmount(amount);
  if (!cents) throw std::runtime_error("The price " + amount + " is too large");
  return *cents;
}

// Loose reads: a card shows what it can of a row of an unexpected shape.
std::string textAt(const Json& row, const char* key) {
  // A missing key, a null or a number reads as ""; nothing is converted to text.
  const Json* v = show_read::member(row, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}
std::string idAt(const Json& row) { return show_read::textForm(row, "id").value_or(""); }
// Whole numbers are read as they are and others are cut toward zero, so 1999.9 gives 1999. A
// missing or non-numeric price gives 0, which productTile leaves out of the subtitle.
std::int64_t centsAt(const Json& row) {
  const Json* v = show_read::member(row, "base_price_cents");
  if (v && v->is_number_integer()) return v->get<std::int64_t>();
  if (v && v->is_number()) return static_cast<std::int64_t>(v->get<double>());
  return 0;
}
// Only a real true counts; 1 or "true" reads as a draft.
bool publishedAt(const Json& row) {
  const Json* v = show_read::member(row, "published");
  return v && v->is_boolean() && v->get<bool>();
}

// "machine", an empty kind and an unknown kind share the last icon, so a row with a strange kind
// still draws.
IconData kindIcon(const std::string& kind) {
  if (kind == "part") return kGearIcon;
  if (kind == "assembly" || kind == "kit") return kTreeIcon;
  if (kind == "service") return Icons::handyman;
  return Icons::precision_manufacturing;
}

// The dialog itself answers only true or false. Name and kind travel through the two shared
// objects, which create() also holds, so it can read them after the dialog has closed.
struct NewProductDialog : StatefulWidget {
  NewProductDialog(std::shared_ptr<TextEditingController> name,
                   std::shared_ptr<std::string> kind)
      : name(std::move(name)), kind(std::move(kind)) {}
  std::shared_ptr<TextEditingController> name;
  std::shared_ptr<std::string> kind;
  std::shared_ptr<StateBase> createState() const override;
};

class NewProductDialogState : public State<NewProductDialog> {
 public:
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    return AlertDialog(
        {.title = Text("New product"),
         .content = SizedBox(
             {.width = 420,
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 12,
                   .children = {TextField({.key = ValueKey("catalog-new-name"),
                                           .controller = widget().name,
                                           .decoration = {.labelText = "Name"},
                                           .autofocus = true}),
                                Text("Type", {.style = theme.labelMedium()}),
                                ShowProductKindTabs(
                                    {.selectedKind = *widget().kind,
                                     .onSelected =
                                         [this](std::optional<std::string> k) {
                                           // The tabs can report no kind, but a product needs one,
                                           // so an empty choice keeps the current kind. The value
                                           // is changed inside setState because build() reads it
                                           // for the selected tab.
                                           if (k) setState([&] { *widget().kind = *k; });
                                         }})}})}),
         .actions = {TextButton({.onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                 .child = Text("Cancel")}),
                     FilledButton({.key = ValueKey("catalog-new-create"),
                                   .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                   .child = Text("Create")})}});
  }
};

std::shared_ptr<StateBase> NewProductDialog::createState() const {
  return std::make_shared<NewProductDialogState>();
}

// Button handlers discard the returned task, so load(), create() and importSheet() catch service
// errors themselves and turn them into text.
class CatalogEditorState : public State<ShowCatalogEditorScreen> {
 public:
  void initState() override { (void)load(); }

  Widget build(BuildContext& context) override {
    return Scaffold(
        {.appBar = BaltruneAppBar(
             {.title = "Show catalog",
              .actions = {IconButton({.key = ValueKey("catalog-import"),
                                      .onPressed = [this] { (void)importSheet(); },
                                      .tooltip = "Paste a configurator from Excel",
                                      .child = Icon(kTableIcon)}),
                          IconButton({.key = ValueKey("catalog-publish"),
                                      .onPressed = [this] { (void)open("ShowPublishParts"); },
                                      .tooltip = "Add inventory to the store",
                                      .child = Icon(Icons::inventory_2)}),
                          PopupMenuButton(
                              {.key = ValueKey("catalog-menu"),
                               .itemBuilder =
                                   [](BuildContext&) {
                                     return std::vector<PopupMenuItem>{
                                         {"ShowPricingRules", Text("Markup rules")},
                                         {"ShowCatalogSources", Text("Outside catalogs")}};
                                   },
                               .onSelected = [this](const std::string& v) { (void)open(v); },
                               .icon = Icon(Icons::more_vert)})},
              .leading = baltruneAppBarLeading(context),
              .bottom = Padding(
                  {.padding = EdgeInsets::fromLTRB(12, 0, 12, 8),
                   .child = ShowProductKindTabs(
                       {.selectedKind = kind_,
                        .onSelected =
                            [this](std::optional<std::string> k) { setState([&] { kind_ = k; }); },
                        .includeAll = true,
                        .pluralLabels = true})})}),
         .body = body(context),
         .floatingActionButton = FloatingActionButton::extended({.key = ValueKey("catalog-new"),
                                                                 .onPressed =
                                                                     [this] { (void)create(); },
                                                                 .icon = Icon(Icons::add),
                                                                 .label = Text("New product")})});
  }

 private:
  // The order of the checks matters: loading_ is true only until the first load ends, so later
  // reloads keep the current view up instead of the spinner. A failed load hides the rows still
  // held in products_, because the error is tested before them.
  Widget body(BuildContext& context) {
    if (loading_) return Center(CircularProgressIndicator());
    if (loadError_)
      return BaltruneLoadFailure(
          "Could not load the catalog.", *loadError_, [this] { (void)load(); }, "catalog-retry");
    // Tests the whole catalog, not the filtered rows: with parts but no kits, choosing kits gives
    // the short line below, not the first-run page.
    if (products_.empty()) return firstRun(context);
    // The rows of the chosen kind by index; none kept when every row shows, so a long catalog
    // costs the first frame nothing it does not draw. Shared: the row builder is copied with
    // the list, and must not copy 5,000 indexes each time.
    std::shared_ptr<std::vector<std::size_t>> shown;
    if (kind_) {
      shown = std::make_shared<std::vector<std::size_t>>();
      for (std::size_t i = 0; i < products_.size(); ++i)
        if (textAt(products_[i], "product_kind") == *kind_) shown->push_back(i);
    }
    // shown holds indexes into products_. With the kinds machine, part, machine and "machine"
    // chosen it is {0, 2}: count is 2 and list row 1 draws products_[2]. Without a kind, row and
    // index are the same.
    const std::size_t count = shown ? shown->size() : products_.size();
    const auto& theme = WexloomTheme::of(context);
    // Only reachable with a kind chosen, since an empty products_ has returned above.
    if (count == 0) {
      std::string plural = ShowProductKind::pluralOf(kind_);
      // Lowers the ASCII capitals for use in mid-sentence and leaves other bytes alone, so UTF-8
      // text stays intact.
      for (char& c : plural)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return Center(Text("No " + plural + " in the catalog yet.",
                         {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
    }
    // The refresh future completes when load() does, so the indicator runs until the new rows or
    // the error are in place. The fixed itemExtent lets the list work out positions without
    // measuring tiles, so a taller tile needs that number changed too.
    return RefreshIndicator(
        {.onRefresh = [this]() -> base::Future<void> { co_await load(); },
         .child = ListViewBuilder(
             {.key = ValueKey("catalog-list"),
              .padding = EdgeInsets::fromLTRB(12, 8, 12, 88),
              .itemCount = static_cast<int>(count),
              .itemBuilder =
                  [this, shown](BuildContext& c, int i) {
                    const auto row = static_cast<std::size_t>(i);
                    return productTile(c, products_[shown ? (*shown)[row] : row]);
                  },
              .itemExtent = 80})});
  }

  Widget firstRun(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return Center(SingleChildScrollView(
        {.child = Padding(
             {.padding = EdgeInsets::all(24),
              .child = ConstrainedBox(
                  {.constraints = BoxConstraints{.maxWidth = 460},
                   .child = Column(
                       {.mainAxisSize = MainAxisSize::min,
                        .spacing = 12,
                        .children = {
                            Icon(Icons::storefront, {.size = 48, .color = theme.primary()}),
                            Text("Nothing in the catalog", {.style = theme.titleLarge()}),
                            Text(kFirstRunText, {.style = theme.bodyMedium().merge(
                                                     {.color = theme.secondaryText()}),
                                                 .textAlign = TextAlign::center}),
                            FilledButton({.key = ValueKey("catalog-first-build"),
                                          .onPressed = [this] { (void)create(); },
                                          .child = Text("Build one by hand")}),
                            OutlinedButton({.key = ValueKey("catalog-first-paste"),
                                            .onPressed = [this] { (void)importSheet(); },
                                            .child = Text("Paste from Excel")}),
                            TextButton({.key = ValueKey("catalog-first-connect"),
                                        .onPressed =
                                            [this] { (void)open("ShowCatalogSources", false); },
                                        .child = Text("Connect an MRP")})}})})})}));
  }

  Widget productTile(BuildContext& context, const Json& row) {
    const auto& theme = WexloomTheme::of(context);
    // Copied out because row refers into products_: a tap may come after a load has replaced the
    // vector.
    const std::string id = idAt(row);
    const std::string kind = textAt(row, "product_kind");
    const bool published = publishedAt(row);
    std::string name = textAt(row, "name");
    if (name.empty()) name = "Product";
    // The subtitle takes only the parts it has: with no sku, a price of 0 and no published flag it
    // is just the kind and "Draft".
    std::string line = ShowProductKind::singularOf(kind);
    if (const std::string sku = textAt(row, "sku"); !sku.empty()) line += " \u00b7 " + sku;
    if (const std::int64_t cents = centsAt(row); cents > 0) line += " \u00b7 " + formatCents(cents);
    line += published ? " \u00b7 Published" : " \u00b7 Draft";
    return Card(
        {.child = ListTile({.key = ValueKey("catalog-product-" + id),
                            .leading = Icon(kindIcon(kind), {.color = published
                                                                          ? theme.primary()
                                                                          : theme.secondaryText()}),
                            .title = Text(name, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
                            .subtitle = Text(line, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
                            .trailing = Icon(Icons::chevron_right),
                            .onTap = [this, id] { (void)openProduct(id); }})});
  }

  // routeName is taken by value: the menu passes a reference, and the coroutine needs its own copy
  // across the await. With no router above the screen nothing happens. With reload false the list
  // is not fetched again on return.
  Task<> open(std::string routeName, bool reload = true) {
    Router* router = Router::maybeOf(context());
    if (!router) co_return;
    co_await router->pushNamed(routeName);
    if (reload && mounted()) co_await load();
  }

  Task<> openProduct(std::string id) {
    Router* router = Router::maybeOf(context());
    if (!router) co_return;
    co_await router->push("/show-products/" + id);
    if (mounted()) co_await load();
  }

  Task<> load() {
    // If load 1 is still waiting when load 2 starts, loadSeq_ is 2; whichever finishes first, load
    // 1 finds 1 != 2 and drops its rows and its error.
    const int seq = ++loadSeq_;
    std::vector<Json> rows;
    std::optional<std::string> failure;
    try {
      rows = co_await serviceOr(widget().service).listProductsForStaffOrFail();
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // A later load has started, or the screen closed: this one is stale.
    if (!mounted() || seq != loadSeq_) co_return;
    // Loading flag, error and rows change together, so build() doesn't see a half-applied load.
    // Success clears an old error; failure keeps the old rows.
    setState([&] {
      loading_ = false;
      loadError_ = failure;
      if (!failure) products_ = std::move(rows);
    });
  }

  // Asks for name and kind, inserts a draft and reloads. Without an organization, or when the
  // dialog is cancelled or the name is blank, it ends without a message.
  Task<> create() {
    const auto org = AuthService::instance().currentOrganizationId();
    if (!org) co_return;
    auto name = TextEditingController::create("");
    // Starts from the kind being viewed: with kits chosen the dialog opens on "kit", with all
    // kinds shown on "machine".
    auto kind = std::make_shared<std::string>(kind_.value_or("machine"));
    const auto confirmed = co_await showDialog<bool>(
        context(), {.builder = [name, kind](BuildContext&) -> Widget {
          return make<NewProductDialog>(name, kind);
        }});
    // A dialog closed without either button gives no value, which counts as Cancel.
    if (!mounted() || !confirmed.value_or(false)) co_return;
    const std::string trimmed = trimText(name->text());
    if (trimmed.empty()) co_return;
    Json row = Json::object();
    row["organization_id"] = *org;
    row["name"] = trimmed;
    row["slug"] = ShowStorefrontService::slugify(trimmed);
    row["product_kind"] = *kind;
    // A part can be bought but not configured, a kit both, and the other kinds can only be
    // configured. Configurable is set for whatever isn't "part", so a newly added kind would get
    // it too.
    row["buyable"] = *kind == "part" || *kind == "kit";
    row["configurable"] = *kind != "part";
    row["published"] = false;
    std::optional<std::string> failure;
    try {
      co_await serviceOr(widget().service).insertProduct(std::move(row));
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    if (failure) {
      snack(context(), "Could not create: " + *failure);
      co_return;
    }
    co_await load();
  }

  // Turns one pasted sheet into a draft product and its options: checks first, then the product,
  // then the options, then the reload.
  Task<> importSheet() {
    const auto org = AuthService::instance().currentOrganizationId();
    if (!org) co_return;
    const auto text = co_await showPasteDialog(
        context(), {.title = "Paste a configurator from Excel",
                    .helperText = "Name the machine the customer sees, then paste the option rows.",
                    .sample = ShowCatalogEditorScreen::kSheetSample,
                    .lines = 12,
                    .fieldKey = "catalog-import-text",
                    .importKey = "catalog-import-go"});
    if (!mounted() || !text) co_return;
    const ShowSpreadsheetSheet sheet = ShowSpreadsheetSheet::parse(*text);
    // The customer name becomes both the product name and the source of the slug, so without it
    // the import stops before anything is written.
    if (sheet.customerName.empty()) {
      (void)ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text("Add a customer name row first."),
                    .duration = std::chrono::seconds(4)}));
      co_return;
    }
    ShowStorefrontService& service = serviceOr(widget().service);
    std::optional<std::string> failure;
    try {
      Json row = Json::object();
      row["organization_id"] = *org;
      row["name"] = sheet.customerName;
      row["engineering_name"] = textOrNull(sheet.engineeringName);
      row["sku"] = textOrNull(sheet.partNumber);
      // Keeps the part number off the store until someone chooses to show it, as kFirstRunText
      // promises.
      row["show_part_number"] = false;
      row["slug"] = ShowStorefrontService::slugify(sheet.customerName);
      row["product_kind"] = "machine";
      row["base_price_cents"] = centsOrThrow(sheet.listPrice);
      row["buyable"] = false;
      row["configurable"] = !sheet.options.empty();
      row["published"] = false;
      // The product has to go in first, since each option row needs the id returned here.
      const std::string id = co_await service.insertProduct(std::move(row));
      // Options are awaited one at a time with their sheet index, so the first row goes out with 0
      // and the third with 2.
      for (std::size_t i = 0; i < sheet.options.size(); ++i)
        co_await service.upsertOption(
            showPastedOptionFields(sheet.options[i], id, static_cast<std::int64_t>(i)));
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    if (failure) {
      snack(context(), "Could not import: " + *failure);
      co_return;
    }
    snack(context(), "Imported " + sheet.customerName + " with " +
                         std::to_string(sheet.options.size()) + " options.");
    co_await load();
  }

  // Rows of the last successful load, in the order the service gave them.
  std::vector<Json> products_;
  // Empty means all kinds.
  std::optional<std::string> kind_;
  std::optional<std::string> loadError_;
  int loadSeq_ = 0;
  bool loading_ = true;
};

}  // namespace

ShowCatalogEditorScreen::ShowCatalogEditorScreen(ShowStorefrontService* service, Key key)
    : StatefulWidget(std::move(key)), service(service) {}

std::shared_ptr<StateBase> ShowCatalogEditorScreen::createState() const {
  return std::make_shared<CatalogEditorState>();
}

}  // namespace app
