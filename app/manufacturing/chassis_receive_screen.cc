/*
 * Runs the page that receives a chassis by VIN, either into stock or onto a build, and assigns
 * chassis already in stock. The state loads builds, stock and the history settings together, keeps
 * the chosen build and customer beside the form's text boxes, and makes its order, stock and
 * customer calls through functions that tests can replace. VIN lookup and tag scans fill the
 * boxes, which the receive button then sends. With a build involved, receiving and assigning both
 * end by offering the slip and moving to that build's page; a receipt into stock clears the
 * vehicle boxes and reloads.
 */
#include "app/manufacturing/chassis_receive_screen.h"

#include <cstdlib>
#include <exception>

#include "app/client_info/vehicles/vehicle_intake_fields.h"
#include "app/clients/client_selector_sheet.h"
#include "app/clients/picker_load_error.h"
#include "app/inventory/barcode_scanner_screen.h"
#include "app/inventory/vehicle_tag_scanner_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/scanning/vehicle_tag_ocr_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using Controller = std::shared_ptr<TextEditingController>;

// Holds the replacement services, and is empty unless setForTesting has put some in.
std::optional<ChassisScreenServices>& testServices() {
  static std::optional<ChassisScreenServices> services;
  return services;
}

void snack(BuildContext& context, const std::string& text) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

// Blank or all-space text becomes none, so an empty box is sent as no value and not as an empty
// string.
std::optional<std::string> trimmedOrNone(const std::string& text) {
  std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

// Trims first, then accepts the text only when strtol reads it to the end: " 2019 " gives 2019,
// while "12,000" stops at the comma and gives none, as does an empty box.
std::optional<int> wholeNumber(const std::string& text) {
  const std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const long n = std::strtol(t.c_str(), &end, 10);
  if (!end || *end != '\0') return std::nullopt;
  return static_cast<int>(n);
}

// A missing and an empty BOM name are treated alike: order W-12 for BOM 7 without a name shows as
// "W-12 · BOM #7".
std::string buildLabel(const BuildOrder& b) {
  return b.orderNumber + " · " +
         (b.bomName && !b.bomName->empty() ? *b.bomName : "BOM #" + std::to_string(b.bomId));
}

// The value of the drop-down that means "no build".
constexpr std::int64_t kReceiveOnly = 0;

// The text controllers are released in dispose and their pointers are null from then on, so the
// coroutines test mounted() after waiting and before they touch a box. A new coroutine here has to
// do the same.
class ChassisReceiveState : public State<ChassisReceiveScreen> {
 public:
  void initState() override {
    services_ = ChassisScreenServices::current();
    _bootstrap();
  }
  void dispose() override {
    for (Controller* c : {&vin_, &year_, &make_, &model_, &trim_, &color_, &plate_, &mileage_,
                          &nickname_, &notes_, &machineSerial_, &jobRef_})
      c->reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const AppLocalizations l10n = AppLocalizations::of(context);
    std::vector<Widget> column;
    column.push_back(Text(
        "Scan the chassis VIN when it arrives. It goes into inventory until the build starts, and "
        "can be reassigned if the sale is canceled.",
        {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));

    std::vector<DropdownMenuItem<std::int64_t>> items{
        {kReceiveOnly, Text("Receive only — assign later")}};
    // Notes whether the chosen build is among the offered ones, so that it is added below just
    // when the list lacks it and does not appear twice.
    bool selectedListed = false;
    for (const auto& b : open_) {
      selectedListed = selectedListed || (selected_ && selected_->id == b.id);
      items.push_back({b.id, Text(buildLabel(b), {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
    }
    // A build opened from its detail screen is shown even when it is no longer offered.
    if (selected_ && !selectedListed)
      items.push_back({selected_->id,
                       Text(buildLabel(*selected_), {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
    std::vector<Widget> extra{
        Text("Assign to build (optional)", {.style = theme.bodyMedium().merge({.fontWeight = 600})}),
        DropdownButton<std::int64_t>({
            .key = ValueKey("chassis-build"),
            .value = selected_ ? std::optional<std::int64_t>(selected_->id) : std::nullopt,
            .items = std::move(items),
            .onChanged = [this](std::optional<std::int64_t> id) { _select(id); },
            .hint = Text("Hold in inventory only"),
            .isExpanded = true,
        }),
        InkWell({.key = ValueKey("chassis-customer"),
                 .onTap = [this] { _pickClient(); },
                 .child = Container(
                     {.padding = EdgeInsets::symmetric(14, 12),
                      .decoration = BoxDecoration{.border = Border::all({.color = theme.alternate()}),
                                                  .borderRadius = BorderRadius::circular(8)},
                      .child = client_ ? Text(client_->label, {.key = ValueKey("chassis-customer-label")})
                                       : Text("Select customer (optional)",
                                              {.style = theme.bodyMedium().merge(
                                                   {.color = theme.secondaryText()})})})}),
        TextField({.key = ValueKey("chassis-machine-serial"),
                   .controller = machineSerial_,
                   .decoration = {.hintText = "Job / machine serial"}}),
        TextField({.key = ValueKey("chassis-job-ref"),
                   .controller = jobRef_,
                   .decoration = {.hintText = "Job ref (optional)"}}),
    };
    // There is no history label until the settings have loaded, and then only if a provider is
    // configured and turned on for vehicle forms.
    std::optional<std::string> historyLabel;
    if (config_ && config_->isConfigured() && config_->showOnVehicleForms)
      historyLabel = l10n.checkOwnershipHistory(config_->providerLabel());
    // The shared vehicle form, with the build, customer and job boxes added at its end. Its
    // nickname box is labelled as the customer on this page, but the text still goes out as the
    // nickname.
    column.push_back(VehicleIntakeFields({
        .vinController = vin_,
        .yearController = year_,
        .makeController = make_,
        .modelController = model_,
        .trimController = trim_,
        .colorController = color_,
        .plateController = plate_,
        .mileageController = mileage_,
        .nicknameController = nickname_,
        .notesController = notes_,
        .busy = lookingUp_ || receiving_,
        .onScanVin = [this] { _scanVin(); },
        .onLookUp = [this] { _lookupVin(); },
        .onPlateScanned = [this](const std::string& plate) { plate_->setText(plate); },
        .onScanSpecTag = [this] { _scanSpecTag(); },
        .statusMessage = message_,
        .onVinChanged =
            [this] {
              // The message may speak of the VIN as it was before the edit, so typing drops it;
              // the test spares a rebuild on each keystroke when there is no message.
              if (message_) setState([&] { message_.reset(); });
            },
        .historyLabel = historyLabel,
        .onOpenHistory = [this] { _openPaidHistory(); },
        .trailingChildren = std::move(extra),
        .nicknameLabel = l10n.customer(),
    }));
    // With an empty action while a receipt is under way, a second tap has nothing to start, which
    // keeps the same chassis from being sent twice.
    column.push_back(WxButton({.key = ValueKey("chassis-receive"),
                               .text = receiving_ ? "Receiving…" : "Receive chassis",
                               .onPressed = receiving_ ? AsyncAction()
                                                       : AsyncAction([this]() -> base::Future<void> {
                                                           return _receive().future();
                                                         }),
                               .options = {.height = 50, .width = kUnbounded,
                                           .color = theme.primary(),
                                           .borderRadius = BorderRadius::circular(12)}}));
    column.push_back(Text("In inventory", {.style = theme.titleMedium()}));
    // loading_ covers a failed load too: with loadError_ set the page shows the error and a retry,
    // without it the spinner. Retry therefore only has to clear loadError_ to bring the spinner
    // back before it loads again.
    if (loading_) {
      if (loadError_) {
        column.push_back(PickerLoadError("chassis", "Could not load the builds and chassis.",
                                         *loadError_, [this] {
                                           setState([&] { loadError_.reset(); });
                                           _bootstrap();
                                         }));
      } else {
        column.push_back(Center(CircularProgressIndicator({.key = ValueKey("chassis-loading")})));
      }
    } else if (stock_.empty()) {
      column.push_back(Text("No chassis on hand yet.",
                            {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
    } else {
      for (const auto& item : stock_) column.push_back(card(context, item));
    }
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Receive chassis",
            .leading = baltruneAppBarBack(context, "/make"),
        }),
        .body = SingleChildScrollView({.key = ValueKey("chassis-form"),
                                       .padding = EdgeInsets::all(16),
                                       .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                        .spacing = 12,
                                                        .children = std::move(column)})}),
    });
  }

 private:
  // A chassis without a build offers Assign, and one with a build offers a way to open it. The lot
  // id makes the keys, and the Assign callback holds its own copy of the item because stock_ may
  // be reloaded before the tap.
  Widget card(BuildContext& context, const ChassisStockItem& item) {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    const bool available = !item.buildOrderId;
    const std::string key = std::to_string(item.lotId);
    Widget action;
    if (available) {
      action = TextButton({.key = ValueKey("chassis-assign-" + key),
                           .onPressed = [this, item] { _assignStock(item); },
                           .child = Text("Assign")});
    } else {
      const std::int64_t build = *item.buildOrderId;
      action = IconButton({.key = ValueKey("chassis-open-" + key),
                           .onPressed =
                               [ctx, build] {
                                 (void)Router::of(*ctx).push("/build-orders/" + std::to_string(build));
                               },
                           .tooltip = "Open build",
                           .child = Icon(Icons::open_in_new)});
    }
    return Card({.margin = EdgeInsets::all(0),
                 .child = ListTile({.key = ValueKey("chassis-card-" + key),
                                         .title = Text(item.serialNumber, {.style = theme.bodyLarge().merge(
                                                                               {.fontWeight = 700})}),
                                         .subtitle = Text(item.identityLabel() + " · " +
                                                          (available ? "Available"
                                                                     : "Assigned: " + item.orderNumber.value_or(""))),
                                         .trailing = std::move(action)})});
  }

  // Gathers everything before changing any state, so a failure in the third call does not leave
  // new builds beside old stock. It runs again after a receipt into stock, and resets the chosen
  // build to the one the page was opened with, or to none.
  Task<> _bootstrap() {
    try {
      const std::vector<BuildOrder> all = co_await services_.listBuildOrders();
      std::vector<BuildOrder> open = openBuildsForChassis(all, widget().buildOrderId);
      std::optional<BuildOrder> selected;
      // Searched among all builds and not just the open ones, so a build that is no longer offered
      // is still selected when the page was opened for it.
      if (widget().buildOrderId)
        for (const auto& b : all)
          if (b.id == *widget().buildOrderId) selected = b;
      std::vector<ChassisStockItem> stock = co_await services_.listChassisStock();
      VinHistoryConfig config = co_await services_.historyConfig();
      if (!mounted()) co_return;
      setState([&] {
        open_ = std::move(open);
        selected_ = selected;
        // The two boxes are overwritten only when the page's own build was found; otherwise what
        // was typed in them survives a reload.
        if (selected) {
          machineSerial_->setText(selected->machineSerial.value_or(""));
          jobRef_->setText(selected->jobRef.value_or(""));
        }
        stock_ = std::move(stock);
        config_ = std::move(config);
        loading_ = false;
      });
    } catch (...) {
      if (!mounted()) co_return;
      const std::string text = failureText(std::current_exception());
      setState([&] {
        // Set although loading has ended, because build looks at loadError_ only inside the
        // loading_ branch. After an earlier load that worked the flag is false, and the error
        // would stay hidden behind the stock list.
        loading_ = true;
        loadError_ = text;
      });
    }
  }

  // The receive-only item's 0 is looked up like any other id and, matching no build, clears the
  // choice. The second test lets a selected build that is not in open_ be picked again without
  // being lost.
  void _select(std::optional<std::int64_t> id) {
    std::optional<BuildOrder> chosen;
    for (const auto& b : open_)
      if (id && b.id == *id) chosen = b;
    if (!chosen && selected_ && id && selected_->id == *id) chosen = selected_;
    setState([&] { selected_ = chosen; });
  }

  Task<> _pickClient() {
    auto picked = co_await services_.pickClient(context());
    if (!mounted() || !picked) co_return;
    setState([&] { client_ = std::move(picked); });
  }

  std::optional<std::string> vinProblem(const std::string& vin) {
    if (auto problem = VinDecodeService::validateVin(vin))
      return AppLocalizations::of(context()).localizeVinValidation(*problem);
    return std::nullopt;
  }

  Task<> _scanVin() {
    const AppLocalizations l10n = AppLocalizations::of(context());
    const auto code = co_await BarcodeScannerScreen::show(
        context(), l10n.scanVin(), {.expectVin = true, .hint = l10n.scanVinHint()});
    if (!mounted() || !code) co_return;
    vin_->setText(vinFromScan(*code));
    _lookupVin();
  }

  // Checks the VIN, looks it up and copies what came back into the boxes. Make, model, year and
  // trim that the answer lacks keep their present text, so typed values survive a partial answer,
  // and a failed lookup leaves the boxes alone.
  Task<> _lookupVin() {
    if (auto problem = vinProblem(vin_->text())) {
      setState([&] { message_ = *problem; });
      co_return;
    }
    const AppLocalizations l10n = AppLocalizations::of(context());
    setState([&] {
      lookingUp_ = true;
      message_.reset();
    });
    const VinLookup lookup = co_await lookUpVin(vin_->text());
    if (!mounted()) co_return;
    setState([&] {
      lookingUp_ = false;
      if (!lookup.result) {
        message_ = "VIN lookup failed: " + lookup.failure;
        return;
      }
      const VinDecodeResult& r = *lookup.result;
      vin_->setText(r.vin);
      if (r.modelYear) year_->setText(std::to_string(*r.modelYear));
      if (r.make) make_->setText(*r.make);
      if (r.model) model_->setText(*r.model);
      if (r.trim && !r.trim->empty()) trim_->setText(*r.trim);
      // The most specific message wins: the body class if there is one, else the note on year,
      // make and model, else the decoder's own error text or, without that, a request to fill in
      // the blanks.
      if (r.bodyClass) {
        message_ = l10n.filledFromVin(*r.bodyClass);
      } else if (r.hasIdentity()) {
        message_ = l10n.filledYearMakeModelFromVin();
      } else {
        message_ = r.errorText.value_or("VIN looked up; enter make and model if they stayed blank.");
      }
    });
  }

  Task<> _scanSpecTag() {
    const auto result = co_await VehicleTagScannerScreen::show(*this);
    if (!mounted() || !result || !result->hasUsefulData()) co_return;
    const std::string added = AppLocalizations::of(context()).addedTireTagToNotes();
    setState([&] {
      notes_->setText(VehicleTagOcrService::mergeIntoNotes(notes_->text(), *result));
      // The paint code goes in only when it is not blank and the colour box is, so a colour
      // entered earlier is kept.
      if (result->paintCode && !trimmedText(*result->paintCode).empty() &&
          trimmedText(color_->text()).empty())
        color_->setText(*result->paintCode);
      message_ = added;
    });
  }

  Task<> _openPaidHistory() {
    if (auto problem = vinProblem(vin_->text())) {
      setState([&] { message_ = *problem; });
      co_return;
    }
    const bool opened = co_await services_.openReport(vin_->text());
    // Stays silent when the report opened, and also when no settings are loaded, since the message
    // needs the provider's name.
    if (!mounted() || opened || !config_) co_return;
    const std::string text =
        AppLocalizations::of(context()).couldNotOpenHistoryProvider(config_->providerLabel());
    setState([&] { message_ = text; });
  }

  // Sends the form as one request. A thrown exception and an error inside the result end the same
  // way, in a snack bar with the boxes left as they were, so that the form can be sent again.
  Task<> _receive() {
    setState([&] { receiving_ = true; });
    std::optional<ChassisReceiveResult> result;
    std::optional<std::string> failure;
    // A year that is not a whole number goes out as none and does not stop the receipt; the
    // mileage below is treated the same way.
    const auto year = wholeNumber(year_->text());
    try {
      result = co_await services_.receiveChassis({
          .vin = vin_->text(),
          .buildOrderId = selected_ ? std::optional<std::int64_t>(selected_->id) : std::nullopt,
          .clientId = client_ ? client_->id : std::nullopt,
          .color = trimmedOrNone(color_->text()),
          .customerName = client_ && !client_->label.empty() ? std::optional(client_->label) : std::nullopt,
          .decoded = {.vin = vin_->text(),
                      .modelYear = year,
                      .make = trimmedOrNone(make_->text()),
                      .model = trimmedOrNone(model_->text()),
                      .trim = trimmedOrNone(trim_->text())},
          .jobRef = trimmedOrNone(jobRef_->text()),
          .machineSerial = trimmedOrNone(machineSerial_->text()),
          .mileage = wholeNumber(mileage_->text()),
          .nickname = nickname_->text(),
          .plate = plate_->text(),
          .notes = notes_->text(),
      });
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    // The order matters: after an exception result is empty, and testing failure first keeps it
    // from being dereferenced.
    if (failure || result->error) {
      snack(context(), failure ? *failure : *result->error);
      setState([&] { receiving_ = false; });
      co_return;
    }
    // The build named in the answer comes first, then the one chosen here; with neither, the
    // chassis went into stock. Build 7 chosen and none in the answer gives 7.
    const auto target = result->buildOrderId
                            ? result->buildOrderId
                            : (selected_ ? std::optional<std::int64_t>(selected_->id) : std::nullopt);
    const std::string vin = result->vin.value_or(vin_->text());
    if (!target) {
      snack(context(), "Chassis " + vin + " received into inventory.");
      setState([&] {
        for (const Controller* c : {&vin_, &year_, &make_, &model_, &trim_, &color_, &plate_,
                                    &mileage_, &nickname_, &notes_})
          (*c)->setText("");
        message_.reset();
        receiving_ = false;
      });
      _bootstrap();
      co_return;
    }
    co_await _offerSlip("Chassis received",
                        "VIN " + vin + " is in inventory and assigned to the build. Print the receive slip now?",
                        *target, /*reportSlipFailure=*/true);
    // _offerSlip moves on to the build's page, so the state may be gone by now. receiving_ stays
    // set until here, which keeps the receive button idle while the dialog is up.
    if (mounted()) setState([&] { receiving_ = false; });
  }

  // Needs a build chosen in the form above. The vehicle data comes from the stock item, while
  // customer, machine serial and job ref come from the form.
  Task<> _assignStock(ChassisStockItem item) {
    if (!selected_) {
      snack(context(), "Select a build order to assign this chassis.");
      co_return;
    }
    // Read before the wait, since the drop-down may change selected_ while the call runs, and the
    // slip and the next page must be for the build that was sent.
    const std::int64_t build = selected_->id;
    const auto refused = co_await services_.assignChassis(
        build, {.clientId = client_ ? client_->id : std::nullopt,
                .color = item.color,
                .customerName = client_ && !client_->label.empty() ? std::optional(client_->label)
                                                                   : std::nullopt,
                .decoded = {.vin = item.serialNumber,
                            .modelYear = item.year,
                            .make = item.make,
                            .model = item.model,
                            .trim = item.trim},
                .jobRef = trimmedOrNone(jobRef_->text()),
                .lotId = item.lotId,
                .machineSerial = trimmedOrNone(machineSerial_->text()),
                .partId = item.partId,
                .vin = item.serialNumber});
    if (!mounted()) co_return;
    if (refused) {
      snack(context(), *refused);
      co_return;
    }
    co_await _offerSlip("Chassis assigned", "Print the receive slip now?", build,
                        /*reportSlipFailure=*/false);
  }

  // Offers the slip, then leaves for the build's detail screen whatever was chosen.
  Task<> _offerSlip(std::string title, std::string body, std::int64_t build,
                                bool reportSlipFailure) {
    // The answer is optional: Later gives false, and a dialog closed without a choice gives no
    // value, so the comparison with true below prints only after a press on Print.
    const auto print = co_await showDialog<bool>(
        context(), {.builder = [title, body](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog({.title = Text(title),
                              .content = Text(body),
                              .actions = {TextButton({.key = ValueKey("slip-later"),
                                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                                      .child = Text("Later")}),
                                          FilledButton({.key = ValueKey("slip-print"),
                                                        .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                                        .child = Text("Print")})}});
        }});
    if (!mounted()) co_return;
    if (print == true) {
      const auto failed = co_await services_.printSlip(build);
      if (!mounted()) co_return;
      // A failed print is reported after receiving and passed over after assigning; either way the
      // page moves on to the build.
      if (failed && reportSlipFailure) snack(context(), *failed);
    }
    (void)Router::of(context()).replace("/build-orders/" + std::to_string(build));
  }

  ChassisScreenServices services_;
  Controller vin_ = TextEditingController::create(), year_ = TextEditingController::create(),
             make_ = TextEditingController::create(), model_ = TextEditingController::create(),
             trim_ = TextEditingController::create(), color_ = TextEditingController::create(),
             plate_ = TextEditingController::create(), mileage_ = TextEditingController::create(),
             nickname_ = TextEditingController::create(), notes_ = TextEditingController::create(),
             machineSerial_ = TextEditingController::create(),
             jobRef_ = TextEditingController::create();
  // One text shared by lookup results, VIN complaints, scan notes and history failures, with the
  // newest replacing the last.
  std::optional<std::string> message_;
  std::optional<VinHistoryConfig> config_;
  bool lookingUp_ = false;
  bool receiving_ = false;
  std::vector<BuildOrder> open_;
  std::optional<BuildOrder> selected_;
  std::optional<PickedClient> client_;
  std::vector<ChassisStockItem> stock_;
  std::optional<std::string> loadError_;
  bool loading_ = true;
};

}  // namespace

// Offers planned builds, and started ones whose chassis has not been issued, provided they have no
// chassis yet. The build the page was opened for is let through with a chassis, but its status
// must still fit: a planned build 7 that has a chassis is listed when routeBuild is 7 and left out
// when it is 8.
std::vector<BuildOrder> openBuildsForChassis(const std::vector<BuildOrder>& all,
                                             std::optional<std::int64_t> routeBuild) {
  std::vector<BuildOrder> open;
  for (const auto& b : all) {
    const bool offered = b.status == "planned" || (b.status == "in_progress" && !b.chassisIssuedAt);
    if (offered && (!b.hasChassis() || (routeBuild && b.id == *routeBuild))) open.push_back(b);
  }
  return open;
}

// Binds the live services. Each function fetches its singleton when it is called, so making the
// set touches none of them.
ChassisScreenServices ChassisScreenServices::app() {
  ChassisScreenServices s;
  s.listBuildOrders = [] { return BuildOrderService::instance().listBuildOrders(); };
  s.listChassisStock = [] { return ChassisIntakeService::instance().listChassisStock(); };
  s.receiveChassis = [](ChassisReceive r) {
    return ChassisIntakeService::instance().receiveChassis(std::move(r));
  };
  s.assignChassis = [](std::int64_t build, ChassisAssignment a) {
    return ChassisIntakeService::instance().assignChassisToBuild(build, std::move(a));
  };
  s.printSlip = [](std::int64_t build) { return ChassisIntakeService::instance().printChassisSlip(build); };
  s.historyConfig = [] { return VinHistoryService::instance().getConfig(); };
  s.openReport = [](std::string vin) { return VinHistoryService::instance().openReportForVin(std::move(vin)); };
  s.pickClient = [](BuildContext& context) -> base::Future<std::optional<PickedClient>> {
    // The chosen row is reduced to an id and a label. A sheet closed without a choice gives none,
    // and the page then keeps the customer it had.
    const auto row = co_await ClientSelectorSheet::show(context);
    if (!row) co_return std::nullopt;
    co_return PickedClient{row->id(), clientListLabel(row->companyName(), row->firstName(),
                                                      row->lastName(), "")};
  };
  return s;
}

// A replacement is taken whole: functions that a test leaves unset are not filled in from app().
ChassisScreenServices ChassisScreenServices::current() {
  return testServices() ? *testServices() : app();
}

// Passing none brings the live services back for pages opened afterwards; a page already open
// keeps the set it took in initState.
void ChassisScreenServices::setForTesting(std::optional<ChassisScreenServices> services) {
  testServices() = std::move(services);
}

std::shared_ptr<StateBase> ChassisReceiveScreen::createState() const {
  return std::make_shared<ChassisReceiveState>();
}

}  // namespace app
