/*
 * Shows the organization's outside catalogs as cards and edits one in a bottom sheet.
 * CatalogSourcesState loads the list, and after a saved edit, a switch, a sync or a delete it
 * loads again instead of patching its copy. SourceEditorState copies a source into controllers and
 * members, checks them on save and hands a draft to the service. The sheet answers true only after
 * a successful save, and that answer is what makes the list reload. Both reach the backend through
 * serviceOr, so a service passed to the screen also serves its editor.
 */
#include "app/show/show_catalog_sources_screen.h"

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "app/utils/failure_text.h"
#include "app/utils/real_text.h"
#include "app/utils/safe_numbers.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/snack_message.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "engine/widgets/toggles.h"

namespace app {

using namespace ui;

namespace {

const IconData kLinkIcon{0xe157};
const IconData kCloudSyncIcon{0xeb5a};

// `value` is what is stored and sent, `label` what the user reads. Changing a label is harmless to
// stored data; changing a value is not.
struct Choice {
  const char* value;
  const char* label;
};

// build compares authType_ with these values to decide which credential boxes to show, so a value
// changed here must change there too.
const std::vector<Choice> kAuthTypes = {{"none", "Nothing"},
                                        {"api_key", "API key"},
                                        {"basic", "Username and password"},
                                        {"bearer", "Bearer token"}};
// "daily" and "weekly" also make build show the hour picker.
const std::vector<Choice> kFullFrequencies = {{"manual", "Only when I ask"},
                                              {"hourly", "Every hour"},
                                              {"daily", "Daily"},
                                              {"weekly", "Weekly"}};
const std::vector<Choice> kChangesFrequencies = {{"manual", "Only when I ask"},
                                                 {"every_15m", "Every 15 minutes"},
                                                 {"hourly", "Every hour"},
                                                 {"every_6h", "Every 6 hours"},
                                                 {"daily", "Daily"}};
const std::vector<Choice> kMissingPolicies = {{"unpublish", "Hide them from the store"},
                                              {"keep", "Leave them listed"},
                                              {"delete", "Delete the listing"}};

// Shown as help for the website database kind and not sent anywhere. Here `value` is the field's
// name and `label` its explanation.
const std::vector<Choice> kWebsiteFields = {
    {"sku", "Part number. Required."},
    {"name", "Name on the website."},
    {"description", "Short description."},
    {"category", "Group on the website."},
    {"product_kind", "machine, assembly, part, kit, or service."},
    {"price", "Sell price, such as 12.50."},
    {"quantity", "How many are available."},
    {"unit", "Each, foot, box."},
    {"image_url", "Picture address."},
    {"lead_time_days", "Days when none are on the shelf."},
    {"buyable", "true when a shopper can buy it now."},
    {"include", "false hides it from the website."}};

// `key` is the key in the source's fieldMap. `epicorHint` is only a grey example in the box, shown
// for Epicor sources; it is not filled in or saved.
struct MapField {
  const char* key;
  const char* label;
  const char* epicorHint;
};
// The position in this table ties each entry to its controller in fieldMap_. initState, build and
// save all walk it by the same order.
const std::vector<MapField> kMapFields = {
    {"external_id", "Unique id", "PartNum"}, {"sku", "Part number", "PartNum"},
    {"name", "Name", "PartDescription"},     {"description", "Description", ""},
    {"category", "Category", "ClassID"},     {"unit", "Unit", "IUM"},
    {"price", "Price", "UnitPrice"},         {"quantity", "Quantity", "OnHandQty"},
    {"image_url", "Image URL", ""}};

// A null pointer means the shared service. One that is passed in is borrowed, so it must outlive
// the widgets that use it.
ShowCatalogSourceService& serviceOr(ShowCatalogSourceService* s) {
  return s ? *s : ShowCatalogSourceService::instance();
}

// A stored value outside the table shows as itself.
std::string labelIn(const std::vector<Choice>& table, const std::string& value) {
  // The left side is a std::string, so this compares the text and not the pointers.
  for (const Choice& c : table)
    if (value == c.value) return c.label;
  return value;
}

std::vector<DropdownMenuItem<std::string>> items(const std::vector<Choice>& table) {
  std::vector<DropdownMenuItem<std::string>> list;
  for (const Choice& c : table) list.push_back({.value = c.value, .child = Text(c.label)});
  return list;
}

// Strings lose their JSON quotes. The integer test comes before is_number, which is true for
// integers too, so 3 prints through to_string and only fractions go to realToText. Booleans,
// arrays and objects are dumped as JSON.
std::string jsonText(const base::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number()) return realToText(v.get<double>());
  return v.dump();
}

// Builds one bullet of the test dialog. {"name": "Valve", "price_cents": 1250, "quantity": 3}
// gives "Valve — $12.50, qty 3", and an empty object gives "Item — no price". The item must be a
// JSON object for find to work, which ShowSyncDryRun::fromJson has already made sure of.
std::string sampleLine(const base::Json& item) {
  std::string name = "Item";
  // A missing or null name falls back to external_id, and then to the word "Item".
  if (auto it = item.find("name"); it != item.end() && !it->is_null()) {
    name = jsonText(*it);
  } else if (auto id = item.find("external_id"); id != item.end() && !id->is_null()) {
    name = jsonText(*id);
  }
  std::string price = "no price";
  // A price that is not a number, even one written as text, reads as "no price". Reading it as a
  // double before dividing keeps the cents: 1999 gives $19.99, where integer division would give
  // 19.
  if (auto it = item.find("price_cents"); it != item.end() && it->is_number()) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "$%.2f", it->get<double>() / 100);
    price = buffer;
  }
  std::string quantity;
  if (auto it = item.find("quantity"); it != item.end() && !it->is_null())
    quantity = ", qty " + jsonText(*it);
  return "\u2022 " + name + " \u2014 " + price + quantity;
}

// The hour 7 gives "07:00". The buffer has room for the five characters and the terminator that
// hours 0 to 23 need.
std::string hourLabel(int hour) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d:00", hour);
  return buffer;
}

// Holds the edited values apart from the source in the widget, so closing the sheet without saving
// leaves the list's copy untouched.
class SourceEditorState : public State<ShowSourceEditor> {
 public:
  // Runs once, before the first build, and copies the source or the defaults for a new one. Later
  // rebuilds read the controllers and members, so typed text is not overwritten.
  void initState() override {
    const auto& s = widget().source;
    auto text = [](const std::optional<std::string>& v) {
      return TextEditingController::create(v.value_or(""));
    };
    name_ = TextEditingController::create(s ? s->name : "");
    baseUrl_ = text(s ? s->baseUrl : std::nullopt);
    readPath_ = text(s ? s->readPath : std::nullopt);
    writeUrl_ = text(s ? s->writeUrl : std::nullopt);
    company_ = text(s ? s->companyCode : std::nullopt);
    resource_ = text(s ? s->resourcePath : std::nullopt);
    username_ = text(s ? s->username : std::nullopt);
    category_ = text(s ? s->defaultCategory : std::nullopt);
    // The source says only whether a credential is stored, never its text, so these boxes start
    // empty even when editing. Left blank, they keep what is stored.
    apiKey_ = TextEditingController::create("");
    password_ = TextEditingController::create("");
    bearer_ = TextEditingController::create("");
    markup_ = TextEditingController::create(realToText(s ? s->markupPercent : 0.0));
    // Pushes a controller for each table entry, also when nothing is stored for it, so that
    // fieldMap_ and kMapFields keep equal length and order.
    for (const MapField& f : kMapFields) {
      std::string value;
      if (s)
        if (auto it = s->fieldMap.find(f.key); it != s->fieldMap.end()) value = it->second;
      fieldMap_.push_back(TextEditingController::create(value));
    }
    // A new source starts as Epicor here, although the record and the draft default to
    // "generic_rest"; save passes provider_ explicitly.
    provider_ = s ? s->provider : "epicor";
    authType_ = s ? s->authType : "api_key";
    fullFrequency_ = s ? s->fullSyncFrequency : "daily";
    changesFrequency_ = s ? s->changesSyncFrequency : "hourly";
    missingPolicy_ = s ? s->missingItemPolicy : "unpublish";
    hour_ = s ? s->syncHourUtc : 7;
    autoPublish_ = s && s->autoPublish;
    autoBuyable_ = s && s->autoBuyable;
    enabled_ = s ? s->syncEnabled : true;
    // The field names start unfolded when some are already stored, so that an existing mapping is
    // not overlooked.
    fieldsExpanded_ = s && !s->fieldMap.empty();
  }

  // Runs again after each setState and lists the rows that fit the chosen kind and sign-in method.
  // A row that disappears does not lose its text, since the controllers live in the state:
  // switching the kind and back shows what was typed before.
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& s = widget().source;
    auto muted = [&](const std::string& text) {
      return Text(text, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})});
    };
    auto heading = [&](const std::string& text) {
      return Text(text, {.style = theme.titleSmall()});
    };
    // The key gives each box a fixed identity while rows above it come and go with the chosen
    // kind; the widget tests can also find it by that key.
    auto field = [&](const char* key, std::shared_ptr<TextEditingController> c, InputDecoration d,
                     TextInputType type = TextInputType::text, bool hidden = false) {
      return TextField({.key = ValueKey(key),
                        .controller = std::move(c),
                        .decoration = std::move(d),
                        .obscureText = hidden,
                        .keyboardType = type});
    };
    // The hint tells the user that a value is stored, which the empty box alone would not show.
    auto secret = [&](const char* key, std::shared_ptr<TextEditingController> c, const char* label,
                      bool stored) {
      return field(
          key, std::move(c),
          {.labelText = label, .hintText = stored ? "Saved \u2014 leave blank to keep it" : ""},
          TextInputType::text, true);
    };
    // `target` points to a member of this state, the same one `value` is read from, so picking an
    // entry updates the member and redraws. Passing a local variable's address instead would leave
    // the handler with a dead pointer once build returns.
    auto choice = [&](const char* key, const char* label, const std::string& value,
                      std::vector<DropdownMenuItem<std::string>> list, std::string* target,
                      const char* helper = "") {
      return DropdownButton<std::string>({.key = ValueKey(key),
                                          .value = value,
                                          .items = std::move(list),
                                          .onChanged =
                                              [this, target](std::optional<std::string> v) {
                                                // An empty choice is ignored, so the member keeps
                                                // its last value.
                                                if (v) setState([&] { *target = *v; });
                                              },
                                          .decoration = {.labelText = label, .helperText = helper},
                                          .isExpanded = true});
    };
    // As with `choice`, `target` must point to a member that lives as long as the state. An empty
    // subtitle becomes an empty Widget rather than a blank line of text.
    auto toggle = [&](const char* key, const char* title, bool value, bool* target,
                      const char* subtitle = "") {
      return SwitchListTile(
          {.key = ValueKey(key),
           .value = value,
           .onChanged = [this, target](bool on) { setState([&] { *target = on; }); },
           .title = Text(title),
           .subtitle = *subtitle ? Text(subtitle) : Widget()});
    };

    std::vector<Widget> rows;
    rows.push_back(
        Text(s ? "Edit " + s->name : "Connect a catalog", {.style = theme.titleMedium()}));
    rows.push_back(
        field("source-name", name_, {.labelText = "Name", .hintText = "Epicor production"}));
    // Kinds and their labels come from the records, so a provider added there appears in this list
    // without a change here.
    std::vector<DropdownMenuItem<std::string>> providers;
    for (const std::string& p : ShowCatalogSource::providers())
      providers.push_back({.value = p, .child = Text(ShowCatalogSource::labelOfProvider(p))});
    rows.push_back(choice("source-provider", "Kind", provider_, std::move(providers), &provider_));

    // Worked out anew in each build from provider_, which is why picking another kind changes
    // labels, hints and rows at once.
    const bool website = provider_ == "website_db", epicor = provider_ == "epicor",
               csv = provider_ == "csv_url";
    // One controller serves all kinds; only the wording differs. For a website database the
    // address is optional, in line with catalogSourceNeedsReadUrl.
    rows.push_back(field(
        "source-base-url", baseUrl_,
        {.labelText = csv       ? "CSV file URL"
                      : website ? "Read URL"
                                : "Base URL",
         .hintText = website  ? "https://db.example.com/website-items"
                     : epicor ? "https://erp.example.com"
                              : "https://api.example.com",
         .helperText = website ? "Optional. Leave blank if your database pushes the rows." : ""},
        TextInputType::url));
    if (website) {
      rows.push_back(heading("Fields your database is asked for"));
      for (const Choice& f : kWebsiteFields)
        rows.push_back(muted(std::string(f.value) + " \u2014 " + f.label));
    }
    // A CSV file is read whole and a manual source is not read by address, so neither is offered a
    // path for one part or an address for posting sales.
    if (!csv && provider_ != "manual") {
      rows.push_back(
          field("source-read-path", readPath_,
                {.labelText = "Path for one part",
                 .hintText = "items/{sku}",
                 .helperText = "Optional. {sku} is the part number when a shopper looks."}));
      rows.push_back(field("source-write-url", writeUrl_,
                           {.labelText = "Write URL",
                            .hintText = "https://api.example.com/sales",
                            .helperText = "Optional. A sale is posted here when someone buys an "
                                          "available part. Leave blank to pull those sales from "
                                          "Baltrune."},
                           TextInputType::url));
    }
    if (epicor)
      rows.push_back(
          field("source-company", company_, {.labelText = "Company", .hintText = "EPIC06"}));
    if (!csv)
      rows.push_back(
          field("source-resource", resource_,
                {.labelText = "Resource path",
                 .hintText = epicor ? "Erp.BO.PartSvc/Parts" : "v1/products",
                 .helperText =
                     epicor ? "A Kinetic REST service or a BAQ, relative to the base URL." : ""}));
    rows.push_back(choice("source-auth", "Sign in with", authType_, items(kAuthTypes), &authType_));
    // At most one group of credentials is on show, and "none" shows no box at all. The saved flags
    // choose the hint for each secret.
    if (authType_ == "api_key") {
      rows.push_back(secret("source-api-key", apiKey_, "API key", s && s->hasApiKey));
    } else if (authType_ == "basic") {
      rows.push_back(field("source-username", username_, {.labelText = "Username"}));
      rows.push_back(secret("source-password", password_, "Password", s && s->hasPassword));
    } else if (authType_ == "bearer") {
      rows.push_back(secret("source-token", bearer_, "Token", s && s->hasBearerToken));
    }

    rows.push_back(heading("Schedule"));
    rows.push_back(choice("source-full", "Full sync", fullFrequency_, items(kFullFrequencies),
                          &fullFrequency_, "Names, descriptions and prices."));
    // An hour of the day means something only for daily and weekly runs. Hiding the picker does
    // not reset hour_, so going from daily to hourly and back keeps the chosen hour.
    if (fullFrequency_ == "daily" || fullFrequency_ == "weekly") {
      std::vector<DropdownMenuItem<int>> hours;
      // The values are UTC hours from 0 to 23, stored as sync_hour_utc without conversion to local
      // time.
      for (int h = 0; h < 24; ++h) hours.push_back({.value = h, .child = Text(hourLabel(h))});
      rows.push_back(DropdownButton<int>({.key = ValueKey("source-hour"),
                                          .value = hour_,
                                          .items = std::move(hours),
                                          .onChanged =
                                              [this](std::optional<int> h) {
                                                if (h) setState([&] { hour_ = *h; });
                                              },
                                          .decoration = {.labelText = "At (UTC)"},
                                          .isExpanded = true}));
    }
    rows.push_back(choice("source-changes", "Quantity sync", changesFrequency_,
                          items(kChangesFrequencies), &changesFrequency_,
                          "Cheaper. Only moves stock and prices."));

    rows.push_back(heading("What arrives"));
    // The rules let a negative percent through, which lowers the price, and demand that something
    // is entered. They take effect when save validates the form.
    rows.push_back(NumberFormField(
        {.key = ValueKey("source-markup"),
         .controller = markup_,
         .decoration = {.labelText = "Extra markup on their price",
                        .helperText = "Leave at 0 to sell at the price they send.",
                        .suffixText = "%"},
         .rules = {.kind = NumberKind::percent, .negative = true, .required = true}}));
    rows.push_back(
        field("source-category", category_, {.labelText = "Category for items without one"}));
    rows.push_back(toggle("source-auto-publish", "Publish new items automatically", autoPublish_,
                          &autoPublish_, "Off means new items wait as drafts for you to review."));
    rows.push_back(
        toggle("source-auto-buyable", "Allow online purchase", autoBuyable_, &autoBuyable_));
    rows.push_back(choice("source-missing", "When an item disappears from the feed", missingPolicy_,
                          items(kMissingPolicies), &missingPolicy_));
    rows.push_back(toggle("source-sync-enabled", "Syncing is on", enabled_, &enabled_));

    std::vector<Widget> mapRows;
    // The index is needed to pair the table entry with its controller, as in initState and save.
    for (std::size_t i = 0; i < kMapFields.size(); ++i) {
      const MapField& f = kMapFields[i];
      mapRows.push_back(
          Padding({.padding = EdgeInsets::symmetric(4, 0),
                   .child = TextField({.key = ValueKey(std::string("source-field-") + f.key),
                                       .controller = fieldMap_[i],
                                       .decoration = {.labelText = f.label,
                                                      .hintText = epicor ? f.epicorHint : "",
                                                      .isDense = true}})}));
    }
    // The fold state is noted without setState because no other row depends on it. Keeping it
    // means the next build passes on what the user last chose.
    rows.push_back(
        ExpansionTile({.key = ValueKey("source-field-names"),
                       .title = Text("Field names"),
                       .subtitle = Text("Only needed if the usual names are not recognised."),
                       .initiallyExpanded = fieldsExpanded_,
                       .onExpansionChanged = [this](bool open) { fieldsExpanded_ = open; },
                       .children = std::move(mapRows)}));

    BuildContext* ctx = &context;
    // Cancel pops false, so the list is not reloaded. While a save runs, the Save button has an
    // empty handler, so a second tap cannot start another save and insert the source twice.
    rows.push_back(
        Row({.mainAxisAlignment = MainAxisAlignment::spaceBetween,
             .children = {TextButton({.key = ValueKey("source-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("source-save"),
                                        .onPressed = saving_ ? std::function<void()>()
                                                             : [this] { (void)save(); },
                                        .child = Text(saving_ ? "Saving\u2026" : "Save")})}}));
    return makeModalSheetSafeArea(
        {.child = Form({.key = form_, .child = sheetPanel(theme.secondaryBackground(), std::move(rows))}),
         .heightFactor = 0.92});
  }

 private:
  // Checks go from the form's own rules to the name and then the addresses, and the first failure
  // ends the save with the sheet still open. saving_ is set only after them, so a failed check
  // leaves the Save button working.
  Task<> save() {
    if (auto* f = form_.currentState(); f && !f->validate()) co_return;
    const std::string name = trimText(name_->text());
    if (name.empty()) {
      snack(context(), "Give this catalog a name.");
      co_return;
    }
    // The raw text can be passed because the check trims it itself, and the service trims again
    // before storing.
    if (auto problem = catalogSourceUrlError(baseUrl_->text(), provider_, writeUrl_->text())) {
      snack(context(), *problem);
      co_return;
    }
    // Blank boxes are left out, so the map holds just the names the user gave.
    std::map<std::string, std::string> fieldMap;
    for (std::size_t i = 0; i < kMapFields.size(); ++i) {
      const std::string value = trimText(fieldMap_[i]->text());
      if (!value.empty()) fieldMap[kMapFields[i].key] = value;
    }
    setState([&] { saving_ = true; });
    const auto& s = widget().source;
    // The id decides what the service does: with one it updates that row, without one it inserts.
    // Texts go in as typed, and blank credentials mean "keep what is stored".
    ShowCatalogSourceDraft draft{
        .id = s ? std::optional(s->id) : std::nullopt,
        .name = name_->text(),
        .provider = provider_,
        .baseUrl = baseUrl_->text(),
        .writeUrl = writeUrl_->text(),
        .readPath = readPath_->text(),
        .companyCode = company_->text(),
        .resourcePath = resource_->text(),
        .authType = authType_,
        .apiKey = apiKey_->text(),
        .username = username_->text(),
        .password = password_->text(),
        .bearerToken = bearer_->text(),
        .fieldMap = std::move(fieldMap),
        .markupPercent = readNumber(markup_->text(), NumberKind::percent).value_or(0),
        .defaultCategory = category_->text(),
        .autoPublish = autoPublish_,
        .autoBuyable = autoBuyable_,
        .missingItemPolicy = missingPolicy_,
        .syncEnabled = enabled_,
        .fullSyncFrequency = fullFrequency_,
        .changesSyncFrequency = changesFrequency_,
        .syncHourUtc = hour_};
    // Both outcomes are kept outside the try so that the three endings, a saved id, no id and an
    // exception, are told apart in one place below.
    std::optional<std::string> id;
    std::exception_ptr failure;
    try {
      id = co_await serviceOr(widget().service).saveSource(std::move(draft));
    } catch (...) {
      failure = std::current_exception();
    }
    // True tells the list to reload. saving_ stays set, since the sheet is closing and should take
    // no more taps.
    if (!failure && id) {
      Navigator::pop(context(), true);
      co_return;
    }
    // The sheet stays open with its text intact, and freeing the button lets the user try again.
    setState([&] { saving_ = false; });
    // No id back means nothing was stored: without an organization there is nowhere to keep it.
    snack(context(), failure ? "Could not save: " + failureText(failure)
                             : "Sign in with an organization to connect a catalog.");
  }

  // Shared because the text fields made in each build hold these controllers too.
  std::shared_ptr<TextEditingController> name_, baseUrl_, readPath_, writeUrl_, company_, resource_,
      username_, category_, apiKey_, password_, bearer_, markup_;
  // Lets save reach the form's state to validate it, though the form is created inside build.
  GlobalKey<FormState> form_;
  // Same order and length as kMapFields; entry i belongs to kMapFields[i].
  std::vector<std::shared_ptr<TextEditingController>> fieldMap_;
  std::string provider_, authType_, fullFrequency_, changesFrequency_, missingPolicy_;
  int hour_ = 7;
  bool autoPublish_ = false, autoBuyable_ = false, enabled_ = true, fieldsExpanded_ = false,
       saving_ = false;
};

// Moves between three views: a spinner, a load failure with a retry button, and the list.
class CatalogSourcesState : public State<ShowCatalogSourcesScreen> {
 public:
  void initState() override { (void)load(); }

  // loading_ is tested before loadError_, so a retry shows the spinner. It starts as true, so the
  // empty list text does not flash up before the first answer.
  Widget build(BuildContext& context) override {
    Widget body;
    if (loading_) {
      body = Center(CircularProgressIndicator());
    } else if (loadError_) {
      body = BaltruneLoadFailure(
          "Could not load the outside catalogs.", *loadError_, [this] { (void)retry(); },
          "sources-retry");
    } else {
      body = list(context);
    }
    return Scaffold({.appBar = BaltruneAppBar(
                         {.title = "Outside catalogs", .leading = baltruneAppBarLeading(context)}),
                     .body = std::move(body),
                     .floatingActionButton = FloatingActionButton::extended(
                         {.key = ValueKey("sources-add"),
                          .onPressed = [this] { (void)edit(std::nullopt); },
                          .icon = Icon(kLinkIcon),
                          .label = Text("Connect a catalog")})});
  }

 private:
  ShowCatalogSourceService& service() { return serviceOr(widget().service); }

  // The explanation card comes first whether or not there are sources; below it stands either the
  // empty notice or one card for each source.
  Widget list(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children;
    children.push_back(Card(
        {.child = Padding(
             {.padding = EdgeInsets::all(16),
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::start,
                   .spacing = 8,
                   .children = {
                       Text("When you need this", {.style = theme.titleMedium()}),
                       Text("Connect Epicor, a REST API, a CSV file, or a website database. The "
                            "database is asked for the same fields no matter which MRP it sits "
                            "on: part number, name, price, and how many are available. Baltrune "
                            "reads that quantity when a shopper opens a part, and writes the sale "
                            "when they buy one.",
                            {.style = theme.bodyMedium()}),
                       Text("If you run Baltrune inventory you can skip this \u2014 use "
                            "\u201cAdd inventory to the store\u201d instead, and stock stays live "
                            "with no syncing at all.",
                            {.style = theme.bodySmall().merge(
                                 {.color = theme.secondaryText()})})}})})}));
    if (sources_.empty()) {
      children.push_back(Padding(
          {.padding = EdgeInsets::symmetric(24, 32),
           .child = Column(
               {.spacing = 12,
                .children = {
                    Icon(kCloudSyncIcon, {.size = 48, .color = theme.secondaryText()}),
                    Text("No outside catalogs connected.",
                         {.style = theme.bodyMedium(), .textAlign = TextAlign::center})}})}));
    } else {
      for (const ShowCatalogSource& s : sources_) children.push_back(card(context, s));
    }
    // Blank space that lets the last card scroll clear of the floating button.
    children.push_back(SizedBox({.height = 88}));
    return ListView({.padding = EdgeInsets::all(12), .children = std::move(children)});
  }

  // Draws one source and its actions. The reference `s` points into sources_, which load replaces,
  // so the handlers keep copies of the source or its id and not the reference.
  Widget card(BuildContext& context, const ShowCatalogSource& s) {
    const auto& theme = WexloomTheme::of(context);
    const TextStyle muted = theme.bodySmall().merge({.color = theme.secondaryText()});
    // An empty busyId_ equals no id, so with nothing running no card is busy.
    const bool busy = busyId_ == s.id;
    // Gives back an empty handler while this source is being tested or synced, which blocks a
    // second run, an edit or a removal of it from this card. Other cards keep their actions.
    auto when = [busy](std::function<void()> f) { return busy ? std::function<void()>() : f; };
    std::vector<Widget> rows;
    rows.push_back(Row(
        {.children = {
             Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                        .children = {Text(s.name, {.style = theme.titleMedium()}),
                                                     Text(s.providerLabel(), {.style = muted})}})}),
             Switch({.key = ValueKey("source-enabled-" + s.id),
                     .value = s.syncEnabled,
                     .onChanged = busy ? std::function<void(bool)>() : [this, id = s.id](bool on) {
                       (void)setEnabled(id, on);
                     }})}}));
    // For "daily" and "hourly" this reads "Full sync daily · quantities every hour". A stored
    // value outside the tables appears as itself in lower case.
    rows.push_back(Text("Full sync " + toLowerText(labelIn(kFullFrequencies, s.fullSyncFrequency)) +
                        " \u00b7 quantities " +
                        toLowerText(labelIn(kChangesFrequencies, s.changesSyncFrequency))));
    rows.push_back(Text(s.lastFullSyncAt
                            ? "Last full sync " +
                                  showSyncAge(*s.lastFullSyncAt, base::DateTime::nowUtc()) +
                                  " \u00b7 " + std::to_string(s.lastItemCount) + " items"
                            : "Never synced",
                        {.style = muted}));
    // Needs the failed status as well as the text, so an error text left beside another status is
    // not shown.
    if (s.isFailing() && s.lastError)
      rows.push_back(
          Text(*s.lastError, {.key = ValueKey("source-error-" + s.id),
                              .style = theme.bodySmall().merge({.color = theme.error()})}));
    // Held at the card's right end; the wrap alone would be only as wide as its actions.
    rows.push_back(Align(
        {.alignment = Alignments::centerRight,
         .child = Wrap(
             {.spacing = 4,
              .alignment = WrapAlignment::end,
              .children = {TextButton({.key = ValueKey("source-test-" + s.id),
                                       .onPressed = when([this, s] { (void)test(s); }),
                                       .child = Text("Test")}),
                           TextButton({.key = ValueKey("source-sync-changes-" + s.id),
                                       .onPressed = when([this, s] { (void)sync(s, "changes"); }),
                                       .child = Text("Sync quantities")}),
                           TextButton({.key = ValueKey("source-sync-full-" + s.id),
                                       .onPressed = when([this, s] { (void)sync(s, "full"); }),
                                       .child = Text(busy ? "Working\u2026" : "Full sync")}),
                           TextButton({.key = ValueKey("source-edit-" + s.id),
                                       .onPressed = when([this, s] { (void)edit(s); }),
                                       .child = Text("Edit")}),
                           IconButton({.key = ValueKey("source-delete-" + s.id),
                                       .onPressed = when([this, s] { (void)remove(s); }),
                                       .tooltip = "Disconnect",
                                       .child = Icon(Icons::delete_outline)})}})}));
    return Card({.key = ValueKey("source-card-" + s.id),
                 .child = Padding({.padding = EdgeInsets::all(16),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .spacing = 6,
                                                    .children = std::move(rows)})})});
  }

  // loading_ must be set before load runs: load reports a failure only while it is true, so
  // without this a second failure would end silently.
  Task<> retry() {
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    co_await load();
  }

  // A later failure keeps the list as it was; only a first load has nothing else to show.
  Task<> load() {
    // The new list is built apart from sources_ and swapped in only when the whole request has
    // succeeded.
    std::vector<ShowCatalogSource> sources;
    std::exception_ptr failure;
    try {
      sources = co_await service().listSources();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // loading_ doubles as the mark of a first load or a retry. When it is false a list is
      // already on screen, and the failure changes nothing.
      if (loading_)
        setState([&] {
          loading_ = false;
          loadError_ = failureText(failure);
        });
      co_return;
    }
    setState([&] {
      loading_ = false;
      loadError_.reset();
      sources_ = std::move(sources);
    });
  }

  // Does not touch the local copy. The switch shows the new position only once the reload brings
  // it back from the backend.
  Task<> setEnabled(std::string id, bool on) {
    try {
      co_await service().setEnabled(id, on);
    } catch (...) {
      co_return;  // the switch keeps the stored value
    }
    co_await load();
  }

  // Needs no try block, because testConnection returns failures in run.error. That also means
  // busyId_ is cleared after a failed run. The source is taken by value, as sources_ may be
  // replaced during the await.
  Task<> test(ShowCatalogSource s) {
    setState([&] { busyId_ = s.id; });
    const ShowSyncDryRun run = co_await service().testConnection(s.id);
    setState([&] { busyId_.reset(); });
    std::vector<Widget> lines;
    // With an error, the counts are meaningless zeros, so only the error text is listed.
    if (run.error) {
      lines.push_back(Text(*run.error));
    } else {
      lines.push_back(Text(std::to_string(run.fetched) + " rows returned, " +
                           std::to_string(run.mapped) + " usable."));
      if (run.unmappedWarning) lines.push_back(Text(*run.unmappedWarning));
      if (!run.sample.empty()) {
        lines.push_back(Text("First few items:"));
        for (const base::Json& item : run.sample) lines.push_back(Text(sampleLine(item)));
      }
    }
    // Rows must also be usable: 12 fetched with 0 mapped is titled "Could not read the feed",
    // while its text still gives both counts.
    const bool works = !run.error && run.mapped > 0;
    co_await showDialog<bool>(
        context(), {.builder = [works, lines](BuildContext& dialog) {
          BuildContext* ctx = &dialog;
          return AlertDialog(
              {.title = Text(works ? "Connection works" : "Could not read the feed"),
               .content = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                  .mainAxisSize = MainAxisSize::min,
                                  .spacing = 4,
                                  .children = lines}),
               .actions = {TextButton({.onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                       .child = Text("Close")})}});
        }});
  }

  // `mode` is "full" or "changes" and goes to the service as it is. syncNow reports a failure in
  // its text, so the code after the await runs in that case too.
  Task<> sync(ShowCatalogSource s, std::string mode) {
    setState([&] { busyId_ = s.id; });
    const std::string result = co_await service().syncNow(s.id, mode);
    setState([&] { busyId_.reset(); });
    snack(context(), result);
    // Reloads after a failed sync as well, so the card can pick up a new status, error text or
    // item count.
    co_await load();
  }

  // An empty source opens the sheet for a new catalog. The service pointer is handed on even when
  // null, and the editor then resolves it in the same way as this screen.
  Task<> edit(std::optional<ShowCatalogSource> source) {
    ShowCatalogSourceService* svc = widget().service;
    const auto saved = co_await showModalBottomSheet<bool>(
        context(), {.builder = [source, svc](BuildContext&) -> Widget {
                      return make<ShowSourceEditor>(source, svc);
                    },
                    .isScrollControlled = true,
                    .backgroundColor = Colors::transparent});
    // The sheet gives true after a save and false on Cancel. Closing it in another way may give no
    // value, which counts as not saved.
    if (saved.value_or(false)) co_await load();
  }

  // Nothing is deleted until the dialog returns true; Cancel gives false, and a dialog closed
  // without an answer counts the same.
  Task<> remove(ShowCatalogSource s) {
    const auto confirmed = co_await showDialog<bool>(
        context(), {.builder = [name = s.name](BuildContext& dialog) {
          BuildContext* ctx = &dialog;
          return AlertDialog(
              {.title = Text("Disconnect " + name + "?"),
               .content =
                   Text("Listings that came from this feed stay in the store but stop updating."),
               .actions = {TextButton({.onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                       .child = Text("Cancel")}),
                           FilledButton({.key = ValueKey("source-delete-confirm"),
                                         .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                         .child = Text("Disconnect")})}});
        }});
    if (!confirmed.value_or(false)) co_return;
    try {
      co_await service().deleteSource(s.id);
    } catch (...) {
      co_return;  // the source stays listed
    }
    co_await load();
  }

  // Replaced as a whole by load and not edited in place.
  std::vector<ShowCatalogSource> sources_;
  // busyId_ is the id of the source under test or sync, empty when idle. loadError_ is set only by
  // a failed first load or retry.
  std::optional<std::string> busyId_, loadError_;
  bool loading_ = true;
};

}  // namespace

// The difference is counted in microseconds, so dividing by 60'000'000 gives whole minutes, cut
// off and not rounded. 45 seconds gives "just now", 150 minutes "2h ago" and 1500 minutes "1d
// ago". A time slightly in the future gives zero or a negative number and also reads "just now".
std::string showSyncAge(const base::DateTime& then, const base::DateTime& now) {
  const std::int64_t minutes = now.difference(then).count() / 60'000'000;
  if (minutes < 1) return "just now";
  if (minutes < 60) return std::to_string(minutes) + "m ago";
  // Days are tested before the hours below; otherwise 1500 minutes would read "25h ago".
  if (minutes >= 24 * 60) return std::to_string(minutes / (24 * 60)) + "d ago";
  return std::to_string(minutes / 60) + "h ago";
}

// The service is borrowed, not owned, and may be null to mean the shared one.
ShowCatalogSourcesScreen::ShowCatalogSourcesScreen(ShowCatalogSourceService* service, Key key)
    : StatefulWidget(std::move(key)), service(service) {}
std::shared_ptr<StateBase> ShowCatalogSourcesScreen::createState() const {
  return std::make_shared<CatalogSourcesState>();
}

// The editor owns its copy of the source, so a reload of the list behind the sheet does not change
// what is being edited.
ShowSourceEditor::ShowSourceEditor(std::optional<ShowCatalogSource> source,
                                   ShowCatalogSourceService* service)
    : source(std::move(source)), service(service) {}
std::shared_ptr<StateBase> ShowSourceEditor::createState() const {
  return std::make_shared<SourceEditorState>();
}

}  // namespace app
