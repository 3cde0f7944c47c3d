/*
 * Lists the tax profiles as cards and edits one at a time in a bottom sheet. The screen state
 * fills missing actions from the services, loads the list, and after a save, a new default or a
 * delete loads it again instead of patching its copy. The sheet keeps its own draft in text
 * controllers and flags; its _build() turns that draft into a profile, both for the live preview
 * and for the result it pops. The sheet itself stores nothing: _editProfile receives the popped
 * profile and saves it. Rates are percentages in the fields and fractions in a profile.
 */
#include "app/admin/tax_settings_screen.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/services/tax/tax_service.h"
#include "app/utils/money.h"
#include "app/utils/text_format.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/form.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

const IconData kBank{0xe84f}, kInfoOutline{0xe88f};

// previewTitle() spells this amount out as "$1,000", so the two must change together.
const Money kPreviewSubtotal = Money::fromInt(1000);

// The rate field's text for a stored fraction: whole percentages without decimals, others with
// three; nothing for a rate of 0 or less.
std::string percentText(const Money& rate) {
  if (rate <= Money()) return "";
  Money percent = rate * Money::fromInt(100);
  // A rate of 0.07 becomes 7, equals its rounded self and shows as "7"; 0.0825 becomes 8.25 and
  // shows as "8.250".
  return percent == percent.roundedTo(0) ? percent.toString(0) : percent.toString(3);
}

// The label for a card's two tax flags; the four returns cover each combination, so the order of
// the tests matters: the case for both must come first.
std::string whatIsTaxed(bool parts, bool services) {
  if (parts && services) return "Parts + services";
  if (parts) return "Parts only";
  if (services) return "Services only";
  return "Nothing taxable";
}

// Uses the same order of cases as whatIsTaxed(), and names the untaxed kind so that the preview
// amount is not taken for a whole invoice.
std::string previewTitle(bool parts, bool services) {
  if (parts && services) return "Preview on $1,000 taxable";
  if (parts) return "Preview on $1,000 parts (services untaxed)";
  if (services) return "Preview on $1,000 services (parts untaxed)";
  return "Preview (nothing taxable)";
}

std::string dollars(const Money& amount) {
  return "$" + amount.toString(2);
}

// The percent a rate field holds, as its number field reads it ("7", "7 %"); 0 while it holds
// none, for the live preview (the save refuses such a field).
Money percentTyped(const std::string& text) {
  // Decides whether the text counts as a percentage; the digits are read again below as Money,
  // which avoids a detour through double.
  const auto value = readNumber(text, NumberKind::percent);
  if (!value) return Money();
  std::string t = trimmedText(text);
  // Cuts one trailing percent sign and the space before it: "5.6 %" becomes "5.6", which Money can
  // parse.
  if (!t.empty() && t.back() == '%') t = trimmedText(t.substr(0, t.size() - 1));
  // The double is the fallback for text that readNumber accepts and Money::parse does not.
  return Money::parse(t).value_or(Money::fromDouble(*value));
}

// Makes a blank optional field no value at all instead of an empty text, so a city of "  " is
// stored like one that was never filled in.
std::optional<std::string> trimmedOrNone(const std::string& text) {
  std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

// One rate row of the editor; `serial` names its widgets and stays with the row.
struct RateDraft {
  int serial = 0;
  // The controllers hold the typed text. The fields are made anew on each build, so what the user
  // typed lives here, and _build() reads it from here.
  std::shared_ptr<TextEditingController> name;
  std::shared_ptr<TextEditingController> rate;
};

using ShopsLoader = std::function<base::Future<std::vector<OrganizationLocationsRow>>()>;

// The sheet for one profile, or for a new one when profile is empty. It closes with the edited
// TaxProfile as its result; closed in another way it gives no profile, and the caller then saves
// nothing.
class TaxProfileEditorSheet : public StatefulWidget {
 public:
  TaxProfileEditorSheet(std::optional<TaxProfile> profile, ShopsLoader shops)
      : profile(std::move(profile)), shops(std::move(shops)) {}
  std::optional<TaxProfile> profile;
  ShopsLoader shops;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the draft of one profile. The widget's profile is read at the start and for its id, and is
// not changed, so closing the sheet drops the edits.
class TaxProfileEditorSheetState : public State<TaxProfileEditorSheet> {
 public:
  void initState() override {
    const auto& p = widget().profile;
    // An absent value opens as an empty field; _build() turns an empty field back into an absent
    // value.
    auto field = [](std::optional<std::string> v) {
      return TextEditingController::create(v.value_or(""));
    };
    nameCtrl_ = field(p ? std::optional(p->name) : std::nullopt);
    // A stored profile without a country opens with "US" too, and saving it then stores that.
    countryCtrl_ = field(p ? p->country.value_or("US") : std::string("US"));
    stateCtrl_ = field(p ? p->stateRegion : std::nullopt);
    cityCtrl_ = field(p ? p->city : std::nullopt);
    notesCtrl_ = field(p ? p->notes : std::nullopt);
    if (p) {
      isDefault_ = p->isDefault;
      taxParts_ = p->taxParts;
      taxServices_ = p->taxServices;
      locationBasis_ = p->locationBasis;
      shopLocation_ = p->organizationLocationId;
      // Stored fractions become percent text here; _build() multiplies by 0.01 on the way back. So
      // 0.07 is edited as "7" and saved as 0.07.
      for (const auto& line : p->rates) addRate(line.name, percentText(line.rate));
    }
    // Covers a new profile and a stored one without rates: both start with two named rows whose
    // rate is still blank, so there is a row to type into.
    if (rates_.empty()) {
      addRate("State");
      addRate("City");
    }
    // Runs on after initState; until the shops arrive, shops_ is empty and the company location
    // choice is left out.
    _loadShops();
  }

  Widget build(BuildContext& context) override {
    // The sheet's own context, for the save button to pop with. The builder below gets a different
    // one, used for the theme.
    BuildContext* ctx = &context;
    // The heights are shares of the space available: the sheet opens at 92 % and can be dragged
    // between 50 % and 95 %. The scroll view takes the controller that the sheet hands to the
    // builder, not one of its own.
    return DraggableScrollableSheet(
        {.initialChildSize = 0.92,
         .minChildSize = 0.5,
         .maxChildSize = 0.95,
         .expand = false,
         .builder = [this, ctx](BuildContext& c, std::shared_ptr<ScrollController> scroll) {
           const auto& theme = WexloomTheme::of(c);
           return Container(
               {.decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                            .borderRadius = BorderRadius{16, 16, 0, 0}},
                .child = Column(
                    {.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {
                         header(theme),
                         Expanded({.child = SingleChildScrollView(
                                       {.key = ValueKey("tax-editor"),
                                        .controller = std::move(scroll),
                                        .padding = EdgeInsets::fromLTRB(20, 0, 20, 24),
                                        .child = Form(
                                            {.key = form_,
                                             .child = Column(
                                                 {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .children = content(theme, ctx)})})})})}})});
         }});
  }

 private:
  // Changes the list without setState, for use in initState, before the first build. Handlers go
  // through _addRate.
  void addRate(const std::string& name, const std::string& rate = "") {
    // The serial comes from a counter that does not go back, so a deleted row's number is not
    // given out again: after 0, 1 and 2, deleting 1 and adding a row leaves 0, 2 and 3.
    RateDraft draft{.serial = nextSerial_++,
                    .name = TextEditingController::create(name),
                    .rate = TextEditingController::create(rate)};
    rates_.push_back(std::move(draft));
  }

  // The same step for the buttons, with a rebuild so that the new row and the preview show up.
  void _addRate(const std::string& name) {
    setState([&] { addRate(name); });
  }

  Task<> _loadShops() {
    // A sheet opened without a loader works as if there were no shops.
    if (!widget().shops) co_return;
    try {
      auto rows = co_await widget().shops();
      setState([&] { shops_ = std::move(rows); });
    } catch (const std::exception&) {
      // Without the shops the company location choice is not offered.
    }
  }

  // Turns the draft into a profile without changing any state, so the preview can call it on each
  // build. It does not check the fields: a rate that cannot be read counts as 0 here, and the save
  // button validates the form before it calls this.
  TaxProfile _build() const {
    TaxProfile out;
    // The id of the edited profile is carried over; a new profile leaves here without one.
    if (widget().profile) out.id = widget().profile->id;
    std::string name = trimmedText(nameCtrl_->text());
    // A profile always gets a name: a blank field becomes "Tax profile".
    out.name = name.empty() ? "Tax profile" : name;
    out.country = trimmedOrNone(countryCtrl_->text());
    out.stateRegion = trimmedOrNone(stateCtrl_->text());
    out.city = trimmedOrNone(cityCtrl_->text());
    out.notes = trimmedOrNone(notesCtrl_->text());
    out.isDefault = isDefault_;
    out.taxParts = taxParts_;
    out.taxServices = taxServices_;
    out.locationBasis = locationBasis_;
    out.organizationLocationId = shopLocation_;
    const Money hundredth = *Money::parse("0.01");
    for (std::size_t i = 0; i < rates_.size(); ++i) {
      std::string rateName = trimmedText(rates_[i].name->text());
      Money percent = percentTyped(rates_[i].rate->text());
      // A row is dropped when it has neither a name nor a rate above 0. A named row at 0 % stays,
      // and a rate without a name is kept as "Tax".
      if (rateName.empty() && percent <= Money()) continue;
      // From percent to fraction, held between 0 and 1: 5.6 gives 0.056, 150 gives 1.5 and is cut
      // to 1, and -5 gives 0.
      Money rate = std::clamp(percent * hundredth, Money(), Money::fromInt(1));
      // The sort order is the row's place in the editor, so dropped rows leave gaps: with the
      // second of three rows blank, the others get 0 and 2. The order is still the one on screen.
      out.rates.push_back({.name = rateName.empty() ? "Tax" : rateName,
                           .rate = rate,
                           .sortOrder = static_cast<std::int64_t>(i)});
    }
    return out;
  }

  // The grab handle and the title stay put: dragging them resizes the sheet.
  Widget header(const WexloomTheme& theme) {
    return Padding(
        {.key = ValueKey("tax-editor-header"),
         .padding = EdgeInsets::fromLTRB(20, 8, 20, 12),
         .child = Column(
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .mainAxisSize = MainAxisSize::min,
              .children = {
                  Center(Container(
                      {.decoration = BoxDecoration{.color = theme.alternate(),
                                                   .borderRadius = BorderRadius::circular(2)},
                       .width = 40,
                       .height = 4,
                       .margin = EdgeInsets::fromLTRB(0, 4, 0, 12)})),
                  Text(widget().profile ? "Edit tax profile" : "New tax profile",
                       {.style = theme.headlineSmall()})}})});
  }

  // Builds the form's rows from the current draft. The local helpers capture by reference and are
  // used up within this call; what the widgets keep, such as redraw, captures this instead.
  std::vector<Widget> content(const WexloomTheme& theme, BuildContext* ctx) {
    // Rebuilds without changing a field: the text is already in its controller, and the rebuild
    // lets the preview read it.
    auto redraw = [this](const std::string&) { setState(); };
    // Without a changed callback, typing does not rebuild the sheet. That suits country, state,
    // city and notes, which the preview does not show; they are read from their controllers when
    // the profile is built.
    auto input = [&](const char* key, const char* label, std::shared_ptr<TextEditingController> c,
                     std::string hint = "", int lines = 1,
                     std::function<void(const std::string&)> changed = {}) {
      return TextField({.key = ValueKey(key),
                        .controller = std::move(c),
                        .decoration = {.labelText = label, .hintText = std::move(hint)},
                        .maxLines = lines,
                        .onChanged = std::move(changed)});
    };
    auto heading = [&](const char* text) {
      return Padding({.padding = EdgeInsets::fromLTRB(0, 12, 0, 4),
                      .child = Text(text, {.style = theme.titleMedium()})});
    };
    auto note = [&](const char* text) {
      return Text(text, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})});
    };

    std::vector<Widget> out;
    out.push_back(input("tax-editor-name", "Profile name", nameCtrl_, "e.g. Phoenix AZ · job sites",
                        1, redraw));
    out.push_back(SizedBox({.height = 8}));
    out.push_back(Row(
        {.spacing = 8,
         .children = {
             Expanded({.child = input("tax-editor-country", "Country", countryCtrl_)}),
             Expanded({.child = input("tax-editor-state", "State / region", stateCtrl_, "AZ")})}}));
    out.push_back(SizedBox({.height = 8}));
    out.push_back(input("tax-editor-city", "City (optional)", cityCtrl_, "Phoenix"));
    out.push_back(SizedBox({.height = 8}));
    out.push_back(input("tax-editor-notes", "Notes", notesCtrl_, "When to use this profile", 2));

    out.push_back(heading("Where this rate applies"));
    out.push_back(
        note("Shop = work done at your location. Customer = work at their address or job "
             "site (rates often differ)."));
    out.push_back(SizedBox({.height = 8}));
    // Looked up by the basis's index below, so the icons must stand in the order of those indexes,
    // with one for each value.
    const IconData basisIcons[] = {Icons::storefront, Icons::home, Icons::swap_horiz};
    std::vector<ButtonSegment> segments;
    // A segment's value is the basis's stored text, which the selection handler turns back into a
    // basis with fromString.
    for (TaxLocationBasis b : TaxLocationBasis::values())
      segments.push_back(
          {.value = b.storedText(), .label = b.editorLabel(), .icon = basisIcons[b.index()]});
    out.push_back(SegmentedButton(
        {.key = ValueKey("tax-editor-basis"),
         .segments = std::move(segments),
         .selected = {locationBasis_.storedText()},
         .onSelectionChanged = [this](std::vector<std::string> chosen) {
           // An empty selection is ignored, so one basis stays chosen.
           if (chosen.empty()) return;
           setState([&] { locationBasis_ = TaxLocationBasis::fromString(chosen.front()); });
         }}));

    // A link to a shop is offered when the work can take place at one, and once at least one shop
    // has been loaded.
    if (locationBasis_ != TaxLocationBasis::customer && !shops_.empty()) {
      // "" stands for no link; a linked shop that is no longer active shows no entry.
      std::vector<DropdownMenuItem<std::string>> items{
          {.value = "", .child = Text("Any company location")}};
      for (const auto& shop : shops_)
        items.push_back({.value = std::to_string(shop.id()), .child = Text(shop.displayLabel())});
      // Without a link the value is "", which matches the first entry, so the field shows "Any
      // company location" instead of nothing.
      std::optional<std::string> value =
          shopLocation_ ? std::to_string(*shopLocation_) : std::string();
      out.push_back(SizedBox({.height = 12}));
      out.push_back(
          DropdownButton<std::string>({.key = ValueKey("tax-editor-shop"),
                                       .value = value,
                                       .items = std::move(items),
                                       .onChanged =
                                           [this](std::optional<std::string> v) {
                                             // Both no value and "" remove the link. Other values
                                             // come from std::to_string(shop.id()) above, so
                                             // std::stoll can read them.
                                             setState([&] {
                                               if (!v || v->empty())
                                                 shopLocation_.reset();
                                               else
                                                 shopLocation_ = std::stoll(*v);
                                             });
                                           },
                                       .decoration = {.labelText = "Company location (optional)"},
                                       .isExpanded = true}));
      out.push_back(note("Link this profile to one shop when you have several."));
    }

    out.push_back(heading("What gets taxed"));
    out.push_back(
        note("Some areas tax parts/materials but not services. Uncheck what should stay "
             "untaxed."));
    // The checkbox reports an optional value; none counts as unchecked. The change also alters the
    // preview, its title and the warning below, all of them redrawn by the setState.
    out.push_back(CheckboxListTile(
        {.key = ValueKey("tax-editor-parts"),
         .value = taxParts_,
         .onChanged =
             [this](std::optional<bool> v) { setState([&] { taxParts_ = v.value_or(false); }); },
         .title = Text("Parts / materials"),
         .controlAffinity = ListTileControlAffinity::leading,
         .dense = true}));
    out.push_back(CheckboxListTile(
        {.key = ValueKey("tax-editor-services"),
         .value = taxServices_,
         .onChanged =
             [this](std::optional<bool> v) { setState([&] { taxServices_ = v.value_or(false); }); },
         .title = Text("Services / labor"),
         .controlAffinity = ListTileControlAffinity::leading,
         .dense = true}));
    // Both flags off is allowed and can be saved, so the form says what it leads to instead of
    // refusing it.
    if (!taxParts_ && !taxServices_)
      out.push_back(Text("With both unchecked, invoices using this profile will have $0 tax.",
                         {.style = theme.bodySmall().merge({.color = theme.error()})}));
    out.push_back(
        SwitchListTile({.key = ValueKey("tax-editor-default"),
                        .value = isDefault_,
                        .onChanged = [this](bool v) { setState([&] { isDefault_ = v; }); },
                        .title = Text("Default for new invoices"),
                        .dense = true}));

    out.push_back(
        Row({.children = {
                 Expanded({.child = heading("Stacked rates")}),
                 TextButton({.key = ValueKey("tax-editor-add-rate"),
                             .onPressed = [this] { _addRate("County"); },
                             .child = Row({.mainAxisSize = MainAxisSize::min,
                                           .spacing = 4,
                                           .children = {Icon(Icons::add), Text("Add rate")}})})}}));
    // The rates add up side by side: 5.6 % and 2.3 % of $1,000 are $56 and $23, so $79 together,
    // and the second is not taken from $1,056.
    out.push_back(note("Each rate applies to the taxable subtotal (not tax-on-tax)."));
    out.push_back(SizedBox({.height = 8}));
    // The last row cannot be removed: its delete button gets an empty handler. The editor
    // therefore keeps at least one row.
    const bool canRemove = rates_.size() > 1;
    for (const auto& draft : rates_) {
      const std::string n = std::to_string(draft.serial);
      // The delete handler keeps this number, not the row's index or a reference to the draft,
      // because both change meaning when other rows are removed.
      const int serial = draft.serial;
      // The keys are made from the serial, not the position, so that after a delete the remaining
      // rows keep their identity.
      out.push_back(Padding(
          {.key = ValueKey("tax-rate-" + n),
           .padding = EdgeInsets::fromLTRB(0, 0, 0, 8),
           .child =
               Row({.spacing = 8,
                    .children = {
                        Expanded({.flex = 3,
                                  .child = TextField({.key = ValueKey("tax-rate-name-" + n),
                                                      .controller = draft.name,
                                                      .decoration = {.labelText = "Name",
                                                                     .hintText = "State",
                                                                     .isDense = true},
                                                      .onChanged = redraw})}),
                        Expanded({.flex = 2,
                                  .child = NumberFormField(
                                      {.key = ValueKey("tax-rate-rate-" + n),
                                       .controller = draft.rate,
                                       .decoration = {.labelText = "Rate",
                                                      .suffixText = "%",
                                                      .isDense = true},
                                       .rules = {.kind = NumberKind::percent},
                                       .onChanged = redraw})}),
                        IconButton({.key = ValueKey("tax-rate-delete-" + n),
                                    .onPressed = canRemove ? std::function<void()>([this, serial] {
                                      setState([&] {
                                        // Serials are not repeated within a sheet, so this removes
                                        // one row at most.
                                        std::erase_if(rates_, [&](const RateDraft& d) {
                                          return d.serial == serial;
                                        });
                                      });
                                    })
                                                           : std::function<void()>(),
                                    .child = Icon(Icons::delete_outline)}),
                    }})}));
    }
    std::vector<Widget> chips;
    // Each button adds a row with its name already filled in. The handler keeps the bare pointer,
    // which is fine for string literals, as they last as long as the program. A name may be added
    // more than once.
    for (const char* name : {"State", "City", "County", "Country"})
      chips.push_back(Chip({.key = ValueKey(std::string("tax-editor-chip-") + name),
                            .label = Text(std::string("+ ") + name),
                            .onPressed = [this, name] { _addRate(name); }}));
    out.push_back(Wrap({.spacing = 8, .runSpacing = 4, .children = std::move(chips)}));
    out.push_back(SizedBox({.height = 16}));
    out.push_back(preview(theme));
    out.push_back(SizedBox({.height = 16}));
    out.push_back(
        make<WxButtonWidget>(WxButtonProps{.key = ValueKey("tax-editor-save"),
                                           .text = "Save profile",
                                           .onPressed = [this, ctx]() -> base::Future<void> {
                                             // A rate that cannot be read keeps the sheet open
                                             // with the reason under it, never saved as 0 %.
                                             if (form_.currentState() &&
                                                 !form_.currentState()->validate())
                                               co_return;
                                             // Closes the sheet with the finished profile;
                                             // _editProfile, waiting on the sheet, gets it and
                                             // does the saving. The profile is built before the
                                             // pop, while the controllers are still there.
                                             Navigator::pop(*ctx, _build());
                                             co_return;
                                           },
                                           .options = {.height = 48, .width = kUnbounded}}));
    return out;
  }

  // Runs the draft through the same _build() as the save, so clamped rates and dropped rows show
  // here as they would be stored. While a rate is half typed and unreadable it counts as 0.
  Widget preview(const WexloomTheme& theme) {
    // An empty list of lines makes the profile's flags count, as they do on invoices.
    TaxComputation tax =
        TaxService::computeFromProfile(_build(), kPreviewSubtotal, std::vector<TaxableLineHint>{});
    // Lays out a label and an amount on one line; the style is optional so that the total can
    // stand out while the lines use the theme's body text.
    auto row = [&](std::string label, std::string amount, std::optional<TextStyle> style = {}) {
      TextStyle s = style.value_or(theme.bodyMedium());
      return Row({.children = {Expanded({.child = Text(std::move(label), {.style = s})}),
                               Text(std::move(amount), {.style = s})}});
    };
    std::vector<Widget> rows{
        Text(previewTitle(taxParts_, taxServices_), {.style = theme.titleSmall()}),
        SizedBox({.height = 8})};
    // The lines and the total both come from the one computation, so nothing is added up here.
    for (const auto& line : tax.breakdown)
      rows.push_back(
          row(line.name + " (" + TaxService::rateLabel(line.rate) + ")", dollars(line.amount)));
    rows.push_back(Divider());
    rows.push_back(row("Total tax (" + TaxService::rateLabel(tax.combinedRate) + ")",
                       dollars(tax.totalTax),
                       theme.bodyMedium().merge({.color = theme.primary(), .fontWeight = 700})));
    return Container(
        {.key = ValueKey("tax-editor-preview"),
         .padding = EdgeInsets::all(12),
         .decoration = BoxDecoration{.color = theme.primaryBackground(),
                                     .border = Border::all({.color = theme.alternate()}),
                                     .borderRadius = BorderRadius::circular(12)},
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .mainAxisSize = MainAxisSize::min,
                          .spacing = 4,
                          .children = std::move(rows)})});
  }

  // Created in initState and null before it; the fields and this state share them.
  std::shared_ptr<TextEditingController> nameCtrl_, countryCtrl_, stateCtrl_, cityCtrl_, notesCtrl_;
  bool isDefault_ = false;
  bool taxParts_ = true;
  bool taxServices_ = true;
  TaxLocationBasis locationBasis_ = TaxLocationBasis::customer;
  // The id of the linked shop; empty means the profile is tied to no particular one.
  std::optional<std::int64_t> shopLocation_;
  // Filled by _loadShops. Empty while loading, after a failure and when there are none: the form
  // treats the three alike.
  std::vector<OrganizationLocationsRow> shops_;
  // In screen order, which _build() stores as the sort order.
  std::vector<RateDraft> rates_;
  int nextSerial_ = 0;
  // Reaches the form's state from the save button, to run the validation of its fields.
  GlobalKey<FormState> form_;
};

std::shared_ptr<StateBase> TaxProfileEditorSheet::createState() const {
  return std::make_shared<TaxProfileEditorSheetState>();
}

// A small rounded label on a profile card.
Widget MetaChip(const WexloomTheme& theme, const std::string& text) {
  return Container({.padding = EdgeInsets::symmetric(8, 3),
                    .decoration = BoxDecoration{.color = theme.primaryBackground(),
                                                .border = Border::all({.color = theme.alternate()}),
                                                .borderRadius = BorderRadius::circular(10)},
                    .child = Text(text, {.style = theme.labelSmall()})});
}

// Holds the loaded profiles and runs the actions on them. The edit, default and delete steps are
// coroutines that end by loading the list again, so the cards show what the service returns, such
// as which profile is the default now.
class TaxSettingsScreenState : public State<TaxSettingsScreen> {
 public:
  // Replaces just the actions that were left empty, so a test can set a few and keep the rest. The
  // fill must come before _load(), which calls actions_.list without checking it.
  void initState() override {
    actions_ = widget().actions;
    auto& tax = TaxService::instance();
    // Asks for a forced refresh, because the list is loaded again right after a change and must
    // show it. The lambda refers to the service instance, not to the local name, so it can be kept
    // after initState.
    if (!actions_.list) actions_.list = [&tax] { return tax.listProfiles({.forceRefresh = true}); };
    if (!actions_.save)
      actions_.save = [&tax](TaxProfile p) { return tax.saveProfile(std::move(p)); };
    if (!actions_.setDefault)
      actions_.setDefault = [&tax](std::int64_t id) { return tax.setDefaultProfile(id); };
    if (!actions_.remove)
      actions_.remove = [&tax](std::int64_t id) { return tax.deleteProfile(id); };
    if (!actions_.activeShops)
      actions_.activeShops = [] { return OrganizationLocationService::instance().listActive(); };
    if (!actions_.openLocations)
      actions_.openLocations = [](BuildContext& c) { (void)Router::of(c).push("/shop-locations"); };
    _load();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    // Shared by the app bar button and the floating button: an edit without a profile is a new
    // one.
    auto add = [this] { _editProfile(std::nullopt); };
    return Scaffold({
        .appBar = BaltruneAppBar(
            {.title = "Tax Settings",
             .actions = {IconButton({.key = ValueKey("tax-settings-add"),
                                     .onPressed = add,
                                     .tooltip = "Add tax profile",
                                     .child = Icon(Icons::add)})},
             .leading = IconButton({.key = ValueKey("tax-settings-back"),
                                    .onPressed = [ctx] { (void)Navigator::maybePop(*ctx); },
                                    .child = Icon(Icons::arrow_back)})}),
        .body = loading_ ? Center(CircularProgressIndicator()) : list(context),
        .floatingActionButton = FloatingActionButton::extended({.key = ValueKey("tax-settings-fab"),
                                                                .onPressed = add,
                                                                .icon = Icon(Icons::add),
                                                                .label = Text("Add profile")}),
    });
  }

 private:
  // Builds the page below the app bar: the explanation, the link to the company locations, then
  // either the empty notice or the cards. It is not called while loading_ is set, so an empty
  // profiles_ here means that there are none or that the load failed.
  Widget list(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    std::vector<Widget> children;
    children.push_back(Container(
        {.padding = EdgeInsets::all(12),
         .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                     .border = Border::all({.color = theme.alternate()}),
                                     .borderRadius = BorderRadius::circular(12)},
         .child = Row(
             {.crossAxisAlignment = CrossAxisAlignment::start,
              .spacing = 10,
              .children = {
                  Icon(kInfoOutline, {.color = theme.primary()}),
                  Expanded({.child = Text("Save a tax profile for each work area. Choose parts vs "
                                          "services, shop vs customer situs, and optionally link a "
                                          "profile to one of your company locations (Settings → "
                                          "Shop locations). Rates stack on the taxable subtotal.",
                                          {.style = theme.bodyMedium()})})}})}));
    children.push_back(
        Row({.children = {
                 TextButton({.key = ValueKey("tax-settings-locations"),
                             .onPressed = [this, ctx] { actions_.openLocations(*ctx); },
                             .child = Row({.mainAxisSize = MainAxisSize::min,
                                           .spacing = 6,
                                           .children = {Icon(Icons::storefront),
                                                        Text("Manage company locations")}})})}}));
    if (profiles_.empty()) {
      children.push_back(Padding(
          {.padding = EdgeInsets::symmetric(16, 32),
           .child = Column(
               {.mainAxisSize = MainAxisSize::min,
                .spacing = 10,
                .children = {
                    Icon(kBank, {.size = 48, .color = theme.secondaryText()}),
                    Text("No tax profiles yet", {.style = theme.titleMedium()}),
                    Text("Add one for each place you work — for example “Arizona "
                         "statewide” or “Phoenix city”.",
                         {.style = theme.bodyMedium(), .textAlign = TextAlign::center}),
                    make<WxButtonWidget>(WxButtonProps{.key = ValueKey("tax-settings-add-first"),
                                                       .text = "Add first profile",
                                                       .onPressed = [this]() -> base::Future<void> {
                                                         // Not awaited, so the button's future ends without
                                                         // waiting for the sheet to be closed.
                                                         _editProfile(std::nullopt);
                                                         co_return;
                                                       },
                                                       .options = {.height = 44}})}})}));
    }
    for (const auto& profile : profiles_) children.push_back(card(theme, profile));
    return ListView({.key = ValueKey("tax-settings-list"),
                     .padding = EdgeInsets::fromLTRB(16, 16, 16, scrollBottomInset(context, 96)),
                     .children = std::move(children)});
  }

  // Draws one profile. The handlers take copies of it, because reload() replaces profiles_ and a
  // reference into the old list would dangle while a sheet or dialog is open.
  Widget card(const WexloomTheme& theme, const TaxProfile& profile) {
    // The id goes into the keys of the card and its menu: profile 2 gets "tax-profile-2". One
    // without an id uses "new".
    const std::string id = profile.id ? std::to_string(*profile.id) : "new";
    std::vector<Widget> header{Expanded(
        {.child = Text(profile.name, {.style = theme.titleMedium().merge({.fontWeight = 700})})})};
    if (profile.isDefault)
      header.push_back(Container(
          {.padding = EdgeInsets::symmetric(8, 2),
           .decoration =
               BoxDecoration{.color = theme.primary(), .borderRadius = BorderRadius::circular(8)},
           .child =
               Text("Default", {.style = theme.labelSmall().merge({.color = Colors::white})})}));
    header.push_back(PopupMenuButton({
        .key = ValueKey("tax-profile-menu-" + id),
        .itemBuilder =
            [isDefault = profile.isDefault](BuildContext&) {
              // The default profile's menu leaves out "Make default"; there is no entry for taking
              // the default away, apart from the switch in the editor.
              std::vector<PopupMenuItem> items{{"edit", Text("Edit")}};
              if (!isDefault) items.push_back({"default", Text("Make default")});
              items.push_back({"delete", Text("Delete")});
              return items;
            },
        .onSelected =
            [this, profile](const std::string& choice) {
              // The choice is the value given to the menu entry above, so the two lists of names
              // must match. A value that fits none does nothing.
              if (choice == "edit") _editProfile(profile);
              if (choice == "default") _makeDefault(profile);
              if (choice == "delete") _deleteProfile(profile);
            },
        .icon = Icon(Icons::more_vert),
    }));

    std::vector<Widget> rows{Row({.spacing = 8, .children = std::move(header)})};
    // A profile without a location hint gets no line at all, instead of an empty one.
    if (auto hint = profile.locationHint(); !hint.empty())
      rows.push_back(
          Text(hint, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    rows.push_back(Padding(
        {.padding = EdgeInsets::symmetric(0, 6),
         .child = Wrap({.spacing = 6,
                        .runSpacing = 4,
                        .children = {MetaChip(theme, profile.locationBasis.cardLabel()),
                                     MetaChip(theme, whatIsTaxed(profile.taxParts,
                                                                 profile.taxServices))}})}));
    // Says outright that nothing is charged; the loop below adds no line for such a profile, and
    // the Combined row still follows.
    if (profile.rates.empty()) rows.push_back(Text("No rates (0%)", {.style = theme.bodyMedium()}));
    for (const auto& line : profile.rates)
      rows.push_back(Row(
          {.children = {Expanded({.child = Text(line.name, {.style = theme.bodyMedium()})}),
                        Text(TaxService::rateLabel(line.rate), {.style = theme.bodyMedium()})}}));
    rows.push_back(Divider({.height = 12}));
    TextStyle strong = theme.bodyMedium().merge({.color = theme.primary(), .fontWeight = 700});
    rows.push_back(Row(
        {.children = {Expanded({.child = Text("Combined", {.style = strong})}),
                      Text(TaxService::rateLabel(profile.combinedRate()), {.style = strong})}}));
    return Card(
        {.key = ValueKey("tax-profile-" + id),
         .margin = EdgeInsets::fromLTRB(0, 6, 0, 6),
         .child = InkWell(
             {.onTap = [this, profile] { _editProfile(profile); },
              .borderRadius = BorderRadius::circular(12),
              .child = Padding({.padding = EdgeInsets::all(14),
                                .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .spacing = 2,
                                                 .children = std::move(rows)})})})});
  }

  // The notice is not awaited, so a caller does not wait for the four seconds it stays up.
  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  // Throws what the listing throws; the caller says how a failure shows.
  Task<> reload() {
    // The spinner takes the place of the list while the load runs.
    setState([&] { loading_ = true; });
    try {
      auto profiles = co_await actions_.list();
      // The new list and the end of loading go into one setState, so no frame shows the old cards
      // as if they were fresh.
      setState([&] {
        profiles_ = std::move(profiles);
        loading_ = false;
      });
    } catch (...) {
      // Ends the spinner before the error goes on; otherwise the page would stay on it. profiles_
      // is untouched, so the earlier cards come back.
      setState([&] { loading_ = false; });
      throw;
    }
  }

  // The version of reload() that reports its own failure, for callers with nothing further to do
  // after it.
  Task<> _load() {
    try {
      co_await reload();
    } catch (const std::exception& e) {
      snack(std::string("Could not load tax profiles: ") + e.what());
    }
  }

  // Handles both new and changed profiles: the sheet returns a finished profile, which is saved
  // and followed by a fresh load.
  Task<> _editProfile(std::optional<TaxProfile> profile) {
    // Copied into a local so that the sheet's builder can hold its own loader instead of reaching
    // into this state.
    ShopsLoader shops = actions_.activeShops;
    auto result = co_await showModalBottomSheet<TaxProfile>(
        context(), {.builder = [profile, shops](BuildContext&) -> Widget {
                      return make<TaxProfileEditorSheet>(profile, shops);
                    },
                    .isScrollControlled = true});
    // No result means that the sheet was closed without saving.
    if (!result) co_return;
    try {
      co_await actions_.save(std::move(*result));
      // Calls reload() and not _load(), so that a failed listing throws into the catch below and
      // the success notice is skipped.
      co_await reload();
    } catch (const std::exception& e) {
      snack(std::string("Save failed: ") + e.what());
      co_return;
    }
    snack("Tax profile saved.");
  }

  // Failures go on to the global error handler; the list stays as it was.
  Task<> _makeDefault(TaxProfile profile) {
    // A profile that was never stored has no id to act on, so the choice does nothing.
    if (!profile.id) co_return;
    co_await actions_.setDefault(*profile.id);
    // Loads the whole list again, since a new default can also change the card of the former one.
    co_await _load();
  }

  // Asks first, then removes and loads again. An error from the removal is not caught here, so it
  // leaves the coroutine and the reload is skipped.
  Task<> _deleteProfile(TaxProfile profile) {
    if (!profile.id) co_return;
    const std::string name = profile.name;
    auto yes = co_await showDialog<bool>(
        context(), {.builder = [name](BuildContext& c) {
          // The dialog's own context, so that both buttons close the dialog and not the settings
          // page beneath it.
          BuildContext* dialog = &c;
          return AlertDialog({
              .title = Text("Delete tax profile?"),
              .content = Text("Remove “" + name +
                              "”? Existing invoices keep their saved tax "
                              "amounts."),
              .actions = {TextButton({.key = ValueKey("tax-delete-cancel"),
                                      .onPressed = [dialog] { Navigator::pop(*dialog, false); },
                                      .child = Text("Cancel")}),
                          TextButton({.key = ValueKey("tax-delete-confirm"),
                                      .onPressed = [dialog] { Navigator::pop(*dialog, true); },
                                      .child = Text("Delete")})},
          });
        }});
    // A dialog closed without either button gives no value, which counts as Cancel.
    if (!yes.value_or(false)) co_return;
    co_await actions_.remove(*profile.id);
    co_await _load();
  }

  // The widget's actions with the gaps filled in by initState; the handlers call these and not
  // widget().actions.
  TaxSettingsActions actions_;
  // Starts true, so the first frame shows the spinner and not the notice that there are no
  // profiles.
  bool loading_ = true;
  std::vector<TaxProfile> profiles_;
};

}  // namespace

// In actions(std::move(actions)) the outer name is the member and the inner one the parameter,
// which hides the member there.
TaxSettingsScreen::TaxSettingsScreen(TaxSettingsActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> TaxSettingsScreen::createState() const {
  return std::make_shared<TaxSettingsScreenState>();
}

}  // namespace app
