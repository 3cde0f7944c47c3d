/*
 * Shows one row on a bill of materials that sums up the truck, chassis or tractor it is built for,
 * and opens a bottom sheet to edit it. The row reads the vehicle from the BOM in its props at each
 * build, combined with the company policy it loads when it first appears. A tap hands the sheet
 * copies of both and a save function. The sheet keeps the edits to itself until Save, collects
 * them into a new spec and closes with true once the write has succeeded. The row then calls
 * onChanged, and its own text changes when its owner passes in the updated BOM.
 */
#include "app/manufacturing/host_vehicle_bom_section.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/assembly_boms/host_vehicle_policy_service.h"
#include "app/utils/safe_numbers.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

const IconData kTruck{0xe558};

// The words the sheet and the row show for the host unit.
const char* const kMinimumLabel = "Minimum or preferred \x73pec";

// Text of nothing but spaces becomes no value, so an optional field is either absent or has
// something in it.
std::optional<std::string> trimmedOrNone(const std::string& text) {
  std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

// Serves both the choices in the sheet and the line that tells the company default. There is no
// default case, so a compiler can warn when a mode is added without a label; the last return
// covers a value outside the enum.
const char* prepEntryLabel(HostPrepChargeMode mode) {
  switch (mode) {
    case HostPrepChargeMode::none:
      return "No prep charge";
    case HostPrepChargeMode::tbd:
      return "Prep charge — amount TBD";
    case HostPrepChargeMode::fixed:
      return "Prep charge — set amount";
    case HostPrepChargeMode::inherit:
      return "Use company default";
  }
  return "";
}

// One brand row of the sheet; `serial` keys its widgets, so removing a row keeps the others' text.
struct BrandDraft {
  int serial = 0;
  // Shared with the text fields, so what is typed can be read back from here at save.
  std::shared_ptr<TextEditingController> brand, model, notes;

  // The brand stays a plain string and may be empty; a blank model or note becomes no value.
  // collect() decides whether the row is kept.
  HostVehicleBrand toBrand() const {
    return {.brand = trimmedText(brand->text()),
            .model = trimmedOrNone(model->text()),
            .notes = trimmedOrNone(notes->text())};
  }
};

// Builds the three fields of one brand. The serial goes into each key, as in host-brand-name-2,
// which ties a field to its draft and not to its place in the list. Without `removable` there is
// no close button and `remove` is not used.
Widget BrandFields(const BrandDraft& draft, bool removable, std::function<void()> remove) {
  const std::string n = std::to_string(draft.serial);
  std::vector<Widget> top{Expanded(
      {.child = TextField(
           {.key = ValueKey("host-brand-name-" + n),
            .controller = draft.brand,
            .decoration = {.labelText = "Brand", .hintText = "Freightliner, John Deere…"}})})};
  if (removable)
    top.push_back(IconButton({.key = ValueKey("host-brand-remove-" + n),
                              .onPressed = std::move(remove),
                              .tooltip = "Remove",
                              .child = Icon(Icons::close)}));
  return Padding(
      {.key = ValueKey("host-brand-" + n),
       .padding = EdgeInsets::fromLTRB(0, 0, 0, 12),
       .child = Column(
           {.crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min,
            .spacing = 8,
            .children = {
                Row({.children = std::move(top)}),
                TextField({.key = ValueKey("host-brand-model-" + n),
                           .controller = draft.model,
                           .decoration = {.labelText = "Model (optional)",
                                          .hintText = "M2 106, 6R 130…"}}),
                TextField({.key = ValueKey("host-brand-notes-" + n),
                           .controller = draft.notes,
                           .decoration = {
                               .labelText = "Notes (optional)",
                               .hintText = "CA, wheelbase, options you already kit for"}})}})});
}

// Holds copies of the vehicle and the policy, so a change behind the open sheet does not alter
// what is being edited. It closes with true after a successful save and without a value on Cancel.
class HostVehicleEditorSheet : public StatefulWidget {
 public:
  using Save = std::function<base::Future<void>(HostVehicleSpec)>;
  HostVehicleEditorSheet(HostVehicleSpec vehicle, HostVehiclePolicy policy, Save save)
      : vehicle(std::move(vehicle)), policy(std::move(policy)), save(std::move(save)) {}
  // The vehicle as it stood when the sheet was opened. The state fills its fields from it once and
  // takes the BOM's id and name from it again at save.
  HostVehicleSpec vehicle;
  HostVehiclePolicy policy;
  // Writes the sheet's result; the sheet closes only once it has succeeded.
  Save save;
  std::shared_ptr<StateBase> createState() const override;
};

// Keeps the edits in plain fields and text controllers. Hiding a part of the form therefore loses
// nothing, and nothing is written before Save.
class HostVehicleEditorSheetState : public State<HostVehicleEditorSheet> {
 public:
  void initState() override {
    const HostVehicleSpec& v = widget().vehicle;
    included_ = v.included;
    kind_ = v.kind;
    allowCustomer_ = v.allowCustomerSupplied;
    // A vehicle that is off and has no prep charge opens on the company default, so switching it
    // on starts from the policy. One that is already included with "No prep charge" keeps that
    // choice, and so does one that is off with another mode.
    prepMode_ = !v.included && v.prepChargeMode == HostPrepChargeMode::none
                    ? HostPrepChargeMode::inherit
                    : v.prepChargeMode;
    minimum_ = TextEditingController::create(v.minimumText.value_or(""));
    disclaimer_ = TextEditingController::create(v.disclaimer.value_or(""));
    // Without a stored amount the field starts empty, not at zero.
    amount_ = TextEditingController::create(
        v.prepChargeAmount ? hostVehicleAmountText(*v.prepChargeAmount) : std::string());
    for (const auto& b : v.brands) addBrand(b);
    // There is at least one row to type in. The remove button, which needs two rows, keeps it that
    // way.
    if (brands_.empty()) addBrand({});
  }

  Widget build(BuildContext& context) override {
    // The sheet's own context, passed down for the Cancel button; the builder's context is used to
    // look up the theme.
    BuildContext* ctx = &context;
    // Opens at its largest, 82 percent, and can be pulled down to 40. The content scrolls with the
    // controller the builder is given, and its width stops at 420 so that the fields do not
    // stretch on a wide screen.
    return DraggableScrollableSheet(
        {.key = ValueKey("host-vehicle-sheet"),
         .initialChildSize = 0.82,
         .minChildSize = 0.4,
         .maxChildSize = 0.82,
         .expand = false,
         .builder = [this, ctx](BuildContext& c, std::shared_ptr<ScrollController> scroll) {
           const auto& theme = WexloomTheme::of(c);
           return Container(
               {.decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                            .borderRadius = BorderRadius{16, 16, 0, 0}},
                .child = Column(
                    {.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {
                         Center(
                             Container({.decoration = BoxDecoration{.color = theme.alternate(),
                                                                    .borderRadius =
                                                                        BorderRadius::circular(2)},
                                        .width = 40,
                                        .height = 4,
                                        .margin = EdgeInsets::fromLTRB(0, 12, 0, 8)})),
                         Expanded({.child = SingleChildScrollView(
                                       {.key = ValueKey("host-vehicle-editor"),
                                        .controller = std::move(scroll),
                                        .padding = EdgeInsets::fromLTRB(16, 0, 16, 16),
                                        .child = Center(ConstrainedBox(
                                            {.constraints = BoxConstraints{.maxWidth = 420},
                                             .child = Column(
                                                 {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 8,
                                                  .children = content(theme, ctx)})}))})})}})});
         }});
  }

 private:
  // Takes the next serial, and a removed one is not used again: after removing 1 from 0, 1, 2, the
  // next row is 3. It does not call setState itself, because initState uses it too; a button has
  // to wrap it.
  void addBrand(const HostVehicleBrand& b) {
    brands_.push_back({.serial = nextSerial_++,
                       .brand = TextEditingController::create(b.brand),
                       .model = TextEditingController::create(b.model.value_or("")),
                       .notes = TextEditingController::create(b.notes.value_or(""))});
  }

  // Builds the spec to be saved from a fresh one, so a field added to HostVehicleSpec has to be
  // copied here or it is saved with its default. Fields hidden by the switch are collected as
  // well, so the brands and texts are still in the spec of a vehicle that is turned off.
  HostVehicleSpec collect() const {
    HostVehicleSpec out;
    out.included = included_;
    out.kind = kind_;
    out.minimumText = trimmedOrNone(minimum_->text());
    for (const auto& b : brands_) {
      HostVehicleBrand brand = b.toBrand();
      // Drops empty rows, such as the one the sheet adds when there are no brands.
      if (!brand.isEmpty()) out.brands.push_back(std::move(brand));
    }
    out.allowCustomerSupplied = allowCustomer_;
    out.disclaimer = trimmedOrNone(disclaimer_->text());
    out.prepChargeMode = prepMode_;
    // Read whatever the mode is, since the controller keeps its text while the field is hidden.
    out.prepChargeAmount = readNumber(amount_->text(), NumberKind::money);
    // The sheet has no control for this, so it goes out as a question still to be asked.
    out.supplyChoice = HostSupplyChoice::ask;
    // Not editable here; carried over from the vehicle the sheet was opened with.
    out.bomId = widget().vehicle.bomId;
    out.bomName = widget().vehicle.bomName;
    return out;
  }

  // Builds the sheet's whole list again after each setState. With the switch off that is the
  // heading, the switch and the buttons.
  std::vector<Widget> content(const WexloomTheme& theme, BuildContext* ctx) {
    auto note = [&](const std::string& text) {
      return Text(text, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})});
    };
    std::vector<Widget> out;
    out.push_back(Text("Truck, chassis & tractor", {.style = theme.titleLarge()}));
    out.push_back(note(
        "Farm implement shops can record a minimum tractor spec. Body builders can list preferred "
        "chassis brands. Turn this on to include it on customer quotes."));
    out.push_back(
        SwitchListTile({.key = ValueKey("host-vehicle-included"),
                        .value = included_,
                        .onChanged = [this](bool v) { setState([&] { included_ = v; }); },
                        .title = Text("Include on quotes for this machine"),
                        .subtitle = Text("Leave off if this build does not need a host unit")}));
    // These fields leave the tree when the switch goes off. Their text lives in the controllers,
    // so it is back when the switch is turned on again.
    if (included_) {
      // The dropdown works on string keys, so each kind is turned into its key here and back in
      // onChanged. A new kind has to be added to both lists.
      std::vector<DropdownMenuItem<std::string>> kinds;
      for (HostVehicleKind k : {HostVehicleKind::tractor, HostVehicleKind::chassis,
                                HostVehicleKind::truck, HostVehicleKind::any})
        kinds.push_back({.value = std::string(hostVehicleKindKey(k)),
                         .child = Text(std::string(hostVehicleKindLabel(k)))});
      out.push_back(DropdownButton<std::string>(
          {.key = ValueKey("host-vehicle-kind"),
           .value = std::string(hostVehicleKindKey(kind_)),
           .items = std::move(kinds),
           .onChanged =
               [this](std::optional<std::string> v) {
                 if (!v) return;
                 // Finds the kind whose key was picked; a key that matches none leaves the choice
                 // as it was.
                 for (HostVehicleKind k : {HostVehicleKind::tractor, HostVehicleKind::chassis,
                                           HostVehicleKind::truck, HostVehicleKind::any})
                   if (hostVehicleKindKey(k) == *v) setState([&] { kind_ = k; });
               },
           .decoration = {.labelText = "Host unit"},
           .isExpanded = true}));
      out.push_back(TextField({.key = ValueKey("host-vehicle-minimum"),
                               .controller = minimum_,
                               .decoration = {.labelText = kMinimumLabel,
                                              .hintText = "e.g. 90 PTO HP, 540/1000, CAT II · or "
                                                          "CA 84, 26k GVWR, diesel"},
                               .maxLines = 5,
                               .minLines = 2}));
      out.push_back(Text("Preferred brands", {.style = theme.titleMedium()}));
      out.push_back(
          note("Streamline quoting with the chassis or tractor brands you already set up for."));
      // Counted once for the whole list: with two rows both can be removed, and after that the one
      // left cannot.
      const bool removable = brands_.size() >= 2;
      for (const auto& draft : brands_) {
        // Copied for the callback, which runs long after this loop. A reference to the draft could
        // point at nothing by then, and an index would be off once an earlier row is gone.
        const int serial = draft.serial;
        out.push_back(BrandFields(draft, removable, [this, serial] {
          setState([&] {
            std::erase_if(brands_, [&](const BrandDraft& d) { return d.serial == serial; });
          });
        }));
      }
      out.push_back(Align(
          {.alignment = Alignments::centerLeft,
           .child =
               TextButton({.key = ValueKey("host-vehicle-add-brand"),
                           .onPressed = [this] { setState([&] { addBrand({}); }); },
                           .child = Row({.mainAxisSize = MainAxisSize::min,
                                         .spacing = 4,
                                         .children = {Icon(Icons::add), Text("Add brand")}})})}));
      out.push_back(SwitchListTile(
          {.key = ValueKey("host-vehicle-customer"),
           .value = allowCustomer_,
           .onChanged = [this](bool v) { setState([&] { allowCustomer_ = v; }); },
           .title = Text("Customer may supply the unit"),
           .subtitle =
               Text("Quote will ask whether they furnish the truck, chassis, or tractor")}));
      // The company's text, or the suggested one if that is missing or empty, shows as a hint and
      // not as content. A field left blank therefore saves no override.
      const auto& policyText = widget().policy.disclaimer;
      out.push_back(TextField(
          {.key = ValueKey("host-vehicle-disclaimer"),
           .controller = disclaimer_,
           .decoration = {.labelText = "Disclaimer (optional override)",
                          .hintText = policyText && !policyText->empty()
                                          ? *policyText
                                          : std::string(kSuggestedHostVehicleDisclaimer),
                          .helperText = "Leave blank to use the company default from Settings"},
           .maxLines = 5,
           .minLines = 2}));
      // Same pattern as the kinds, except that hostPrepChargeModeFrom turns the key back into a
      // mode.
      std::vector<DropdownMenuItem<std::string>> modes;
      for (HostPrepChargeMode m : {HostPrepChargeMode::none, HostPrepChargeMode::tbd,
                                   HostPrepChargeMode::fixed, HostPrepChargeMode::inherit})
        modes.push_back(
            {.value = std::string(hostPrepChargeModeKey(m)), .child = Text(prepEntryLabel(m))});
      out.push_back(DropdownButton<std::string>(
          {.key = ValueKey("host-vehicle-prep"),
           .value = std::string(hostPrepChargeModeKey(prepMode_)),
           .items = std::move(modes),
           .onChanged =
               [this](std::optional<std::string> v) {
                 if (v) setState([&] { prepMode_ = hostPrepChargeModeFrom(*v); });
               },
           .decoration = {.labelText = "Chassis / tractor prep charge"},
           .isExpanded = true}));
      // The form is in the tree for a fixed charge only. _save relies on this: under another mode
      // the key finds no form, and an amount left in the hidden field cannot block saving.
      if (prepMode_ == HostPrepChargeMode::fixed)
        out.push_back(
            Form({.key = amountForm_,
                  .child = NumberFormField(
                      {.key = ValueKey("host-vehicle-amount"),
                       .controller = amount_,
                       .decoration = {.labelText = "Prep charge amount", .prefixText = "$ "},
                       .rules = {.kind = NumberKind::money}})}));
      const HostVehiclePolicy& policy = widget().policy;
      // Tells what the company default amounts to, with the sum in brackets if it is a fixed one
      // with an amount. When the company charges nothing there is no line.
      if (prepMode_ == HostPrepChargeMode::inherit &&
          policy.prepChargeMode != HostPrepChargeMode::none) {
        std::string line = std::string("Company default: ") + prepEntryLabel(policy.prepChargeMode);
        if (policy.prepChargeMode == HostPrepChargeMode::fixed && policy.prepChargeAmount)
          line += " ($" + hostVehicleAmountText(*policy.prepChargeAmount) + ")";
        out.push_back(note(line));
      }
    }
    out.push_back(SizedBox({.height = 8}));
    // While a write is running Save has an empty callback, so a second tap cannot start another
    // one. Cancel keeps working.
    out.push_back(Row({.mainAxisAlignment = MainAxisAlignment::end,
                       .spacing = 8,
                       .children = {TextButton({.key = ValueKey("host-vehicle-cancel"),
                                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                                .child = Text("Cancel")}),
                                    FilledButton({.key = ValueKey("host-vehicle-save"),
                                                  .onPressed = saving_ ? std::function<void()>()
                                                                       : [this] { _save(); },
                                                  .child = Text("Save")})}}));
    return out;
  }

  // A refused write keeps the sheet open with what was entered, for another try.
  Task<> _save() {
    // The amount field stands only for a fixed charge.
    if (auto* form = amountForm_.currentState(); form && !form->validateAndSave()) co_return;
    // The rebuild turns the Save button off before the write begins.
    setState([&] { saving_ = true; });
    try {
      // The fields are collected before the wait, so what is typed during the write is not part of
      // it.
      co_await widget().save(collect());
    } catch (const std::exception& e) {
      // The sheet can be closed while the write is running; after that neither setState nor the
      // context may be used.
      if (!mounted()) co_return;
      // Turns Save on again for the next try.
      setState([&] { saving_ = false; });
      // Not waited for, so the function ends while the message is still on the screen.
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text(std::string("Save failed: ") + e.what()),
                    .duration = std::chrono::seconds(4)})));
      co_return;
    }
    // The true tells _edit that something was written.
    if (mounted()) Navigator::pop(context(), true);
  }

  // initState replaces these starting values with the vehicle's own, except for saving_.
  bool included_ = false, allowCustomer_ = true, saving_ = false;
  HostVehicleKind kind_ = HostVehicleKind::any;
  HostPrepChargeMode prepMode_ = HostPrepChargeMode::inherit;
  std::shared_ptr<TextEditingController> minimum_, disclaimer_, amount_;
  // Lets _save reach the amount's form, which is there for some of the time only.
  GlobalKey<FormState> amountForm_;
  // In the order shown and saved. Rows are told apart by serial, not by position.
  std::vector<BrandDraft> brands_;
  // Goes up only, also when rows are removed.
  int nextSerial_ = 0;
};

std::shared_ptr<StateBase> HostVehicleEditorSheet::createState() const {
  return std::make_shared<HostVehicleEditorSheetState>();
}

// Carries the props as they were given. The state reads them through widget() on each use, so a
// new BOM from the owner shows at the next build.
class HostVehicleBomSectionWidget : public StatefulWidget {
 public:
  explicit HostVehicleBomSectionWidget(HostVehicleBomSectionProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  HostVehicleBomSectionProps props;
  std::shared_ptr<StateBase> createState() const override;
};

// Keeps nothing but the policy. The vehicle is worked out from the BOM each time, so there is no
// second copy that could fall behind.
class HostVehicleBomSectionState : public State<HostVehicleBomSectionWidget> {
 public:
  // Starts the load without waiting for it; until it is done the row is built with a default
  // policy.
  void initState() override { _loadPolicy(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const HostVehicleSpec v = draft();
    std::string title, subtitle;
    if (v.included) {
      title = "Include " + toLowerText(std::string(hostVehicleKindLabel(v.kind))) + " on quotes";
      // The parts that apply, in a fixed order. Two brands, a customer who may supply the unit and
      // an open prep charge give the kind followed by "2 preferred · customer may supply · prep
      // TBD". The modes none and inherit add nothing.
      std::vector<std::string> items{std::string(hostVehicleKindLabel(v.kind))};
      if (!v.brands.empty()) items.push_back(std::to_string(v.brands.size()) + " preferred");
      if (v.allowCustomerSupplied) items.push_back("customer may supply");
      if (v.prepChargeMode == HostPrepChargeMode::tbd) items.push_back("prep TBD");
      if (v.prepChargeMode == HostPrepChargeMode::fixed) items.push_back("prep charged");
      // The separator goes before each part but the first, so none is left at the end.
      for (std::size_t i = 0; i < items.size(); ++i) subtitle += (i ? " · " : "") + items[i];
    } else {
      title = "Truck / chassis / tractor (not on quotes)";
      subtitle = "Optional — add preferred truck, chassis, or tractor info on quotes";
    }
    // Without a BOM there is nothing to save to, so the row is shown but gets an empty tap
    // callback.
    const bool tappable = widget().props.bom.has_value();
    return InkWell(
        {.key = ValueKey("host-vehicle-row"),
         .onTap = tappable ? std::function<void()>([this] { _edit(); }) : std::function<void()>(),
         .child = Padding(
             {.padding = EdgeInsets::symmetric(16, 12),
              .child = Row(
                  {.spacing = 12,
                   .children = {
                       Icon(kTruck,
                            {.color = v.included ? theme.primary() : theme.secondaryText()}),
                       Expanded(
                           {.child = Column(
                                {.crossAxisAlignment = CrossAxisAlignment::start,
                                 .mainAxisSize = MainAxisSize::min,
                                 .spacing = 2,
                                 .children = {Text(title, {.style = theme.titleSmall()}),
                                              Text(subtitle,
                                                   {.style = theme.bodySmall().merge(
                                                        {.color = theme.secondaryText()})})}})}),
                       Icon(Icons::chevron_right, {.color = theme.secondaryText()})}})})});
  }

 private:
  // The vehicle as the row shows it and the sheet starts with it. Without a BOM it is a default
  // spec; otherwise the BOM's fields are read together with the policy, so the result can change
  // once the policy has loaded.
  HostVehicleSpec draft() const {
    const auto& bom = widget().props.bom;
    if (!bom) return {};
    return HostVehicleSpec::fromBomMap(bom->toMap(), policy_);
  }

  Task<> _loadPolicy() {
    // Kept in a local, because the widget and its props can be replaced while the load is running.
    // Without a function in the props the policy service is asked.
    auto load = widget().props.loadPolicy;
    HostVehiclePolicy policy =
        co_await (load ? load() : HostVehiclePolicyService::instance().getPolicy());
    // The row may have left the screen during the load.
    if (!mounted()) co_return;
    setState([&] { policy_ = std::move(policy); });
  }

  Task<> _edit() {
    // A copy, since the props can change while the sheet is open and the save has to go to the BOM
    // it was opened for.
    const auto bom = widget().props.bom;
    if (!bom) co_return;
    const std::int64_t bomId = bom->id;
    auto update = widget().props.updateBom;
    // Captures the id and the function by value and not the state, so a save still works if the
    // row is gone by then. Without updateBom in the props it goes through BuildOrderService.
    HostVehicleEditorSheet::Save save = [bomId, update](HostVehicleSpec vehicle) {
      return update ? update(bomId, vehicle.toBomFields())
                    : BuildOrderService::instance().updateBom(bomId, vehicle.toBomFields());
    };
    // Taken now, so a policy that arrives later does not change the sheet that is already open.
    const HostVehicleSpec vehicle = draft();
    const HostVehiclePolicy policy = policy_;
    // Waits until the sheet closes. The builder has its own copies and can make the sheet again
    // without reading the row's state.
    auto saved = co_await showModalBottomSheet<bool>(
        context(), {.builder = [vehicle, policy, save](BuildContext&) -> Widget {
                      return make<HostVehicleEditorSheet>(vehicle, policy, save);
                    },
                    .isScrollControlled = true});
    // A sheet closed without saving gives no value, which counts as false. The mounted check comes
    // before widget() is touched, and onChanged may be left out by the owner.
    if (saved.value_or(false) && mounted() && widget().props.onChanged) widget().props.onChanged();
  }

  // A default policy until _loadPolicy has finished; setting it rebuilds the row.
  HostVehiclePolicy policy_;
};

std::shared_ptr<StateBase> HostVehicleBomSectionWidget::createState() const {
  return std::make_shared<HostVehicleBomSectionState>();
}

}  // namespace

// The way in from outside: the widget and state classes are private to this file, so callers work
// with the props alone.
Widget HostVehicleBomSection(HostVehicleBomSectionProps p) {
  return std::make_shared<HostVehicleBomSectionWidget>(std::move(p));
}

}  // namespace app
