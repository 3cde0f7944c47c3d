/*
 * Shows a bottom sheet in which a part is found by typing or scanning, given a quantity and a unit
 * price, and added to a job. Typing and scanning both end in loadParts, which fills the list from
 * the device's database; a scan first asks the barcode lookup and may offer to create the part.
 * Selecting a row copies it into selected_, which brings up the number form and enables the save
 * button. Saving needs a part with a catalog id, and closes the sheet with true once the material
 * is stored.
 */
#include "app/widgets/add_job_materials_sheet.h"

#include <exception>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/custom_code/actions/part_sync_actions.h"
#include "app/inventory/barcode_scanner_screen.h"
#include "app/inventory/order_online_sheet.h"
#include "app/inventory/part_suppliers_sheet.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/materials/job_materials_service.h"
#include "app/services/materials/job_planning_service.h"
#include "app/services/online_lookup/part_web_search.h"
#include "app/services/scanning/barcode_lookup_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/money.h"
#include "app/utils/text_format.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/debug_log.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/form.h"
#include "engine/widgets/material.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kScannerIcon{0xf206}, kCartIcon{0xe8cc}, kTruckIcon{0xe558};

NumberRules quantityRules() {
  // Empty text and 0 are both refused, so a quantity that passes can be read as a number by
  // save().
  return {.kind = NumberKind::quantity, .zero = false, .required = true};
}

// Unlike the quantity rules this does not rule out zero, the value selectPart fills in for a part
// with neither price nor cost.
NumberRules unitPriceRules() { return {.kind = NumberKind::money, .required = true}; }

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  // Two missing texts do not count as equal; otherwise a selected part without an id would mark
  // all other rows without one.
  return a && b && *a == *b;
}

// The row a backend part makes in the list when the device does not hold it.
GetPartsRow rowOfCloudPart(const PartsRow& part) {
  sqlite::ColumnValues columns;
  // A column missing from the backend's data is still added, with an empty value, so the row has
  // the same columns for any part: without a "barcode" key, barcode is present but empty.
  for (const char* c : {"id", "part_id", "part_number", "mfg_part_number", "description",
                        "quantity", "unit", "cost", "price", "barcode", "status"})
    columns.emplace_back(c, part.data().contains(c) ? valueOf(part.data().at(c)) : sqlite::Value());
  // Known to the backend, so it may be added at once.
  columns.emplace_back("organization_id",
                       valueOf(part.data().value("organization_id", base::Json())));
  return GetPartsRow(sqlite::Row(columns));
}

void snack(BuildContext& context, const std::string& text,
           base::Duration duration = std::chrono::seconds(4)) {
  // Without a scaffold messenger above the context the message is dropped. The result is not
  // awaited, so callers go on while the bar is showing.
  if (auto* messenger = context.findAncestorState<ScaffoldMessengerState>())
    base::unawaited(
        messenger->showSnackBar(SnackBar({.content = Text(text), .duration = duration})));
}

class AddJobMaterialsSheetState : public State<AddJobMaterialsSheet> {
 public:
  void initState() override { loadParts(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // The open keyboard takes height from the sheet, so the list shrinks from 160 to 96 to leave
    // room for the fields and the save button.
    const bool keyboardOpen = MediaQuery::of(context).viewInsets.bottom > 0;
    std::vector<Widget>
        children =
            {
                Row({.children =
                         {
                             Expanded(
                                 {.child = Text("Add Materials", {.style = theme.titleLarge()})}),
                             TextButton(
                                 {.key = ValueKey("add-materials-scan"),
                                  .onPressed = scanAction(),
                                  .child = Row({.mainAxisSize = MainAxisSize::min,
                                                .spacing = 8,
                                                .children =
                                                    {
                                                        scanning_ ? SizedBox({.width = 16,
                                                                              .height = 16,
                                                                              .child = CircularProgressIndicator(
                                                                                  {.strokeWidth = 2})})
                                                                  : Icon(kScannerIcon),
                                                        Text(scanning_ ? "Scanning…" : "Scan"),
                                                    }})}),
                         }}),
                TextField({.key = ValueKey("add-materials-search"),
                           .controller = search_,
                           .decoration = {.labelText = "Search parts",
                                          .helperText = "Type a part number or scan a barcode",
                                          .prefixIcon = Icon(Icons::search),
                                          .suffixIcon = IconButton(
                                              {.key = ValueKey("add-materials-scan-icon"),
                                               .onPressed = scanAction(),
                                               .tooltip = "Scan barcode",
                                               .child = Icon(kScannerIcon)}),
                                          .borderRadius = BorderRadius::circular(8)},
                           .onChanged = [this](const std::string&) { loadParts(); }}),
                SizedBox({.key = ValueKey("add-materials-list"),
                          .height = keyboardOpen ? 96.0 : 160.0,
                          .child = partsArea(theme)}),
            };
    // The form exists only while a part is selected, so numbers_ has no current state before that;
    // save() checks for this.
    if (selected_) {
      // Suppliers are looked up by catalog id, so the button is disabled for a part that has none.
      const bool onBackend = selected_->catalogId().has_value();
      children.push_back(Row(
          {.spacing = 8,
           .children = {
               TextButton({.key = ValueKey("add-materials-order-online"),
                           .onPressed = [this] { orderOnline(); },
                           .child = Row({.mainAxisSize = MainAxisSize::min,
                                         .spacing = 8,
                                         .children = {Icon(kCartIcon), Text("Order online")}})}),
               TextButton({.key = ValueKey("add-materials-suppliers"),
                           .onPressed =
                               onBackend ? std::function<void()>([this] { suppliers(); }) : nullptr,
                           .child = Row({.mainAxisSize = MainAxisSize::min,
                                         .spacing = 8,
                                         .children = {Icon(kTruckIcon), Text("Suppliers")}})}),
           }}));
      children.push_back(Form(
          {.key = numbers_,
           .child = Row(
               {.crossAxisAlignment = CrossAxisAlignment::start,
                .spacing = 12,
                .children = {
                    Expanded({.child = NumberFormField(
                                  {.key = ValueKey("add-materials-qty"),
                                   .controller = quantity_,
                                   .decoration = {.labelText = "Qty",
                                                  .borderRadius = BorderRadius::circular(8)},
                                   .rules = quantityRules()})}),
                    Expanded({.child = NumberFormField(
                                  {.key = ValueKey("add-materials-price"),
                                   .controller = unitPrice_,
                                   .decoration = {.labelText = "Unit price",
                                                  .prefixText = "$ ",
                                                  .borderRadius = BorderRadius::circular(8)},
                                   .rules = unitPriceRules()})}),
                }})}));
    }
    // save() does not test saving_ itself; the disabled button is what holds back a second add
    // while one is running.
    children.push_back(FilledButton(
        {.key = ValueKey("add-materials-save"),
         .onPressed = selected_ && !saving_ ? std::function<void()>([this] { save(); }) : nullptr,
         .child = Center(Text(saving_ ? "Adding…" : "Add to Job"))}));
    return sheetPanel(theme.secondaryBackground(), std::move(children));
  }

 private:
  std::function<void()> scanAction() {
    // An empty callback disables both scan buttons, in the header and in the search field, while a
    // scan is under way.
    if (scanning_) return nullptr;
    return [this] { scanBarcode(); };
  }

  Widget partsArea(const WexloomTheme& theme) {
    // Loading is tested before emptiness, so the hint about missing parts does not appear before
    // the first read has answered.
    if (loading_) return Center(CircularProgressIndicator());
    if (parts_.empty()) {
      TextStyle hint = theme.bodyMedium();
      hint.color = theme.secondaryText();
      return Center(Text(
          trimmedText(search_->text()).empty() ? "No parts yet. Scan a barcode to add one."
                                               : "No matches. Scan to create this part.",
          {.key = ValueKey("add-materials-empty"), .style = hint, .textAlign = TextAlign::center}));
    }
    return ListViewBuilder({
        .itemCount = static_cast<int>(parts_.size()),
        .itemBuilder = [this](BuildContext&, int i) { return partTile(parts_[i]); },
    });
  }

  Widget partTile(const GetPartsRow& row) {
    std::vector<std::string> lines;
    if (auto d = row.description(); d && !d->empty()) lines.push_back(*d);
    if (auto b = row.barcode(); b && !b->empty()) lines.push_back("Barcode: " + *b);
    std::string subtitle;
    // The line break goes only between lines: "Oil filter" and "Barcode: 123" give two lines, and
    // a single one gets no break.
    for (const auto& l : lines) subtitle += (subtitle.empty() ? "" : "\n") + l;
    const auto price = Money::fromDouble(row.price().value_or(0));
    // The tap handler keeps its own copy of the row, because a later load replaces parts_. The key
    // falls back to the row's raw id when there is no part id.
    return ListTile({
        .key = ValueKey("add-materials-part-" + row.partId().value_or(textOf(row.data["id"]))),
        .title = Text(row.partNumber().value_or("Part")),
        .subtitle = lines.empty()
                        ? Widget()
                        : Text(subtitle, {.maxLines = 2, .overflow = TextOverflow::ellipsis}),
        .trailing = Text(intl::formatCurrency(price.toString(), "USD")),
        .selected = isSelected(row),
        .onTap = [this, row] { setState([&] { selectPart(row); }); },
    });
  }

  bool isSelected(const GetPartsRow& row) const {
    if (!selected_) return false;
    // The selection is a copy, so it is recognised by its ids and stays marked after the list is
    // reloaded. Either id is enough, but a missing catalog id matches nothing.
    if (sameText(row.partId(), selected_->partId())) return true;
    const auto id = selected_->catalogId();
    return id && row.catalogId() == id;
  }

  // Reads the device's parts for the search; with none at all, pulls the organization's first.
  Task<> loadParts() {
    // Numbers the calls so that overlapping reads can be told apart. If calls 5 and 6 overlap and
    // 5 answers last, it finds loads_ at 6 and drops its rows.
    const int generation = ++loads_;
    const std::string search = trimmedText(search_->text());
    auto& sqlite = SQLiteManager::instance();
    co_await sqlite.initialize();
    auto rows = co_await sqlite.getParts(search);
    // Only an empty list for an empty search means that the device holds no parts. A search
    // without hits does not start a pull.
    if (rows.empty() && search.empty()) {
      try {
        co_await pullPartsFromSupabase(co_await SyncContext::current());
        rows = co_await sqlite.getParts("");
      } catch (const std::exception& e) {
        // A failed pull is only logged; the method goes on and shows the empty list.
        base::debugConsole(std::string("AddJobMaterialsSheet._loadParts: ") + e.what());
      }
    }
    // A later keystroke's read answers for the list.
    if (generation != loads_) co_return;
    // The loading flag is cleared only by the latest call; an overtaken one leaves it to its
    // successor.
    setState([&] {
      parts_ = std::move(rows);
      loading_ = false;
    });
  }

  void selectPart(const GetPartsRow& row) {
    // Call this inside setState, since it changes what build() shows without asking for a redraw
    // itself.
    selected_ = row;
    // The cost steps in only when the price is missing, not when it is 0: no price and a cost of
    // 4.5 fill in 4.5, while a price of 0 stays 0.
    const double price = row.price() ? *row.price() : row.cost().value_or(0);
    unitPrice_->setText(Money::fromDouble(price).toString(2));
  }

  Task<> scanBarcode() {
    // Checked again here, so a press that still reaches an old callback cannot open a second
    // scanner.
    if (scanning_) co_return;
    setState([&] { scanning_ = true; });
    const auto code = co_await BarcodeScannerScreen::show(
        context(), "Scan part barcode", {.hint = "Scan a part barcode to add it to this job"});
    // No code, or one made of blanks, ends the scan with list and selection untouched.
    if (code && !trimmedText(*code).empty()) {
      try {
        co_await handleScannedBarcode(trimmedText(*code));
      } catch (...) {
        // The error goes on to the app's handler; the list shows what it held.
        setState([&] {
          loading_ = false;
          scanning_ = false;
        });
        throw;
      }
    }
    // The flag stays set through the lookup, the dialog and the create page, so a new scan can
    // start only when the whole chain is finished.
    setState([&] { scanning_ = false; });
  }

  Task<> handleScannedBarcode(std::string code) {
    // Has to be switched off again on the ways out: loadParts does it for a part that was found,
    // the line before the dialog for an unknown code, and scanBarcode when something throws.
    setState([&] { loading_ = true; });
    const auto found = co_await BarcodeLookupService::instance().lookup(code);
    if (found.part) {
      co_await selectCloudPart(*found.part, code);
      const auto& p = *found.part;
      // The message names the part by its number, else its description, else the scanned code.
      snack(context(),
            "Selected " + (p.partNumber() ? *p.partNumber() : p.description().value_or(code)));
      co_return;
    }
    setState([&] { loading_ = false; });
    // Yields "search" or "add". Cancel pops without a value, so neither branch below runs and the
    // sheet stays as it was.
    const auto choice = co_await showDialog<std::string>(
        context(), {.builder = [code](BuildContext& dialog) -> Widget {
          // The handlers use the dialog's own context, so that popping closes the dialog and hands
          // its answer back here.
          BuildContext* d = &dialog;
          return AlertDialog({
              .title = Text("Unknown barcode"),
              .content = Text("No part found for \"" + code +
                              "\".\n\nCreate a new part with this barcode, or search by the "
                              "scanned value."),
              .actions = {TextButton({.key = ValueKey("unknown-barcode-cancel"),
                                      .onPressed = [d] { Navigator::pop(*d); },
                                      .child = Text("Cancel")}),
                          TextButton({.key = ValueKey("unknown-barcode-search"),
                                      .onPressed = [d] { Navigator::pop(*d, "search"); },
                                      .child = Text("Search")}),
                          FilledButton({.key = ValueKey("unknown-barcode-add"),
                                        .onPressed = [d] { Navigator::pop(*d, "add"); },
                                        .child = Text("Add part")})},
          });
        }});
    if (choice == "search") {
      search_->setText(code);
      co_await loadParts();
    } else if (choice == "add") {
      // Waits for the create page to close but does not use its result; the second lookup finds
      // out whether the part now exists.
      co_await Router::of(context()).push("/create-part", base::Json{{"barcode", code}});
      // A failed pull does not end the attempt: the lookup and the device's own list are still
      // tried.
      try {
        co_await pullPartsFromSupabase(co_await SyncContext::current());
      } catch (const std::exception&) {
      }
      const auto again = co_await BarcodeLookupService::instance().lookup(code);
      if (again.part) {
        co_await selectCloudPart(*again.part, code);
        co_return;
      }
      search_->setText(code);
      co_await loadParts();
      // The lookup did not know the code, so the first row of the device's search for it is taken,
      // if there is one.
      if (!parts_.empty()) setState([&] { selectPart(parts_.front()); });
    }
  }

  Task<> selectCloudPart(PartsRow part, std::string code) {
    // Pulling first gives the part a chance to be on the device when loadParts reads the list. If
    // the pull fails, the fallback at the end still makes the part selectable.
    try {
      co_await pullPartsFromSupabase(co_await SyncContext::current());
    } catch (const std::exception&) {
    }
    const std::string barcode = trimmedText(part.barcode());
    const std::string number = trimmedText(part.partNumber());
    // Searches by the part's barcode, else its number, else the scanned code. A part without a
    // barcode but with number "A-12" is searched as "A-12".
    search_->setText(trimmedText(part.barcode()      ? part.barcode()
                                 : part.partNumber() ? part.partNumber()
                                                     : code));
    // Awaited directly, so that the rows for the new text are there before the loop looks through
    // them.
    co_await loadParts();
    // Points into parts_, which is sound only because nothing is awaited between finding the row
    // and copying it in setState.
    const GetPartsRow* match = nullptr;
    for (const auto& row : parts_) {
      // Any one of the three is enough, and the first such row wins. Blank barcodes and numbers
      // are left out, as two parts that both lack one would otherwise match.
      if ((part.id() > 0 && row.catalogId() == part.id()) ||
          (!barcode.empty() && trimmedText(row.barcode()) == barcode) ||
          (!number.empty() && trimmedText(row.partNumber()) == number)) {
        match = &row;
        break;
      }
    }
    setState([&] {
      if (match) {
        selectPart(*match);
        return;
      }
      // The inserted row lasts only until the next load replaces the list; the selection is a copy
      // and outlives it.
      parts_.insert(parts_.begin(), rowOfCloudPart(part));
      loading_ = false;
      selectPart(parts_.front());
    });
  }

  Task<> save() {
    if (!selected_) co_return;
    // Works on a copy, because another row can be tapped while the calls below are pending.
    const GetPartsRow part = *selected_;
    const auto partId = part.catalogId();
    if (!partId) {
      snack(context(), "Part must be synced before adding to a job.", std::chrono::seconds(4));
      co_return;
    }
    // A quantity of 0 or less would raise stock or never reach the backend: refused under its
    // field like any text that is no number, and nothing is written.
    if (!numbers_.currentState() || !numbers_.currentState()->validate()) co_return;
    // Dereferencing relies on the validation just passed, whose rules use the same number kinds
    // for the two fields.
    const double quantity = *readNumber(quantity_->text(), NumberKind::quantity);
    const double unitPrice = *readNumber(unitPrice_->text(), NumberKind::money);
    setState([&] { saving_ = true; });
    const std::string jobId = widget().jobId;
    // May stay empty: the material is then added with the local job id alone, and the readiness
    // analysis is skipped.
    std::optional<std::int64_t> backendJobId;
    try {
      backendJobId = co_await JobIdResolver::instance().supabaseJobIdFromLocalJobId(jobId);
      co_await JobMaterialsService::instance().addMaterial(
          part.description() ? *part.description() : part.partNumber().value_or("Materials"), jobId,
          *partId, part.partNumber().value_or("Part"), unitPrice, quantity,
          {.supabaseJobId = backendJobId});
    } catch (const std::exception& e) {
      // The sheet stays open with its entries and the button is enabled again, so the user can
      // retry.
      snack(context(), e.what());
      setState([&] { saving_ = false; });
      co_return;
    }
    if (backendJobId) {
      // The material is stored: a failed analysis must not invite a second add.
      try {
        // The job is read for its scheduled date, which the analysis needs; without a row there is
        // no analysis.
        const auto job = co_await JobsTable().firstRow(
            [id = *backendJobId](supabase::PostgrestQuery q) { return q.eq("id", id); });
        if (job)
          co_await JobPlanningService::instance().analyzeJob(jobId, job->scheduledDate(),
                                                             *backendJobId);
      } catch (const std::exception& e) {
        AppLogger::warn("JobMaterials", "Readiness analysis failed for job " + jobId, e.what());
      }
    }
    // Reached also after a failed analysis. The flag saving_ stays set, so the button remains
    // disabled while the sheet closes.
    Navigator::pop(context(), true);
  }

  void orderOnline() {
    if (!selected_) return;
    const auto& p = *selected_;
    const std::string description = trimmedText(p.description());
    std::string query =
        PartWebSearch::searchQuery(p.partNumber(), description, std::nullopt, p.mfgPartNumber());
    // Falls back to the part number, or else the description, when no query could be formed.
    if (query.empty()) query = p.partNumber() ? *p.partNumber() : description;
    base::unawaited(OrderOnlineSheet::show(
        context(), description.empty() ? p.partNumber() : std::optional(description),
        p.partNumber(), query, description, {.mfgPartNumber = p.mfgPartNumber()}));
  }

  void suppliers() {
    if (!selected_) return;
    if (const auto id = selected_->catalogId())
      base::unawaited(PartSuppliersSheet::show(context(), *id, selected_->partNumber()));
  }

  std::shared_ptr<TextEditingController> search_ = TextEditingController::create();
  // Starts at 1 and is not touched by selectPart, so a quantity already typed survives a change of
  // part.
  std::shared_ptr<TextEditingController> quantity_ = TextEditingController::create("1");
  std::shared_ptr<TextEditingController> unitPrice_ = TextEditingController::create();
  GlobalKey<FormState> numbers_;
  std::vector<GetPartsRow> parts_;
  std::optional<GetPartsRow> selected_;
  // Loading starts as true, so the first build shows progress before any read has answered.
  bool loading_ = true, saving_ = false, scanning_ = false;
  int loads_ = 0;
};

}  // namespace

std::shared_ptr<StateBase> AddJobMaterialsSheet::createState() const {
  return std::make_shared<AddJobMaterialsSheetState>();
}

base::Future<std::optional<bool>> AddJobMaterialsSheet::show(BuildContext& context,
                                                             std::string jobId) {
  // The result is true after a successful save and empty when the sheet is dismissed without one.
  // The sheet's own background is transparent because build() paints the panel.
  return showModalBottomSheet<bool>(
      context, {.builder = [jobId](BuildContext&) -> Widget {
                  return makeModalSheetSafeArea(
                      {.child = make<AddJobMaterialsSheet>(jobId), .heightFactor = 0.92});
                },
                .isScrollControlled = true,
                .backgroundColor = Colors::transparent});
}

}  // namespace app
