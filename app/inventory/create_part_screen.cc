/*
 * Shows the form that creates a catalog part or views and edits a stored one, and saves it through
 * the part catalog service. Texts live in an array of controllers indexed by Field; stored rows,
 * scans, label photos and product lookups write into it, and values() reads it back as one
 * PartFormValues for fills, checks and saving. Listeners on the naming fields turn an edit into a
 * new description preview and duplicate search. Long work runs in coroutines that hand results
 * back through setState, with flags that bar a second run. A stored part that cannot be read sets
 * missing_, which blocks saving.
 */
#include "app/inventory/create_part_screen.h"

#include <array>
#include <chrono>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/inventory/barcode_scanner_screen.h"
#include "app/inventory/create_part_form.h"
#include "app/inventory/label_scan_screen.h"
#include "app/inventory/order_online_sheet.h"
#include "app/inventory/part_duplicates.h"
#include "app/inventory/part_form_fill.h"
#include "app/inventory/product_offers_sheet.h"
#include "app/l10n/app_localizations.h"
#include "app/models/receipt_cost.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/online_lookup/part_web_search.h"
#include "app/services/online_lookup/product_lookup.h"
#include "app/services/online_lookup/store_links.h"
#include "app/services/parts/part_catalog_service.h"
#include "app/services/parts/part_duplicate_service.h"
#include "app/services/parts/part_naming.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/launch_url.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "app/widgets/wedge_barcode_field.h"
#include "base/debug_log.h"
#include "engine/channels/method_channel.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"
#include "platform/images/image_pick.h"

namespace app {
namespace {

using namespace ui;

const IconData kFindInPage{0xe880};
const IconData kAccountTree{0xe97a};
const IconData kPhotoCamera{0xe412};
const IconData kDocumentScanner{0xe5fa};
const IconData kTravelExplore{0xe2db};
const IconData kBrokenImage{0xe3ad};
const IconData kFolderOpen{0xe2c8};

// Suggestions for the brand menu, not a closed list: a pick is written into the brand field as
// text, and any other brand can be typed there.
const char* const kBrands[] = {"milwaukee", "dewalt",  "makita", "bosch",
                               "ridgid",    "festool", "hilti"};

// Each value is an index into kFieldKeys, controllers_ and seen_, so a new field needs its key at
// the same position in kFieldKeys and must stand before kFieldCount, which sizes the arrays.
enum Field : std::size_t {
  kBarcode,
  kPartNumber,
  kMfgPartNumber,
  kManufacturer,
  kPartType,
  kBrand,
  kUserDescription,
  kDescription,
  kStatus,
  kLocation,
  kWebLink,
  kFilePath,
  kQuantity,
  kUnit,
  kCost,
  kFieldCount
};
constexpr const char* kFieldKeys[kFieldCount] = {
    "barcode",  "part-number",      "mfg-part-number", "manufacturer", "part-type",
    "brand",    "user-description", "description",     "status",       "location",
    "web-link", "file-path",        "quantity",        "unit",         "cost"};
// The fields whose changes rebuild the preview.
constexpr Field kPreviewFields[] = {kPartNumber, kMfgPartNumber, kUserDescription, kPartType,
                                    kBrand,      kManufacturer,  kBarcode};

// Builds the widget key from the field's position in kFieldKeys. For example kUserDescription is
// 6, the entry there is "user-description", and the key becomes "create-part-user-description".
Key fieldKey(Field f) {
  return ValueKey(std::string("create-part-") + kFieldKeys[f]);
}

// Folds an absent text and a blank one into the same empty string, so callers test empty() and
// nothing else. A part id of "  " therefore counts as no id, and the screen opens for a new part.
std::string trimmedOr(const std::optional<std::string>& text) {
  return text ? trimText(*text) : std::string();
}

// A right in either area is enough. The form uses this to become view-only, and _save and the BOM
// creation ask again when they run, because a new part's form is never view-only.
bool canEditParts() {
  return RecordEditGate::canEdit(AppArea::inventoryOps) ||
         RecordEditGate::canEdit(AppArea::navParts);
}

// Holds everything the user can change on the screen. Editable texts are kept in the controllers
// and have no second copy here apart from seen_; values without a text field, such as sourcing and
// the photo, are plain members changed through setState so that the page rebuilds.
class CreatePartScreenState : public State<CreatePartScreen> {
 public:
  // The order matters. Controllers exist before anything writes to them, the defaults and the
  // caller's values go in next, seen_ then records those starting texts, and the listeners come
  // last, so prefilling does not count as an edit.
  void initState() override {
    for (auto& c : controllers_) c = TextEditingController::create();
    controllers_[kStatus]->setText("active");
    controllers_[kQuantity]->setText("0");
    const auto& p = widget().props;
    if (p.barcode) controllers_[kBarcode]->setText(*p.barcode);
    // Blank values from the caller are skipped, and a part number or description is trimmed first.
    // The barcode above is taken as it is given.
    if (const std::string number = trimmedOr(p.partNumber); !number.empty())
      controllers_[kPartNumber]->setText(number);
    if (const std::string description = trimmedOr(p.description); !description.empty())
      controllers_[kUserDescription]->setText(description);
    for (auto& text : seen_) text.clear();
    for (Field f : kPreviewFields) seen_[f] = controllers_[f]->text();
    // The duplicate helper gets the controllers themselves, so it can read the current texts, and
    // callbacks for what may change later: the backend id arrives after loading and the edit right
    // may change. The part id is fixed for the life of the screen and is passed by value, or as
    // nullopt for a new part.
    duplicates_ = PartDuplicates::create({
        .fields = {.barcode = controllers_[kBarcode],
                   .partNumber = controllers_[kPartNumber],
                   .mfgPartNumber = controllers_[kMfgPartNumber],
                   .partType = controllers_[kPartType],
                   .userDescription = controllers_[kUserDescription],
                   .description = controllers_[kDescription],
                   .status = controllers_[kStatus],
                   .location = controllers_[kLocation],
                   .websiteUrl = controllers_[kWebLink],
                   .filePath = controllers_[kFilePath],
                   .quantity = controllers_[kQuantity],
                   .unit = controllers_[kUnit],
                   .cost = controllers_[kCost]},
        .backendId = [this] { return backendId_; },
        .partId = _isExisting() ? std::optional<std::string>(partKey()) : std::nullopt,
        .readOnly = [this] { return _readOnly(); },
        .showMessage = [this](const std::string& m) { showSnack(m); },
    });
    _loadPrefs();
    for (Field f : kPreviewFields) {
      listeners_.emplace_back(f, controllers_[f]->addListener([this, f] { onWatchedChange(f); }));
    }
    // The open-link button follows the link's text.
    listeners_.emplace_back(kWebLink, controllers_[kWebLink]->addListener([this] {
      if (isOpenableWebLink(text(kWebLink)) != linkShown_) setState([] {});
    }));
  }

  // Listeners are removed by the ids stored when they were added. They capture this, so one left
  // on a controller that outlives the screen would call into a dead state.
  void dispose() override {
    for (const auto& [f, id] : listeners_) controllers_[f]->removeListener(id);
    duplicates_->detach();
  }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({.title = title(),
                                  .actions = appBarActions(),
                                  .leading = IconButton({.key = ValueKey("create-part-back"),
                                                         .onPressed = [this] { close({}); },
                                                         .tooltip = "Back",
                                                         .child = Icon(Icons::arrow_back)})}),
        .body = loading_
                    ? Center(CircularProgressIndicator({.key = ValueKey("create-part-loading")}))
                    : form(context),
    });
  }

 private:
  // ---- derived values

  bool _isExisting() const { return !trimmedOr(widget().props.partId).empty(); }
  bool _canEdit() const { return canEditParts(); }
  // Applies to stored parts alone. Someone without the edit right can still fill in a new part's
  // form, and _save is where that is refused.
  bool _readOnly() const { return _isExisting() && !_canEdit(); }
  std::string partKey() const { return trimmedOr(widget().props.partId); }
  std::string text(Field f) const { return controllers_[f]->text(); }

  // Reads the part number field rather than the stored row, so the title follows typing;
  // onWatchedChange requests the rebuild for it. A stored part with a blank number is titled
  // "Part".
  std::string title() const {
    if (!_isExisting()) return "Create part";
    const std::string number = trimText(text(kPartNumber));
    return number.empty() ? "Part" : number;
  }

  // Takes a snapshot by value, so a fill can keep one copy as "before" and change another as
  // "after" without touching the form. The texts are copied untrimmed, and the preview goes along
  // with the auto-build flag so that the save input can be built from this struct alone.
  PartFormValues values() const {
    PartFormValues v;
    v.barcode = text(kBarcode);
    v.partNumber = text(kPartNumber);
    v.mfgPartNumber = text(kMfgPartNumber);
    v.manufacturer = text(kManufacturer);
    v.partType = text(kPartType);
    v.brand = text(kBrand);
    v.userDescription = text(kUserDescription);
    v.description = text(kDescription);
    v.status = text(kStatus);
    v.location = text(kLocation);
    v.websiteUrl = text(kWebLink);
    v.filePath = text(kFilePath);
    v.quantity = text(kQuantity);
    v.unit = text(kUnit);
    v.cost = text(kCost);
    v.sourcing = sourcing_;
    v.photoBytes = photoBytes_;
    v.photoFileName = photoFileName_;
    v.imageUrl = imageUrl_;
    v.photoChanged = photoChanged_;
    v.autoBuildDescription = autoBuild_;
    v.preview = preview_;
    return v;
  }

  void showSnack(const std::string& message) {
    (void)ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(message)}));
  }

  // Asks the router first and falls back to the navigator when there is no router or it has
  // nothing to pop. A saved part closes with true and the back button with an empty result, which
  // lets the opener tell the two apart.
  void close(std::any result) {
    if (Router* router = Router::maybeOf(context()); router && router->canPop()) {
      router->pop(std::move(result));
      return;
    }
    (void)Navigator::maybePop(context(), std::move(result));
  }

  // ---- loading

  Task<> _loadPrefs() {
    // An existing part's reads do not wait for the naming rules, which only the new part's
    // form and the auto-build switch use.
    auto prefs = PartNamingService::instance().getPreferences();
    // The part is filled in while loading_ still hides the form, so the user cannot type into
    // fields that the stored values are about to replace.
    if (_isExisting()) co_await _loadExistingPart();
    try {
      prefs_ = co_await std::move(prefs);
    } catch (...) {
      // Without the organization's rules the form still opens, on the built-in ones.
      base::debugConsole("CreatePartScreen.loadPrefs: " +
                         base::describeError(std::current_exception()));
      prefs_ = PartNamingService::defaults();
    }
    // Ends the loading state for new and stored parts alike, after the rules are known. Auto-build
    // starts off for a stored part, so later edits do not rebuild its description; a new part
    // follows the organization's setting.
    setState([&] {
      autoBuild_ = _isExisting() ? false : PartNamingService::autoApplyOf(prefs_);
      loading_ = false;
    });
    if (_isExisting()) co_return;
    // For a new part the preview is built before the lookup, so values passed in by the caller
    // already show in it. The lookup starts when the caller handed over a barcode, and runs as
    // automatic, so a failure stays silent.
    co_await _refreshPreview();
    if (!trimmedOr(widget().props.barcode).empty()) co_await _lookupProductOnline(/*auto=*/true);
  }

  Task<> _loadExistingPart() {
    const std::string key = partKey();
    // The backend's row of the part is asked for beside the local read.
    auto backend = backendRow(key);
    try {
      // The local database has to be initialized before it is queried. A row found there fills the
      // form even if the backend cannot be reached.
      auto& local = SQLiteManager::instance();
      co_await local.initialize();
      const auto rows = co_await local.getPart(key);
      std::optional<PartsRow> stored;
      if (rows.empty()) {
        // Not pulled to this device yet: the organization's backend row stands in.
        stored = co_await backend;
        // Set without setState because both ways on from here call it: the missing branch
        // directly, and the other through fill.
        recordLookedUp_ = true;
        if (!stored) {
          setState([&] { missing_ = true; });
          co_return;
        }
        fill(partFormFromRow(stored->data()));
        applyBackendMeta(*stored);
      } else {
        // Turns the database row into JSON keyed by column name, so partFormFromRow can serve
        // local and backend rows alike. Types are kept: the text "12" stays a string and the
        // integer 12 stays a number. Whatever is not text, integer or real, NULL included, becomes
        // null.
        base::Json row = base::Json::object();
        const sqlite::Row& local = rows.front().data;
        for (std::size_t i = 0; i < local.size(); ++i) {
          const std::string& column = local.columns()[i];
          const sqlite::Value& value = local.values()[i];
          if (value.isText()) {
            row[column] = value.asText();
          } else if (value.isInteger()) {
            row[column] = value.asInteger();
          } else if (value.isReal()) {
            row[column] = value.asReal();
          } else {
            row[column] = nullptr;
          }
        }
        fill(partFormFromRow(row));
        // The local row has filled the form by now; the backend row adds its numeric id and its
        // sourcing. This call catches its own errors, so a failed backend read does not mark a
        // locally stored part as missing.
        co_await _resolveSupabasePartMeta(backend);
      }
      co_await _checkDuplicates();
    } catch (...) {
      base::debugConsole("CreatePartScreen.loadExisting: " +
                         base::describeError(std::current_exception()));
      // An unread part must not be saved: its blank form would overwrite the stored one.
      backend.onComplete([] {});
      // missing_ shows the notice, hides the where-used and BOM buttons, disables the save button
      // and makes _save return early.
      setState([&] { missing_ = true; });
    }
  }

  // The current organization's row of the key: the key is unique only within one organization.
  static base::Future<std::optional<PartsRow>> backendRow(std::string key) {
    // Without a current organization there is no row to ask for, and the answer is the same as for
    // an unknown key. If the part is not stored locally either, the screen then reports it as
    // missing.
    const auto org = AuthService::instance().currentOrganizationId();
    if (!org) co_return std::nullopt;
    co_return co_await PartsTable().firstRow([&key, &org](supabase::PostgrestQuery q) {
      return q.eq("part_id", key).eq("organization_id", *org).limit(1);
    });
  }

  // Runs while autoBuild_ still has its initial true, so setting a watched field can start a
  // preview. photoChanged_ is left alone, since the stored image is not an edit by the user.
  void fill(const PartFormValues& v) {
    // The description first: a preview started by the fields below writes into it only when it
    // is empty.
    controllers_[kDescription]->setText(v.description);
    controllers_[kUserDescription]->setText(v.userDescription);
    controllers_[kBarcode]->setText(v.barcode);
    controllers_[kPartNumber]->setText(v.partNumber);
    controllers_[kMfgPartNumber]->setText(v.mfgPartNumber);
    controllers_[kManufacturer]->setText(v.manufacturer);
    controllers_[kPartType]->setText(v.partType);
    controllers_[kStatus]->setText(v.status);
    controllers_[kLocation]->setText(v.location);
    controllers_[kWebLink]->setText(v.websiteUrl);
    controllers_[kFilePath]->setText(v.filePath);
    controllers_[kQuantity]->setText(v.quantity);
    controllers_[kUnit]->setText(v.unit);
    controllers_[kCost]->setText(v.cost);
    setState([&] {
      sourcing_ = v.sourcing;
      imageUrl_ = v.imageUrl;
    });
  }

  // Keeps the backend's numeric id, which the BOM and where-used actions need and which differs
  // from the text key in partKey(). Only the exact value "make" counts as Make; null or any other
  // text becomes "buy". The result replaces the sourcing read from the local row.
  void applyBackendMeta(const PartsRow& row) {
    setState([&] {
      backendId_ = row.id();
      sourcing_ = row.getField<std::string>("sourcing") == std::optional<std::string>("make")
                      ? "make"
                      : "buy";
    });
  }

  Task<> _resolveSupabasePartMeta(base::Future<std::optional<PartsRow>> read) {
    try {
      const auto row = co_await read;
      // Set when the read ends, whether a row was found, none exists or the read failed. The app
      // bar waits for this flag, so its buttons do not appear while the id may still be on its
      // way.
      setState([&] { recordLookedUp_ = true; });
      if (row) applyBackendMeta(*row);
    } catch (...) {
      base::debugConsole("CreatePartScreen.resolveSupabasePartMeta: " +
                         base::describeError(std::current_exception()));
      setState([&] { recordLookedUp_ = true; });
    }
  }

  // ---- preview and duplicates

  void onWatchedChange(Field f) {
    // Controllers also notify when only the caret or selection moves. Comparing with the last seen
    // text keeps such moves from rebuilding the preview and starting a duplicate search.
    if (controllers_[f]->text() == seen_[f]) return;  // the caret moved
    seen_[f] = controllers_[f]->text();
    if (f == kPartNumber) setState([] {});  // the title
    // A new barcode may match another line of the remembered receipt, so the cost is looked up
    // again before the preview is refreshed.
    if (f == kBarcode) (void)_priceReceiptLine();
    (void)_refreshPreview();
  }

  // From the rules read at opening: typing reads nothing from the backend.
  base::Future<void> _refreshPreview() {
    // With auto-build off nothing is built and no search is started from here; the description
    // field's own onChanged asks for the duplicate check instead.
    if (!autoBuild_) return base::readyFuture();
    // The manufacturer wins over the brand in the description, while the online lookups prefer the
    // brand. With a manufacturer of "  " and a brand of "dewalt", the template's brand value is
    // "dewalt".
    const std::string maker =
        trimText(text(kManufacturer)).empty() ? text(kBrand) : text(kManufacturer);
    const PartNamingValues naming{.barcode = text(kBarcode),
                                  .brand = maker,
                                  .mfgPartNumber = text(kMfgPartNumber),
                                  .partNumber = text(kPartNumber),
                                  .partType = text(kPartType),
                                  .userDescription = text(kUserDescription)};
    const std::string built = PartNamingService::applyTemplate(
        PartNamingService::descriptionTemplateOf(prefs_), naming.byToken());
    // preview_ is replaced on each call, but the description field is written only when it is
    // empty or already holds the same text, so text that is already there survives.
    setState([&] {
      preview_ = built;
      const std::string& current = text(kDescription);
      if (current.empty() || current == built) controllers_[kDescription]->setText(built);
    });
    return _checkDuplicates();
  }

  // One search at a time over the newest form; see PartDuplicates.
  base::Future<void> _checkDuplicates() { return duplicates_->check(); }

  // ---- scans, labels and receipts

  // Writes back the fields a fill changed; the watched ones rebuild the preview on their own.
  void putForm(const PartFormValues& before, const PartFormValues& after) {
    // The complete list of texts a fill may change. Part number, description, status, location,
    // quantity and file path are not in it, so a fill that changes one of those in "after" has no
    // effect on the form until it gets an entry here.
    const std::pair<Field, std::string PartFormValues::*> texts[] = {
        {kBarcode, &PartFormValues::barcode},
        {kMfgPartNumber, &PartFormValues::mfgPartNumber},
        {kManufacturer, &PartFormValues::manufacturer},
        {kPartType, &PartFormValues::partType},
        {kBrand, &PartFormValues::brand},
        {kUserDescription, &PartFormValues::userDescription},
        {kWebLink, &PartFormValues::websiteUrl},
        {kUnit, &PartFormValues::unit},
        {kCost, &PartFormValues::cost}};
    // Unchanged fields are left alone, so their controllers do not notify. Fields are written one
    // after another, and a preview started by the first sees the others still old; callers
    // therefore refresh the preview once more after this returns.
    for (const auto& [f, member] : texts)
      if (before.*member != after.*member) controllers_[f]->setText(after.*member);
    if (before.imageUrl != after.imageUrl) setState([&] { imageUrl_ = after.imageUrl; });
  }

  // The code is taken by value because this coroutine can go on after the scanner callback, and
  // the string it refers to, are gone. The preview and duplicate check finish before the lookup
  // starts, so the lookup fills a form whose own values have settled.
  Task<> onWedgeScan(std::string code) {
    controllers_[kBarcode]->setText(code);
    co_await _refreshPreview();
    (void)_lookupProductOnline(/*auto=*/true);
  }

  // No code means nothing was scanned, and the message points to typing the barcode instead. With
  // a code it takes the same steps as a scan from the USB scanner.
  Task<> _scanBarcode() {
    const auto code = co_await BarcodeScannerScreen::show(context(), "Scan part barcode");
    if (!code) {
      showSnack(
          "Photographing the printed label works on the phone. Enter the barcode to look it up.");
      co_return;
    }
    controllers_[kBarcode]->setText(*code);
    co_await _refreshPreview();
    co_await _lookupProductOnline(/*auto=*/true);
  }

  Task<> _scanLabel() {
    // The barcode already in the form goes along with the scan. A missing result ends silently,
    // while a label that came back empty gets advice on taking a better photo.
    const auto label = co_await LabelScanScreen::show(context(), trimText(text(kBarcode)));
    if (!label) co_return;
    if (label->isEmpty()) {
      showSnack(
          "Could not read that label \u2014 try filling the frame with it, straight on and in good "
          "light.");
      co_return;
    }
    const std::vector<std::string> filled = co_await _applyLabel(*label);
    showSnack(labelReadReport(filled, label->pages));
  }

  // Fills a copy of the form, writes back the differences and returns the names of what was
  // filled, which _scanLabel puts in its report. The label's text is also offered to the receipt
  // memory, so later barcodes can be priced from it.
  Task<std::vector<std::string>> _applyLabel(ScannedLabel label) {
    const PartFormValues before = values();
    PartFormValues after = before;
    std::vector<std::string> filled = applyLabelTo(after, label);
    putForm(before, after);
    _rememberReceipt(label.text);
    setState([&] { prefillSource_ = "Label photo"; });
    co_await _refreshPreview();
    co_return filled;
  }

  // Text that is not a receipt leaves the remembered one in place, so photographing a part's label
  // between two scans does not lose the receipt. A new receipt replaces the old one.
  void _rememberReceipt(const std::optional<std::string>& text) {
    if (text && ReceiptCost::isReceipt(*text)) receipt_ = *text;
  }

  // Returns true only when the cost field was written. An empty barcode is passed on as nullopt,
  // not as an empty string to search for. putCost works on a copy, which reaches the controller
  // only if it reports a change.
  bool _priceReceiptLine() {
    if (!receipt_) return false;
    const std::string barcode = trimText(text(kBarcode));
    std::string cost = text(kCost);
    if (!putCost(cost, ReceiptCost::fromText(*receipt_, barcode.empty()
                                                            ? std::nullopt
                                                            : std::optional<std::string>(barcode))))
      return false;
    controllers_[kCost]->setText(cost);
    return true;
  }

  // Reads the amount back from the field, so the message shows what the form holds.
  void _sayReceiptCost() {
    const std::string cost = trimText(text(kCost));
    if (!cost.empty()) showSnack("Saved cost " + cost + " from that receipt line.");
  }

  // ---- online lookup and web search

  Task<> _lookupProductOnline(bool automatic = false) {
    const std::string barcode = trimText(text(kBarcode));
    if (barcode.empty()) {
      if (!automatic) showSnack("Enter or scan a barcode first.");
      co_return;
    }
    // Done before the busy check, so a barcode entered while another lookup runs still gets its
    // price from the receipt.
    const bool priced = _priceReceiptLine();
    if (lookupBusy_) co_return;
    // An automatic lookup is skipped when no catalog field is left to fill, and at most the
    // receipt price is reported. A lookup the user asked for goes ahead, since they may want to
    // choose another offer.
    if (automatic && !hasEmptyCatalogFields(values())) {
      if (priced) _sayReceiptCost();
      co_return;
    }
    // The flag can be cleared plainly after the await because lookUp catches its own errors. An
    // exception escaping from there would leave the lookup buttons disabled.
    setState([&] { lookupBusy_ = true; });
    co_await lookUp(barcode, automatic, priced);
    setState([&] { lookupBusy_ = false; });
  }

  // Steps of one lookup; never fails.
  Task<> lookUp(std::string barcode, bool automatic, bool priced) {
    try {
      // Brand first, then manufacturer, both trimmed; if both are blank the service gets no hint
      // at all.
      const std::string brandHint =
          trimText(text(kBrand)).empty() ? trimText(text(kManufacturer)) : trimText(text(kBrand));
      const auto hit = co_await ProductBarcodeLookupService::instance().lookup(
          barcode, brandHint.empty() ? std::nullopt : std::optional<std::string>(brandHint));
      if (!hit) {
        // The note about the source is removed, because it would otherwise credit an earlier
        // product for a barcode that was not found.
        setState([&] { prefillSource_.reset(); });
        if (automatic) {
          if (priced) _sayReceiptCost();
        } else {
          (void)ScaffoldMessenger::of(context()).showSnackBar(SnackBar({
              .key = ValueKey("create-part-no-match"),
              .content = Text("No catalog lists this barcode. Photograph the label to read its "
                              "details instead."),
              .duration = std::chrono::seconds(8),
              .action = SnackBarAction{.label = "Scan label",
                                       .onPressed = [this] { (void)_scanLabel(); }},
          }));
        }
        co_return;
      }
      // A placeholder is a hit without a real catalog match. It is applied with skipIdentity set
      // and without an offer, and an automatic lookup then suggests photographing the label.
      if (hit->isPlaceholder()) {
        co_await _applyProductHit(*hit, std::nullopt, /*skipIdentity=*/true);
        if (automatic)
          showSnack(
              "No catalog match for this barcode. On the phone, photograph the printed label to "
              "read the manufacturer and part number.");
        co_return;
      }
      // Nobody asked for a choice here, so the suggested offer is applied without opening the
      // sheet. One message is shown: the receipt price if there was one, otherwise what was filled
      // in.
      if (automatic) {
        const auto offer = hit->suggestedOffer();
        co_await _applyProductHit(*hit, offer);
        if (priced) {
          _sayReceiptCost();
        } else {
          showSnack(autoFillMessage(*hit, offer));
        }
        co_return;
      }
      // A lookup by hand lets the user pick the product and offer. Closing the sheet without a
      // choice leaves the form as it was.
      const auto selection = co_await ProductOffersSheet::show(context(), *hit);
      if (!selection) co_return;
      co_await _applyProductHit(selection->hit, selection->offer);
      showSnack(pickedFillMessage(selection->offer));
    } catch (...) {
      // An automatic lookup that fails stays silent, since the user did not start it and can go on
      // typing.
      if (!automatic)
        showSnack("Lookup failed: " + base::describeError(std::current_exception()));
    }
  }

  // The hit and the offer are taken by value, so they stay valid across the await. When the fill
  // names no source, the earlier prefill note is kept.
  Task<> _applyProductHit(ProductBarcodeHit hit, std::optional<ProductOffer> offer,
                          bool skipIdentity = false) {
    const PartFormValues before = values();
    PartFormValues after = before;
    const auto source = applyProductHitTo(after, hit, offer, skipIdentity);
    putForm(before, after);
    if (source) setState([&] { prefillSource_ = source; });
    co_await _refreshPreview();
  }

  // Searches the web for the part and keeps the link the user settles on. The user's own
  // description is preferred to the built one, and the brand to the manufacturer.
  Task<> _lookupWebLink() {
    const std::string mfg = trimText(text(kMfgPartNumber));
    const std::string number = trimText(text(kPartNumber));
    const std::string description = trimText(text(kUserDescription)).empty()
                                        ? trimText(text(kDescription))
                                        : trimText(text(kUserDescription));
    const std::string brand =
        trimText(text(kBrand)).empty() ? trimText(text(kManufacturer)) : trimText(text(kBrand));
    const std::string barcode = trimText(text(kBarcode));
    // The barcode stands in for a missing part number. With number "", barcode "0123" and brand
    // "bosch", the search is built from "0123" and "bosch".
    const std::string query = PartWebSearch::searchQuery(number.empty() ? barcode : number,
                                                         description, brand, mfg);
    if (query.empty()) {
      showSnack("Enter a part number or description first.");
      co_return;
    }
    const auto link = co_await OrderOnlineSheet::show(
        context(), description.empty() ? query : description, number, query, description,
        {.barcode = barcode, .brand = brand, .mfgPartNumber = mfg});
    // If linkToSave yields nothing, the link already in the field stays.
    if (const auto kept = StoreProductLinks::linkToSave(link))
      controllers_[kWebLink]->setText(*kept);
  }

  // ---- save

  Task<> _save(bool forceDespiteDuplicates = false) {
    // Asked again at the moment of saving, because a new part's form has its save button enabled
    // whatever the user's rights are.
    if (!canEditParts()) {
      RecordEditGate::showDenied(context(), "parts");
      co_return;
    }
    if (missing_) co_return;
    // Nothing is sent while a field is refused; each says why under itself.
    if (!form_.currentState() || !form_.currentState()->validate()) co_return;
    // From here the save button is disabled and reads "Saving…". Each way out below clears the
    // flag, including the exception path, so the button cannot stay locked.
    setState([&] { saving_ = true; });
    try {
      PartCatalogInput input = partCatalogInputFor(values(), _isExisting(), forceDespiteDuplicates);
      if (_isExisting()) {
        // The parts a compare retired leave the lists only once their values are saved here.
        co_await duplicates_->retireAfter(
            PartCatalogService::instance().updatePart(std::move(input), partKey()));
        showSnack(AppLocalizations::of(context()).partSaved());
        // Cleared before close, after which the screen may be gone; the return then keeps the code
        // from reaching the setState at the end.
        setState([&] { saving_ = false; });
        close(true);
        co_return;
      }
      const PartCatalogResult result =
          co_await PartCatalogService::instance().createPart(std::move(input));
      // A result counts as refused only if it has no part id and does list duplicates. An id of ""
      // with two duplicates leads to the warning; an id together with duplicates, or neither,
      // counts as saved.
      if (!result.partId.empty() || result.duplicates.empty()) {
        co_await duplicates_->retirePending();
        showSnack("Part saved to catalog.");
        setState([&] { saving_ = false; });
        close(true);
        co_return;
      }
      // Nothing is being sent while the warning is open. If the user goes on, _save runs again
      // from the top with the force flag, so rights and validation are checked anew and the form
      // is read afresh.
      setState([&] { saving_ = false; });
      co_await duplicates_->warnOnSave(*this, result.duplicates, [this] {
        return _save(/*forceDespiteDuplicates=*/true).future();
      });
    } catch (...) {
      showSnack("Could not save part: " + base::describeError(std::current_exception()));
    }
    setState([&] { saving_ = false; });
  }

  // ---- photo and path

  Task<> _pickPartPhoto() {
    // One pick at a time. The flag is held until the sheet and the picker are both finished, and
    // the button shows a spinner meanwhile.
    if (pickingPhoto_) co_return;
    setState([&] { pickingPhoto_ = true; });
    const auto source = co_await showModalBottomSheet<std::string>(
        context(),
        {.builder =
             [](BuildContext& sheet) {
               // The taps happen after the builder has returned, so they capture a pointer to the
               // sheet's own context. Popping through it closes the sheet and hands "gallery" or
               // "camera" to the await; closing the sheet otherwise gives no value.
               BuildContext* ctx = &sheet;
               return Column({.mainAxisSize = MainAxisSize::min,
                              .children = {
                                  ListTile({.key = ValueKey("create-part-photo-gallery"),
                                            .leading = Icon(Icons::image),
                                            .title = Text("Choose from gallery"),
                                            .onTap = [ctx] { Navigator::pop(*ctx, "gallery"); }}),
                                  ListTile({.key = ValueKey("create-part-photo-camera"),
                                            .leading = Icon(kPhotoCamera),
                                            .title = Text("Take a photo"),
                                            .onTap = [ctx] { Navigator::pop(*ctx, "camera"); }}),
                              }});
             },
         .showDragHandle = true});
    if (source) {
      try {
        const auto picked = co_await images::pickImage(
            {.title = *source == "camera" ? "Take a photo" : "Choose from gallery",
             .maxSide = 1280,
             .jpegQuality = 85});
        if (picked) {
          // A picked photo replaces the stored one: its URL is dropped, and photoChanged_ tells
          // the save input that the image differs. If the picker returns nothing, all four values
          // stay as they were.
          setState([&] {
            photoBytes_ = picked->bytes;
            photoFileName_ = picked->fileName;
            imageUrl_.reset();
            photoChanged_ = true;
          });
        }
      } catch (...) {
        showSnack("Could not pick photo: " + base::describeError(std::current_exception()));
      }
    }
    setState([&] { pickingPhoto_ = false; });
  }

  // With no bytes, no URL and photoChanged_ set, values() describes a removed photo. Without the
  // flag this would look the same as a part that never had one.
  void removePhoto() {
    setState([&] {
      photoBytes_.reset();
      imageUrl_.reset();
      photoChanged_ = true;
    });
  }

  Task<> _pickFileOrFolder() {
    const auto choice = co_await showModalBottomSheet<std::string>(
        context(),
        {.builder =
             [](BuildContext& sheet) {
               BuildContext* ctx = &sheet;
               return Column({.mainAxisSize = MainAxisSize::min,
                              .children = {
                                  ListTile({.key = ValueKey("create-part-path-file"),
                                            .leading = Icon(Icons::description),
                                            .title = Text("Choose a file"),
                                            .subtitle = Text("Datasheet, drawing, model\u2026"),
                                            .onTap = [ctx] { Navigator::pop(*ctx, "file"); }}),
                                  ListTile({.key = ValueKey("create-part-path-folder"),
                                            .leading = Icon(kFolderOpen),
                                            .title = Text("Choose a folder"),
                                            .subtitle = Text("Directory of related docs"),
                                            .onTap = [ctx] { Navigator::pop(*ctx, "folder"); }}),
                              }});
             },
         .showDragHandle = true});
    if (!choice) co_return;
    try {
      MethodChannel chooser("baltrune/file_selector");
      const bool folder = *choice == "folder";
      const base::Json answer = co_await chooser.invokeMethod(
          folder ? "openDirectory" : "openFile",
          base::Json{{"title", folder ? "Choose a folder" : "Choose a file"}});
      // The chooser may answer with a string or a list, of which the first entry is used:
      // ["/docs/a.pdf", "/docs/b.pdf"] gives "/docs/a.pdf". Any other answer, such as null, leaves
      // path empty and the field unchanged.
      std::string path;
      if (answer.is_string()) path = answer.get<std::string>();
      if (answer.is_array() && !answer.empty() && answer.front().is_string())
        path = answer.front().get<std::string>();
      if (!path.empty()) controllers_[kFilePath]->setText(path);
    } catch (...) {
      showSnack("Could not pick path: " + base::describeError(std::current_exception()));
    }
  }

  // Trimmed so that spaces around a pasted address do not reach the launcher. A failure is shown
  // to the user instead of being lost with the detached task.
  Task<> openLink() {
    try {
      co_await launchURL(trimText(text(kWebLink)));
    } catch (...) {
      showSnack(base::describeError(std::current_exception()));
    }
  }

  // ---- BOM and where-used

  Task<> _openWhereUsed() {
    co_await Router::of(context()).push(
        "/where-used", whereUsedExtras(backendId_, text(kPartNumber), text(kDescription)));
  }

  Task<> _openOrCreateAssemblyBom() {
    // A BOM refers to the finished part by its backend id, so a part known only on this device
    // cannot have one linked yet.
    if (!backendId_) {
      showSnack("Sync this part to the cloud before linking a BOM.");
      co_return;
    }
    // A second press while the first looks for the BOM would ask, and make one, twice.
    if (openingBom_) co_return;
    openingBom_ = true;
    // Clears the flag when the coroutine ends, whichever return or exception ends it. It is
    // created after the check above, so a second press that returns there does not clear the flag
    // of the first.
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{openingBom_};
    const std::int64_t partId = *backendId_;
    std::optional<AssemblyBom> bom;
    try {
      const auto boms = co_await BuildOrderService::instance().listBomsForFinishedPart(partId);
      // With several BOMs for the part the first one in the list is opened, and no new one is
      // offered.
      if (!boms.empty()) {
        co_await Router::of(context()).push("/boms/" + std::to_string(boms.front().id));
        co_return;
      }
      // Making a BOM turns the part into a Make part: an edit of the part.
      if (!canEditParts()) {
        showSnack("No assembly BOM is linked to this part yet.");
        co_return;
      }
      const auto answer = co_await showDialog<bool>(
          context(), {.builder = [](BuildContext& dialog) {
            BuildContext* ctx = &dialog;
            return AlertDialog({
                .key = ValueKey("create-part-bom-dialog"),
                .title = Text("Create assembly BOM?"),
                .content = Text("No BOM is linked to this part yet. Create one and mark this part "
                                "as the finished good (Make)?"),
                .actions = {TextButton({.key = ValueKey("create-part-bom-cancel"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                        .child = Text("Cancel")}),
                            FilledButton({.key = ValueKey("create-part-bom-create"),
                                          .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                          .child = Text("Create BOM")})},
            });
          }});
      // The answer is optional: Cancel gives false, and a dialog closed some other way may give
      // nothing. Both differ from true, so a BOM is made only on an explicit yes.
      if (answer != true) co_return;
      const NewBomNaming naming = bomNamingFor(text(kDescription), text(kPartNumber));
      bom = co_await BuildOrderService::instance().createBom(naming.assemblyNumber, naming.name,
                                                             {.finishedPartId = partId});
    } catch (...) {
      base::debugConsole("CreatePartScreen.openOrCreateAssemblyBom: " +
                         base::describeError(std::current_exception()));
      co_return;
    }
    // A form holding a refused value waits for its own save to store anything.
    if (sourcing_ != "make" && form_.currentState() && form_.currentState()->validate()) {
      // Reached when the part is not yet a Make part and the form validates. The switch on the
      // page changes at once and the save follows, so the page shows Make even if that save fails.
      setState([&] { sourcing_ = "make"; });
      try {
        co_await PartCatalogService::instance().updatePart(makePartInputFor(values()), partKey());
      } catch (...) {
        // The BOM stands; the part keeps its stored sourcing until the form is saved.
        base::debugConsole("CreatePartScreen.markMake: " +
                           base::describeError(std::current_exception()));
      }
    }
    // bom is set whenever this line is reached, because each path above that did not create one
    // has already returned.
    co_await Router::of(context()).push("/boms/" + std::to_string(bom->id));
  }

  Task<> openNamingRules() {
    // The rules are read again after the naming page is done, so changes made there show in the
    // preview. If the read fails, the rules held so far stay in use and the preview is still
    // refreshed.
    co_await Router::of(context()).push("/part-naming");
    try {
      prefs_ = co_await PartNamingService::instance().getPreferences();
    } catch (...) {
      base::debugConsole("CreatePartScreen.loadPrefs: " +
                         base::describeError(std::current_exception()));
    }
    co_await _refreshPreview();
  }

  // ---- the page

  std::vector<Widget> appBarActions() {
    std::vector<Widget> actions;
    // Both actions concern a stored part and wait until its backend row has been asked for, so
    // backendId_ is known if there is one. Naming rules are offered for each part, new ones
    // included.
    if (_isExisting() && recordLookedUp_ && !missing_) {
      actions.push_back(IconButton({.key = ValueKey("create-part-where-used"),
                                    .onPressed = [this] { (void)_openWhereUsed(); },
                                    .tooltip = "Where used",
                                    .child = Icon(kFindInPage)}));
      actions.push_back(IconButton({.key = ValueKey("create-part-bom"),
                                    .onPressed = [this] { (void)_openOrCreateAssemblyBom(); },
                                    .tooltip = "Assembly BOM",
                                    .child = Icon(kAccountTree)}));
    }
    actions.push_back(TextButton({.key = ValueKey("create-part-naming"),
                                  .onPressed = [this] { (void)openNamingRules(); },
                                  .child = Text("Naming rules")}));
    return actions;
  }

  // What differs between the fields; field() adds the key, the controller and the read-only
  // handling. If number is set, the rules do the checking and maxLines, validator and onSubmitted
  // are not used.
  struct FieldOptions {
    std::string label;
    std::string hint;
    std::string helper;
    std::string prefix;
    int maxLines = 1;
    bool enabled = true;
    Widget suffix;
    std::function<void(const std::string&)> onChanged;
    std::function<void(const std::string&)> onSubmitted;
    std::function<std::optional<std::string>(const std::string&)> validator;
    // A number field, with what it takes.
    std::optional<NumberRules> number;
  };

  // The single place where the form's text and number fields are built, so view-only mode works
  // the same in each. Besides making the field read-only it drops the callbacks, so pressing Enter
  // in the barcode field of a view-only part starts no lookup.
  Widget field(Field f, FieldOptions o) {
    const bool readOnly = _readOnly();
    InputDecoration decoration{.labelText = std::move(o.label),
                               .hintText = std::move(o.hint),
                               .helperText = std::move(o.helper),
                               .prefixText = std::move(o.prefix),
                               .suffixIcon = std::move(o.suffix),
                               .borderRadius = BorderRadius::circular(8)};
    if (o.number) {
      return NumberFormField({.key = fieldKey(f),
                              .controller = controllers_[f],
                              .decoration = std::move(decoration),
                              .rules = *o.number,
                              .readOnly = readOnly,
                              .enabled = o.enabled,
                              .onChanged = readOnly ? nullptr : std::move(o.onChanged)});
    }
    return TextFormField({
        .key = fieldKey(f),
        .controller = controllers_[f],
        .decoration = std::move(decoration),
        .readOnly = readOnly,
        .enabled = o.enabled,
        .maxLines = o.maxLines,
        .validator = std::move(o.validator),
        .onChanged = readOnly ? nullptr : std::move(o.onChanged),
        .onSubmitted = readOnly ? nullptr : std::move(o.onSubmitted),
    });
  }

  Widget sectionText(const std::string& s, const TextStyle& style) {
    return Text(s, {.style = style});
  }

  // Rebuilds the whole list of rows from the current state. Notices come first, then the fields,
  // then the duplicate cards and the save button.
  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const auto& l10n = AppLocalizations::of(context);
    const bool readOnly = _readOnly();
    std::vector<Widget> rows;
    if (readOnly) {
      rows.push_back(
          Container({.key = ValueKey("create-part-view-only"),
                     .padding = EdgeInsets::all(12),
                     .decoration = BoxDecoration{.color = theme.warning().withOpacity(0.18),
                                                 .borderRadius = BorderRadius::circular(8)},
                     .child = Text(l10n.partViewOnly())}));
    }
    if (missing_) {
      rows.push_back(
          Container({.key = ValueKey("create-part-missing"),
                     .padding = EdgeInsets::all(12),
                     .decoration = BoxDecoration{.color = theme.error().withOpacity(0.12),
                                                 .borderRadius = BorderRadius::circular(8)},
                     .child = Text(l10n.partNotOnDevice())}));
    }
    rows.push_back(sectionText(
        "Skip internal part number or description if you only have manufacturer data \u2014 mfg "
        "part number and manufacturer name will be used automatically.",
        theme.bodySmall()));
    rows.push_back(make<WedgeBarcodeField>(
        WedgeBarcodeFieldProps{.key = ValueKey("create-part-scan"),
                               .onScanned = [this](const std::string& code) { (void)onWedgeScan(code); },
                               .label = "Scan barcode (USB scanner)",
                               .hint = "Click to focus, then scan. Press Enter after manual entry.",
                               .autofocus = false,
                               .enabled = !readOnly}));
    // Builds the buttons beside the barcode field. They are disabled together while a lookup runs,
    // so a scan cannot start from one of them and change the barcode in the middle of it.
    const auto aid = [&](const char* key, Widget icon, const char* tip,
                         std::function<void()> on) {
      // Level with the field's box, above its note.
      return Padding({.padding = EdgeInsets::fromLTRB(0, 4, 0, 0),
                      .child = IconButton(
                          {.key = ValueKey(key),
                           .onPressed = readOnly || lookupBusy_ ? nullptr : std::move(on),
                           .tooltip = tip,
                           .child = std::move(icon)})});
    };
    rows.push_back(Row({
        .crossAxisAlignment = CrossAxisAlignment::start,
        .children = {Expanded(
                         {.child = field(
                              kBarcode,
                              {.label = "Barcode / QR",
                               .helper = "No catalog match? Read the printed label instead",
                               .onSubmitted =
                                   [this](const std::string&) { (void)_lookupProductOnline(); }})}),
                     aid("create-part-photograph-label", Icon(kPhotoCamera), "Photograph label",
                         [this] { (void)_scanBarcode(); }),
                     aid("create-part-read-label", Icon(kDocumentScanner),
                         "Read a label or a receipt", [this] { (void)_scanLabel(); }),
                     aid("create-part-lookup",
                         lookupBusy_ ? SizedBox({.width = 18,
                                                 .height = 18,
                                                 .child = CircularProgressIndicator(
                                                     {.key = ValueKey("create-part-lookup-busy"),
                                                      .strokeWidth = 2})})
                                     : Icon(kTravelExplore),
                         "Lookup online", [this] { (void)_lookupProductOnline(); })},
    }));
    if (prefillSource_) {
      rows.push_back(Text("Prefill source: " + *prefillSource_ +
                              " \u2014 edit anything before saving.",
                          {.key = ValueKey("create-part-prefill-source"),
                           .style = theme.bodySmall()}));
    }
    // An empty new part names nothing: the catalog would make one called by a random key.
    const std::string required = EngineLocalizations::of(context).requiredFieldText;
    // The validator ignores its own text and looks at the whole form: a blank part number passes
    // if namesThePart finds the new part named by its other values. A stored part already has its
    // key and passes without that test. The message is captured by value, because validation runs
    // after this function has returned.
    rows.push_back(field(kPartNumber, {.label = "Part number",
                                       .validator = [this, required](const std::string&) {
                                         return _isExisting() || namesThePart(values())
                                                    ? std::nullopt
                                                    : std::optional<std::string>(required);
                                       }}));
    rows.push_back(
        field(kMfgPartNumber, {.label = "Mfg. part number (used as PN if internal PN blank)"}));
    rows.push_back(field(kManufacturer, {.label = "Manufacturer (used in description if blank)",
                                         .hint = "e.g. Milwaukee, Siemens, McMaster"}));
    rows.push_back(field(kPartType, {.label = "Part type (e.g. fitting, valve, wire)"}));
    rows.push_back(sectionText("Sourcing", theme.titleMedium()));
    rows.push_back(SegmentedButton({
        .key = ValueKey("create-part-sourcing"),
        .segments =
            {{.value = "buy", .label = "Buy", .tooltip = "Purchase from a supplier"},
             {.value = "make", .label = "Make", .tooltip = "Fabricate / assemble with a BOM"}},
        .selected = {sourcing_},
        .onSelectionChanged =
            [this](std::vector<std::string> chosen) {
              // Tapping is ignored in view-only mode, and an empty selection is ignored too, so
              // sourcing_ holds a value at all times.
              if (_readOnly() || chosen.empty()) return;
              setState([&] { sourcing_ = chosen.front(); });
            },
    }));
    rows.push_back(sectionText(
        sourcing_ == "make"
            ? "Make parts own the BOM and operations. Put purchased components on the BOM; keep "
              "shop steps on this Make part."
            : "Buy parts have no operations. To modify a purchased part, create a Make part, add "
              "this Buy part to its BOM, and attach operations on the Make assembly.",
        theme.bodySmall()));
    // A second way to the BOM for Make parts, under the same conditions as the app bar button, so
    // the two appear and vanish together for such a part.
    if (sourcing_ == "make" && _isExisting() && recordLookedUp_ && !missing_) {
      rows.push_back(
          Align({.alignment = Alignments::centerLeft,
                 .child = TextButton({.key = ValueKey("create-part-bom-text"),
                                      .onPressed = [this] { (void)_openOrCreateAssemblyBom(); },
                                      .child = Text("Open / create assembly BOM")})}));
    }
    // Stays an empty widget in view-only mode, so the brand field has no menu. A chosen brand is
    // written to the controller, whose listener then refreshes the preview as it does for typed
    // text.
    Widget brandMenu;
    if (!readOnly) {
      brandMenu = PopupMenuButton({
          .key = ValueKey("create-part-brand-menu"),
          .itemBuilder =
              [](BuildContext&) {
                std::vector<PopupMenuItem> items;
                for (const char* b : kBrands) items.push_back({.value = b, .child = Text(b)});
                return items;
              },
          .onSelected = [this](const std::string& b) { controllers_[kBrand]->setText(b); },
          .tooltip = "Brand suggestions",
          .icon = Icon(Icons::expand_more),
      });
    }
    rows.push_back(field(kBrand, {.label = "Brand", .suffix = brandMenu}));
    rows.push_back(
        field(kUserDescription, {.label = "Your description (used in naming template)"}));
    rows.push_back(Row({.children = {
                            Expanded({.child = Text("Auto-build description from naming rules")}),
                            Switch({.key = ValueKey("create-part-auto-build"),
                                    .value = autoBuild_,
                                    .onChanged = readOnly ? std::function<void(bool)>()
                                                          : [this](bool on) {
                                                              // Switching on builds the preview at once instead of
                                                              // waiting for the next edit. Switching off leaves
                                                              // the description text in place and makes the field
                                                              // editable.
                                                              setState([&] { autoBuild_ = on; });
                                                              if (on) (void)_refreshPreview();
                                                            }}),
                        }}));
    // While auto-build is on the field is disabled and the helper line shows the newest preview.
    // The description is not among the watched fields, so typing here has to start the duplicate
    // check itself.
    rows.push_back(field(kDescription,
                         {.label = autoBuild_ ? "Description preview" : "Description",
                          .helper = autoBuild_ ? preview_ : "",
                          .maxLines = 2,
                          .enabled = !autoBuild_,
                          .onChanged = [this](const std::string&) { (void)_checkDuplicates(); }}));
    rows.push_back(Row(
        {.spacing = 12,
         .children = {Expanded({.child = field(kStatus, {.label = l10n.statusLabel()})}),
                      Expanded({.child = field(kLocation, {.label = l10n.locationLabel()})})}}));
    rows.push_back(webLinkRow());
    rows.push_back(photoRow(theme));
    rows.push_back(Row(
        {.spacing = 8,
         .children = {
             Expanded({.child = field(
                           kFilePath,
                           {.label = "Datasheet / drawing / model path",
                            .hint = "Folder or file path (or paste a link)",
                            .helper = "Point to a local folder/file for drawings, PDFs, or CAD"})}),
             OutlinedButton(
                 {.key = ValueKey("create-part-browse"),
                  .onPressed =
                      readOnly ? std::function<void()>() : [this] { (void)_pickFileOrFolder(); },
                  .child = Row({.mainAxisSize = MainAxisSize::min,
                                .spacing = 6,
                                .children = {Icon(kFolderOpen, {.size = 18}), Text("Browse")}})}),
         }}));
    // Fields top-aligned: a line under one (its error) leaves the others where they are.
    rows.push_back(
        Row({.crossAxisAlignment = CrossAxisAlignment::start,
             .spacing = 12,
             .children = {Expanded({.child = field(kQuantity, {.label = "Stock qty",
                                                               .number = stockQuantityRules()})}),
                          Expanded({.child = field(kUnit, {.label = l10n.unitLabel()})}),
                          Expanded({.child = field(kCost, {.label = "Cost",
                                                           .prefix = "$ ",
                                                           .number = partCostRules()})})}}));
    rows.push_back(duplicatesSlot());
    // View-only mode has no save button. An empty action disables it during a save, against
    // sending the part twice, and for a missing part, whose blank form must not be stored.
    if (!readOnly) {
      rows.push_back(SizedBox({
          .width = std::numeric_limits<double>::infinity(),
          .child = make<WxButtonWidget>(WxButtonProps{
              .key = ValueKey("create-part-save"),
              .text = saving_ ? "Saving\u2026" : "Save part",
              .onPressed = saving_ || missing_ ? AsyncAction()
                                               : AsyncAction([this] { return _save().future(); }),
              .options = {.height = 48}}),
      }));
    }
    // form_ gives _save and the BOM code access to the validators. Its state is null until this
    // form has been built, for example while the spinner is shown, and both callers test for that.
    return Form({.key = form_,
                 .child = SingleChildScrollView({
                     .padding = EdgeInsets::all(16),
                     .child = Center(ConstrainedBox({
                         .constraints = BoxConstraints{.maxWidth = 900},
                         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .spacing = 12,
                                          .children = std::move(rows)}),
                     })),
                 })});
  }

  Widget webLinkRow() {
    std::vector<Widget> row{
        Expanded({.child = field(kWebLink, {.label = "Product web link",
                                            .hint = "https://www.example.com/product/123"})})};
    if (!_readOnly()) {
      row.push_back(IconButton({.key = ValueKey("create-part-find-online"),
                                .onPressed = [this] { (void)_lookupWebLink(); },
                                .tooltip = "Find online",
                                .child = Icon(Icons::search)}));
    }
    // Remembers what this build decided about the link. The listener set up in initState compares
    // it with the new text and rebuilds only when the button has to appear or vanish, not on each
    // typed character.
    linkShown_ = isOpenableWebLink(text(kWebLink));
    if (linkShown_) {
      row.push_back(IconButton({.key = ValueKey("create-part-open-link"),
                                .onPressed = [this] { (void)openLink(); },
                                .tooltip = "Open link",
                                .child = Icon(Icons::open_in_new)}));
    }
    return Row({.spacing = 4, .children = std::move(row)});
  }

  Widget photoRow(const WexloomTheme& theme) {
    const bool readOnly = _readOnly();
    Widget thumb;
    // A photo picked now takes precedence over the stored one, and an icon stands in if there is
    // neither.
    if (photoBytes_) {
      // The picked bytes are held as a string but the image widget takes a shared byte vector, so
      // they are copied on each build. The shared pointer keeps the copy alive as long as the
      // widget uses it.
      auto bytes = std::make_shared<const std::vector<std::uint8_t>>(photoBytes_->begin(),
                                                                     photoBytes_->end());
      thumb = ImageMemory(bytes, {.key = ValueKey("create-part-thumb-picked"),
                                  .width = 96,
                                  .height = 96,
                                  .fit = BoxFit::cover});
    } else if (imageUrl_ && !imageUrl_->empty()) {
      thumb = ImageNetwork(*imageUrl_, {.key = ValueKey("create-part-thumb-stored"),
                                        .width = 96,
                                        .height = 96,
                                        .fit = BoxFit::cover,
                                        .errorBuilder = [](BuildContext&) {
                                          return Center(Icon(kBrokenImage, {.size = 40}));
                                        }});
    } else {
      thumb = Center(Icon(Icons::image, {.size = 40, .color = theme.secondaryText()}));
    }
    // The same test as for the thumbnail: an empty URL counts as no photo, so the button reads
    // "Add photo" and no remove button is shown.
    const bool hasPhoto = photoBytes_ || (imageUrl_ && !imageUrl_->empty());
    Widget pickLabel = pickingPhoto_
                           ? SizedBox({.width = 16,
                                       .height = 16,
                                       .child = CircularProgressIndicator({.strokeWidth = 2})})
                           : Text(hasPhoto ? "Change photo" : "Add photo");
    std::vector<Widget> buttons{
        OutlinedButton({.key = ValueKey("create-part-photo"),
                        .onPressed = readOnly || pickingPhoto_ ? std::function<void()>()
                                                               : [this] { (void)_pickPartPhoto(); },
                        .child = pickLabel})};
    if (hasPhoto) {
      buttons.push_back(
          TextButton({.key = ValueKey("create-part-remove-photo"),
                      .onPressed = readOnly ? std::function<void()>() : [this] { removePhoto(); },
                      .child = Text("Remove photo")}));
    }
    return Column({
        .crossAxisAlignment = CrossAxisAlignment::start,
        .spacing = 8,
        .children = {Text("Part photo", {.style = theme.titleMedium()}),
                     Row({.spacing = 12,
                          .children = {ClipRRect({.borderRadius = BorderRadius::circular(12),
                                                  .child = Container({.color = theme.alternate(),
                                                                      .width = 96,
                                                                      .height = 96,
                                                                      .child = thumb})}),
                                       Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                               .spacing = 4,
                                               .children = std::move(buttons)})}})},
    });
  }

  // Where the duplicates card and the alternates card go.
  Widget duplicatesSlot() {
    return PartDuplicateCards(duplicates_, ValueKey("create-part-duplicates-slot"));
  }

  std::array<std::shared_ptr<TextEditingController>, kFieldCount> controllers_;
  GlobalKey<FormState> form_;
  // Last known text of each watched field, used by onWatchedChange to tell an edit from a caret
  // move. Entries of other fields stay empty.
  std::array<std::string, kFieldCount> seen_;
  // Pairs each listener id with its field, because dispose needs the controller as well as the id
  // to remove it.
  std::vector<std::pair<Field, base::Listenable::ListenerId>> listeners_;
  // Starts with the built-in rules, so a preview requested before the organization's rules arrive
  // has a template to work with.
  base::Json prefs_ = PartNamingService::defaults();
  std::string sourcing_ = "buy";
  std::optional<std::string> photoBytes_;
  std::string photoFileName_ = "photo.jpg";
  std::optional<std::string> imageUrl_;
  bool photoChanged_ = false;
  bool autoBuild_ = true;
  std::string preview_;
  bool loading_ = true;
  bool saving_ = false;
  bool missing_ = false;
  // Numeric id of the backend row. It stays empty for a new part, and for a stored one whose row
  // was not found or could not be read.
  std::optional<std::int64_t> backendId_;
  // Says that the backend was asked, not that it had a row; backendId_ tells whether one was
  // found.
  bool recordLookedUp_ = false;
  std::shared_ptr<PartDuplicates> duplicates_;
  bool pickingPhoto_ = false;
  bool linkShown_ = false;
  bool openingBom_ = false;
  bool lookupBusy_ = false;
  std::optional<std::string> prefillSource_;
  // Full text of the last receipt read, kept so that each further barcode can be priced from its
  // own line without another photo.
  std::optional<std::string> receipt_;
};

}  // namespace

std::shared_ptr<StateBase> CreatePartScreen::createState() const {
  return std::make_shared<CreatePartScreenState>();
}

// Opens the screen by part id alone. Without an id, or with a blank one, it shows the form for a
// new part.
Widget PartNumberWidget(std::optional<std::string> partIDInfo) {
  return make<CreatePartScreen>(CreatePartScreenProps{.partId = std::move(partIDInfo)});
}

}  // namespace app
