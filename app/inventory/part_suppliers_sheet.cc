/*
 * Shows a modal sheet listing one part's supplier links and, for those who may edit, a form that
 * adds to them. Opening the sheet starts a load that reads the links and then the suppliers; the
 * two results go on screen together. Saving and removing write through the parts service and then
 * run the same load again, so the list shows what the backend holds and is not patched locally.
 * Loads can overlap, so each takes a number and gives up its result once a newer one has begun.
 * Load errors and action errors are kept apart, because the first offer a retry and the second
 * belong to the form.
 */
#include "app/inventory/part_suppliers_sheet.h"

#include <limits>
#include <vector>

#include "app/backend/sqlite/sqlite_row.h"
#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/config/app_config.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/online_lookup/store_links.h"
#include "app/services/parts/part_suppliers_service.h"
#include "app/services/purchasing/purchase_order_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/material.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {

using namespace ui;

namespace {

// Whole days of 0 or more, and a smallest order of one or more; blank for none.
ui::NumberRules leadTimeRules() {
  return {.kind = ui::NumberKind::integer};
}
ui::NumberRules minOrderQtyRules() {
  return {.kind = ui::NumberKind::integer, .zero = false};
}
// A field's whole number once its rules passed; none for a blank one.
std::optional<std::int64_t> wholeOf(const std::string& text) {
  // Runs after the form has validated, so text such as "1.5" or "ten" never gets this far. " 12 "
  // gives 12, and a blank field gives none, which is stored as null.
  const auto v = ui::readNumber(text, ui::NumberKind::integer);
  return v ? std::optional<std::int64_t>(static_cast<std::int64_t>(*v)) : std::nullopt;
}

// Text of spaces alone counts as none, so such a link is stored without a number and gets no web
// search. " ZD 1/2&3 " becomes "ZD 1/2&3".
std::optional<std::string> nonEmptyTrimmed(const std::string& text) {
  std::string trimmed = trimText(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// The web search for a supplier part number; none without one.
std::optional<std::string> affiliateUrlFor(const PartSuppliersRow& link) {
  // The number has to be encoded: in "ZD 1/2&3" a bare & would end the q parameter after the 2.
  // Encoded, it reads ZD%201%2F2%263.
  const auto number = link.supplierPartNumber();
  if (!number || number->empty()) return std::nullopt;
  return IndustrialPartsService::instance().appendAffiliateParams(
      AppConfig::serviceAddress("BALTRUNE_WEB_SEARCH_URL", "https://www.google.com") +
      "/search?q=" + encodeUriComponent(*number));
}

// Only those who may edit parts change the links; everyone else sees them.
bool mayEditLinks() {
  // Either right is enough. The build asks this for the form and again for the delete button of
  // each row.
  auto& access = RoleAccessService::instance();
  return access.canEdit(AppArea::navParts) || access.canEdit(AppArea::inventoryOps);
}

class PartSuppliersSheetWidget : public StatefulWidget {
 public:
  PartSuppliersSheetWidget(std::int64_t partId, std::optional<std::string> partNumber)
      : partId(partId), partNumber(std::move(partNumber)) {}
  std::int64_t partId;
  std::optional<std::string> partNumber;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the rows last read, the form's inputs and the flags that decide which of them build shows.
class PartSuppliersSheetState : public State<PartSuppliersSheetWidget> {
 public:
  void initState() override { load(); }
  void dispose() override {
    number_.reset();
    leadTime_.reset();
    minQty_.reset();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& w = widget();
    // The spinner stands in for the whole panel until the first load ends. Reloads after a save or
    // a removal leave loading_ false, so the list and the form stay in place meanwhile.
    if (loading_)
      return sheetPanel(
          theme.secondaryBackground(),
          {Center(CircularProgressIndicator({.key = ValueKey("suppliers-loading")}))});
    TextStyle secondary = theme.bodySmall();
    secondary.color = theme.secondaryText();
    std::vector<Widget> rows = {
        Text("Suppliers · " + (w.partNumber ? *w.partNumber : "Part #" + std::to_string(w.partId)),
             {.style = theme.titleLarge()}),
        Text("A part can have more than one approved supplier. Preferred is the one the next "
             "purchase starts with.",
             {.style = secondary}),
    };
    // The error and the content are independent. A failed first load shows the error alone, since
    // loaded_ is still false; a failed reload shows it above the rows read earlier.
    if (loadError_) rows.push_back(loadFailure(theme));
    if (loaded_) {
      if (links_.empty())
        rows.push_back(Text("No suppliers linked yet.", {.key = ValueKey("suppliers-none")}));
      for (const auto& link : links_) rows.push_back(linkRow(link));
      if (mayEditLinks()) {
        rows.push_back(Divider());
        for (auto& field : form(theme)) rows.push_back(std::move(field));
      }
    }
    return sheetPanel(theme.secondaryBackground(), std::move(rows));
  }

 private:
  // The read's error beside its Retry; what was shown before stays below it.
  Widget loadFailure(const WexloomTheme& theme) {
    // Dereferences loadError_, so it may be called only while an error is set, as build does.
    return Row({.spacing = 8,
                .children = {Icon(Icons::error_outline, {.color = theme.error()}),
                             Expanded({.child = Text(*loadError_,
                                                     {.key = ValueKey("suppliers-load-error")})}),
                             TextButton({.key = ValueKey("suppliers-retry"),
                                         .onPressed = [this] { retry(); },
                                         .child = Text("Retry")})}});
  }

  // Falls back to the id in two cases: the supplier is not among those read, or it has no name.
  // Supplier 7 without a name shows as "Supplier #7".
  std::string supplierName(std::int64_t id) const {
    for (const auto& s : suppliers_)
      if (s.id() == id) {
        if (const auto name = s.supplierName()) return *name;
        break;
      }
    return "Supplier #" + std::to_string(id);
  }

  Widget linkRow(const PartSuppliersRow& link) {
    const auto lead = link.leadTimeDays();
    const std::string id = std::to_string(link.id());
    std::vector<Widget> actions;
    // Offered to read-only users too, as it changes nothing here. The address is copied into the
    // callback, because url ends with this block.
    if (const auto url = affiliateUrlFor(link))
      actions.push_back(
          IconButton({.key = ValueKey("suppliers-buy-" + id),
                      .onPressed = [u = *url] { base::unawaited(plugins::launchUrl(u)); },
                      .tooltip = "Buy (affiliate)",
                      .child = Icon(Icons::open_in_new)}));
    // The callback holds the link's id and not the row, because a reload replaces links_.
    if (mayEditLinks())
      actions.push_back(IconButton({.key = ValueKey("suppliers-delete-" + id),
                                    .onPressed = [this, linkId = link.id()] { remove(linkId); },
                                    .child = Icon(Icons::delete_outline)}));
    // An unset preferred mark counts as not preferred. A preferred link with 12 days reads
    // "Approved · Preferred · Lead: 12 days"; one with neither reads "Approved · Lead: — days".
    return ListTile({
        .key = ValueKey("suppliers-link-" + id),
        .title = Text(supplierName(link.supplierId())),
        .subtitle =
            Text(std::string("Approved") + (link.preferred() == true ? " · Preferred" : "") +
                 " · Lead: " + (lead ? std::to_string(*lead) : "—") + " days"),
        .trailing = actions.empty()
                        ? Widget()
                        : Row({.mainAxisSize = MainAxisSize::min, .children = std::move(actions)}),
    });
  }

  std::vector<Widget> form(const WexloomTheme& theme) {
    std::vector<DropdownMenuItem<std::int64_t>> choices;
    for (const auto& s : suppliers_)
      choices.push_back({.value = s.id(), .child = Text(s.supplierName().value_or("Supplier"))});
    // Only the two number fields sit inside the Form, so validating it checks just those. The
    // supplier part number is free text and may stay blank.
    std::vector<Widget> fields = {
        DropdownButton<std::int64_t>({
            .key = ValueKey("suppliers-supplier"),
            .value = chosen_,
            .items = std::move(choices),
            .onChanged =
                [this](std::optional<std::int64_t> id) {
                  // An empty choice is ignored, so a supplier once chosen can be replaced but not
                  // cleared.
                  if (id) setState([&] { chosen_ = *id; });
                },
            .decoration = {.labelText = "Supplier"},
            .isExpanded = true,
        }),
        TextField({.key = ValueKey("suppliers-part-number"),
                   .controller = number_,
                   .decoration = {.labelText = "Supplier part #"}}),
        Form({.key = numbers_,
              .child = Row({.crossAxisAlignment = CrossAxisAlignment::start,
                            .spacing = 12,
                            .children = {Expanded({.child = NumberFormField(
                                                       {.key = ValueKey("suppliers-lead-time"),
                                                        .controller = leadTime_,
                                                        .decoration = {.labelText = "Lead time (days)"},
                                                        .rules = leadTimeRules()})}),
                                         Expanded({.child = NumberFormField(
                                                       {.key = ValueKey("suppliers-min-qty"),
                                                        .controller = minQty_,
                                                        .decoration = {.labelText = "Min order qty"},
                                                        .rules = minOrderQtyRules()})})}})}),
        SwitchListTile({.key = ValueKey("suppliers-preferred"),
                        .value = preferred_,
                        .onChanged = [this](bool on) { setState([&] { preferred_ = on; }); },
                        .title = Text("Preferred supplier"),
                        .subtitle = Text("Other suppliers on this part stay approved.")}),
    };
    if (actionError_)
      fields.push_back(Text(*actionError_, {.key = ValueKey("suppliers-error"),
                                            .style = TextStyle{.color = theme.error()}}));
    // An empty callback turns the button off, which happens while no supplier is chosen and while
    // a save is under way.
    fields.push_back(
        SizedBox({.width = std::numeric_limits<double>::infinity(),
                  .child = FilledButton({
                      .key = ValueKey("suppliers-save"),
                      .onPressed = chosen_ && !saving_ ? std::function<void()>([this] { save(); })
                                                       : std::function<void()>(),
                      .child = Text("Save supplier link"),
                  })}));
    return fields;
  }

  // Clears the error before reading again. The spinner comes back only if nothing has loaded yet;
  // otherwise the earlier rows stay visible during the read.
  void retry() {
    setState([&] {
      loadError_.reset();
      if (!loaded_) loading_ = true;
    });
    load();
  }

  // A later load supersedes one still under way.
  Task<> load() {
    // If load 1 is still waiting when a save starts load 2, loads_ is 2; load 1 then finds 1 != 2
    // and leaves the state alone, whether it succeeded or failed.
    const int generation = ++loads_;
    const std::int64_t partId = widget().partId;
    std::vector<PartSuppliersRow> links;
    std::vector<SupplierRow> suppliers;
    try {
      // Both reads go into locals first. If the second fails, the links already read are dropped
      // and the old rows and names stay together.
      links = co_await PartSuppliersService::instance().getForPart(partId);
      suppliers = co_await PurchaseOrderService::instance().getSuppliers();
    } catch (...) {
      if (generation != loads_) co_return;
      const std::string error = failureText(std::current_exception());
      setState([&] {
        loadError_ = error;
        loading_ = false;
      });
      co_return;
    }
    if (generation != loads_) co_return;
    setState([&] {
      links_ = std::move(links);
      suppliers_ = std::move(suppliers);
      loading_ = false;
      loaded_ = true;
      loadError_.reset();
      // Picks the first supplier only when none is chosen, so a reload keeps the user's choice.
      // With no suppliers it stays empty and saving stays off.
      if (!chosen_ && !suppliers_.empty()) chosen_ = suppliers_.front().id();
    });
  }

  Task<> save() {
    // Repeats the button's condition, because a second tap can arrive before the rebuild that
    // turns the button off.
    if (!chosen_ || saving_) co_return;
    // A lead time or minimum that is no whole number is refused under its field, not stored blank.
    if (!numbers_.currentState() || !numbers_.currentState()->validate()) co_return;
    setState([&] {
      saving_ = true;
      actionError_.reset();
    });
    try {
      // The inputs are read here, before the save suspends, so typing during the save does not
      // change what is sent.
      co_await PartSuppliersService::instance().upsert(
          widget().partId, *chosen_, nonEmptyTrimmed(number_->text()),
          wholeOf(leadTime_->text()), wholeOf(minQty_->text()), preferred_);
    } catch (...) {
      // Returns without clearing the inputs or reloading, so the user can simply press save again.
      const std::string error = failureText(std::current_exception());
      setState([&] {
        saving_ = false;
        actionError_ = error;
      });
      co_return;
    }
    // The inputs empty only after a successful save. The chosen supplier is left as it is.
    number_->clear();
    leadTime_->clear();
    minQty_->clear();
    setState([&] {
      saving_ = false;
      preferred_ = false;
    });
    co_await load();
  }

  // The row stays on screen until the reload no longer returns it, so a failed removal leaves the
  // list as it was.
  Task<> remove(std::int64_t linkId) {
    setState([&] { actionError_.reset(); });
    try {
      co_await PartSuppliersService::instance().remove(linkId);
    } catch (...) {
      const std::string error = failureText(std::current_exception());
      setState([&] { actionError_ = error; });
      co_return;
    }
    co_await load();
  }

  // loaded_ turns true with the first successful load and never goes back; loading_ is true just
  // while there is nothing to show yet.
  bool loading_ = true, loaded_ = false, saving_ = false, preferred_ = false;
  int loads_ = 0;
  // loadError_ appears at the top beside Retry. actionError_ is shared by save and remove and
  // appears above the save button.
  std::optional<std::string> loadError_, actionError_;
  std::vector<PartSuppliersRow> links_;
  std::vector<SupplierRow> suppliers_;
  // A supplier's id, not its place in the list, so it still fits when a reload changes the order.
  std::optional<std::int64_t> chosen_;
  std::shared_ptr<TextEditingController> number_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> leadTime_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> minQty_ = TextEditingController::create();
  // Gives save access to the number fields' form. It has no state while the form is not built, and
  // save then returns early.
  GlobalKey<FormState> numbers_;
};

std::shared_ptr<StateBase> PartSuppliersSheetWidget::createState() const {
  return std::make_shared<PartSuppliersSheetState>();
}

}  // namespace

base::Future<void> PartSuppliersSheet::show(BuildContext& context, std::int64_t partId,
                                            std::optional<std::string> partNumber) {
  // The sheet's bool result is dropped: changes are stored as they are made, so the caller learns
  // only that it closed. The background is transparent because the panel paints its own.
  co_await showModalBottomSheet<bool>(
      context,
      {.builder = [partId, partNumber](BuildContext&) -> Widget {
         return makeModalSheetSafeArea(
             {.child = make<PartSuppliersSheetWidget>(partId, partNumber), .heightFactor = 0.92});
       },
       .isScrollControlled = true,
       .backgroundColor = Colors::transparent});
}

}  // namespace app
