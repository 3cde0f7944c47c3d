/*
 * Shows an organization's sites as cards and lets the user add, edit and archive them. The screen
 * state reaches its data through three replaceable actions, and after a successful save or archive
 * it loads the list again instead of patching its own copy. Editing happens in a dialog that
 * writes nothing itself: it pops with the typed values, and the screen adds the sort order and
 * saves them. Control thus runs from a card or button to a dialog, on to an action, and back to
 * the load.
 */
#include "app/admin/shop_locations_screen.h"

#include <optional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/utils/field_checks.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/confirm_dialog.h"
#include "base/debug_log.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

// A plainer shop for an inactive site.
const IconData kShopOutlined{0xe8d1};

// The separator goes in once out holds text, so {"Inactive", "58103"} with " · " gives "Inactive ·
// 58103", and no parts give an empty string. Empty parts are not dropped here; card() leaves them
// out beforehand.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : separator) + p;
  return out;
}

// The editor of one site; pops with the inputs on Save, with nothing otherwise.
class LocationEditor : public StatefulWidget {
 public:
  LocationEditor(std::optional<OrganizationLocationsRow> site, bool firstSite)
      : site(std::move(site)), firstSite(firstSite) {}
  // Absent for a new site. The title, the starting values and the id sent back depend on it.
  std::optional<OrganizationLocationsRow> site;
  // Consulted for a new site only, where it decides whether the primary box starts ticked.
  bool firstSite;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the unsaved values of the dialog. The controllers are made once in initState(), so the
// rebuilds caused by typing a name or ticking a box keep the text already entered.
class LocationEditorState : public State<LocationEditor> {
 public:
  void initState() override {
    const auto& s = widget().site;
    // Turns an absent value into an empty field, which serves both a new site and a column without
    // a value.
    auto field = [&](std::optional<std::string> value) {
      return TextEditingController::create(value.value_or(""));
    };
    // The name is wrapped because it is not optional like the other columns, and both branches
    // need a common type.
    name_ = field(s ? std::optional(s->name()) : std::nullopt);
    code_ = field(s ? s->code() : std::nullopt);
    street_ = field(s ? s->street() : std::nullopt);
    city_ = field(s ? s->city() : std::nullopt);
    state_ = field(s ? s->state() : std::nullopt);
    zip_ = field(s ? s->zip() : std::nullopt);
    phone_ = field(s ? s->phone() : std::nullopt);
    notes_ = field(s ? s->notes() : std::nullopt);
    // A stored site without a primary flag counts as not primary. A new one takes firstSite, so
    // the first site of an empty list starts ticked.
    primary_ = s ? s->isPrimary().value_or(false) : widget().firstSite;
    active_ = s ? s->isActive() : true;
  }

  Widget build(BuildContext& context) override {
    // Copied into the button callbacks, which run after build() has returned and its locals are
    // gone.
    BuildContext* ctx = &context;
    // The label doubles as the widget key, so changing a label also changes how the field is
    // found, for instance by the tests. The captures by reference are fine because the lambda is
    // called during build() only.
    auto input = [&](const char* label, std::shared_ptr<TextEditingController> controller,
                     std::string hint = "", int lines = 1,
                     std::function<void(const std::string&)> onChanged = {}) {
      return TextField({.key = ValueKey(label),
                        .controller = std::move(controller),
                        .decoration = {.labelText = label, .hintText = std::move(hint)},
                        .maxLines = lines,
                        .onChanged = std::move(onChanged)});
    };
    // A tap on the row does the same as a tap on the box. The row flips the value captured at
    // build time, which stays current because set() goes through setState() and so builds a new
    // row. A null from the checkbox counts as unticked.
    auto check = [&](const char* label, bool value, std::function<void(bool)> set,
                     std::optional<std::string> subtitle = std::nullopt) {
      return ListTile({.key = ValueKey(label),
                       .leading = Checkbox(
                           {.value = value,
                            .onChanged = [set](std::optional<bool> v) { set(v.value_or(false)); }}),
                       .title = Text(label),
                       .subtitle = subtitle ? Text(*subtitle) : Widget(),
                       .onTap = [set, value] { set(!value); }});
    };
    // Worked out anew on each build, which is why the name field has a change callback with an
    // empty setState(): without it Save would not react to typing. A name of blanks counts as
    // empty.
    const bool canSave = !trimmedText(name_->text()).empty();
    const auto* strings = Localizations::of<AppLocalizations>(context);
    // Selects the language of the ZIP and phone validator messages; without localizations they get
    // false.
    const bool spanish = strings && strings->isSpanish();
    return AlertDialog({
        .title = Text(widget().site ? "Edit location" : "Add shop location"),
        .content = ScrollableDialogContent(
            {.child = Form(
                 {.key = form_,
                  .child = Column({
                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                      .mainAxisSize = MainAxisSize::min,
                      .spacing = 8,
                      .children =
                          {input("Name *", name_, "e.g. North Shop", 1,
                                 [this](const std::string&) { setState(); }),
                           input("Short code", code_, "e.g. NTH"), input("Street", street_),
                           Row({.spacing = 8,
                                .children = {Expanded({.flex = 2, .child = input("City", city_)}),
                                             Expanded({.child = input("State", state_)}),
                                             Expanded({.child = TextFormField(
                                                           {.key = ValueKey("ZIP"),
                                                            .controller = zip_,
                                                            .decoration = {.labelText = "ZIP"},
                                                            .validator =
                                                                postalCodeCheck(spanish)})})}}),
                           TextFormField({.key = ValueKey("Phone"),
                                          .controller = phone_,
                                          .decoration = {.labelText = "Phone"},
                                          .validator = phoneCheck(spanish)}),
                           input("Notes", notes_, "", 2),
                           check(
                               "Primary location", primary_,
                               [this](bool v) { setState([&] { primary_ = v; }); },
                               "Default address and phone on invoices when the job has no shop "
                               "site"),
                           check("Active", active_,
                                 [this](bool v) { setState([&] { active_ = v; }); })},
                  })}),
             .maxHeightFactor = 0.55}),
        .actions = {TextButton({.key = ValueKey("editor-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("editor-save"),
                                  .onPressed = canSave ? std::function<void()>([this, ctx] {
                                    // Runs the ZIP and phone validators. On a refusal nothing is
                                    // popped, so the dialog stays open with the text as typed.
                                    if (form_.currentState()->validate())
                                      Navigator::pop(*ctx, inputs());
                                  })
                                                       : std::function<void()>(),
                                  .child = Text("Save")})},
    });
  }

 private:
  // Collects the fields as the dialog's result, with the text trimmed, so " NTH " is sent as "NTH"
  // and a blank field as an empty string. The sort order is not set here, because the editor does
  // not know the list; _edit() fills it in.
  OrganizationLocationInput inputs() const {
    const auto& s = widget().site;
    // No id marks a new site; an edited one keeps its own.
    return {.id = s ? std::optional(s->id()) : std::nullopt,
            .name = trimmedText(name_->text()),
            .code = trimmedText(code_->text()),
            .street = trimmedText(street_->text()),
            .city = trimmedText(city_->text()),
            .state = trimmedText(state_->text()),
            .zip = trimmedText(zip_->text()),
            .phone = trimmedText(phone_->text()),
            .notes = trimmedText(notes_->text()),
            .isPrimary = primary_,
            .isActive = active_};
  }

  std::shared_ptr<TextEditingController> name_, code_, street_, city_, state_, zip_, phone_, notes_;
  // Gives the Save callback access to the form's state for validation.
  GlobalKey<FormState> form_;
  bool primary_ = false, active_ = true;
};

// Defined after LocationEditorState because make_shared needs the complete type.
std::shared_ptr<StateBase> LocationEditor::createState() const {
  return std::make_shared<LocationEditorState>();
}

// Owns the loaded list and runs the dialogs. _edit() and _remove() end in _load() on success and
// leave the list alone when cancelled or failed.
class ShopLocationsScreenState : public State<ShopLocationsScreen> {
 public:
  void initState() override {
    auto& service = OrganizationLocationService::instance();
    // Works on a copy, so the defaults below fill the gaps without changing the widget. Each
    // action is checked on its own, and a caller may replace just one of them.
    actions_ = widget().actions;
    // Inactive sites are requested too, since this is where they are shown with their mark and can
    // be ticked active again.
    if (!actions_.list)
      actions_.list = [&service] { return service.listActive({.includeInactive = true}); };
    if (!actions_.save)
      actions_.save = [&service](OrganizationLocationInput in) {
        return service.saveLocation(std::move(in));
      };
    if (!actions_.archive)
      actions_.archive = [&service](std::int64_t id) { return service.archiveLocation(id); };
    // Comes last because it calls actions_.list, which may have been empty until the lines above.
    _load();
  }

  Widget build(BuildContext& context) override {
    // Shared by the app bar icon and the floating button; no site means the editor opens for a new
    // one.
    auto add = [this] { _edit(std::nullopt); };
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Shop Locations",
                                  .actions = {IconButton({.key = ValueKey("add-location"),
                                                          .onPressed = add,
                                                          .tooltip = "Add location",
                                                          .child = Icon(Icons::add)})}}),
        .body = loading_ ? Center(CircularProgressIndicator()) : list(context),
        .floatingActionButton = FilledButton({
            .key = ValueKey("add-location-fab"),
            .onPressed = add,
            .style = {.padding = EdgeInsets::symmetric(20, 16),
                      .borderRadius = BorderRadius::circular(16)},
            .child = Row({.mainAxisSize = MainAxisSize::min,
                          .spacing = 8,
                          .children = {Icon(Icons::add), Text("Add location")}}),
        }),
    });
  }

 private:
  // Builds the help text, then a hint when there are no sites, then one card per site in the order
  // the list action returned them. The larger bottom padding leaves space below the last card for
  // the floating button.
  Widget list(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    auto paragraph = [&](const std::string& text) {
      return Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 12),
                      .child = Text(text, {.style = theme.bodyMedium()})});
    };
    std::vector<Widget> children = {
        paragraph("This screen only manages your shop/yard list."),
        paragraph("To put a job at a site, open Add Job (or Edit Job on an existing job) and "
                  "choose its shop location: North Shop, South Yard, etc."),
        paragraph("Mark one site as Primary — that address and phone appear on invoices by "
                  "default. A job linked to another shop uses that site instead. Technicians "
                  "still use Team Locations for live GPS pins."),
    };
    if (sites_.empty())
      children.push_back(paragraph(
          "No shop locations yet. Add North Shop, South Yard, etc. Set one as Primary for the "
          "default invoice header."));
    for (const auto& site : sites_) children.push_back(card(theme, site));
    return ListView({.key = ValueKey("shop-locations-list"),
                     .padding = EdgeInsets::fromLTRB(16, 16, 16, 96),
                     .children = std::move(children)});
  }

  // Builds the subtitle from the parts that have something to say, in a fixed order: primary mark,
  // inactive mark, address, phone. A site with none of them gets no subtitle at all. An inactive
  // site also gets the plainer icon in the secondary colour.
  Widget card(const WexloomTheme& theme, const OrganizationLocationsRow& site) {
    std::vector<std::string> parts;
    if (site.isPrimary().value_or(false)) parts.push_back("Primary · default for invoices");
    if (!site.isActive()) parts.push_back("Inactive");
    if (auto address = site.addressLine(); !address.empty()) parts.push_back(address);
    // Trimmed first, so a phone of blanks does not leave a dangling separator.
    if (auto phone = trimmedText(site.phone()); !phone.empty()) parts.push_back(phone);
    const std::string subtitle = joined(parts, " · ");
    // Built from the id, not the position, so it stays with the site when the list changes. Site 3
    // gives "site-3" and its menu "site-3-menu".
    const std::string key = "site-" + std::to_string(site.id());
    return Card({
        .key = ValueKey(key),
        .child = ListTile({
            .leading = site.isActive() ? Icon(Icons::storefront, {.color = theme.primary()})
                                       : Icon(kShopOutlined, {.color = theme.secondaryText()}),
            .title = Text(site.displayLabel()),
            .subtitle = subtitle.empty() ? Widget() : Text(subtitle),
            .trailing = PopupMenuButton({
                .key = ValueKey(key + "-menu"),
                .itemBuilder =
                    [](BuildContext&) {
                      // The first string of an item is the choice that onSelected compares below,
                      // so the two places must agree.
                      return std::vector<PopupMenuItem>{{"edit", Text("Edit")},
                                                        {"archive", Text("Archive")}};
                    },
                .onSelected =
                    [this, site](const std::string& choice) {
                      // The callbacks hold their own copy of the site; a reference would point
                      // into sites_, which _load() replaces.
                      if (choice == "edit") _edit(site);
                      if (choice == "archive") _remove(site);
                    },
                .icon = Icon(Icons::more_vert),
            }),
            .onTap = [this, site] { _edit(site); },
        }),
    });
  }

  void snack(const std::string& text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  // Fetches the whole list and replaces sites_, with the spinner up in the meantime. It handles
  // its own failures, so initState() can start it without waiting for a result.
  Task<> _load() {
    setState([&] { loading_ = true; });
    try {
      auto sites = co_await actions_.list();
      // The list and the flag change in one step, so no build shows the old sites as if loading
      // were done.
      setState([&] {
        sites_ = std::move(sites);
        loading_ = false;
      });
    } catch (const std::exception& e) {
      // sites_ is untouched, so after a failed reload the earlier list comes back into view.
      setState([&] { loading_ = false; });
      snack(std::string("Could not load shop locations: ") + e.what());
    }
  }

  // Opens the editor and saves its result. The site is taken by value because the coroutine still
  // needs it after the dialog closes, when the caller's object may be gone.
  Task<> _edit(std::optional<OrganizationLocationsRow> site) {
    const bool firstSite = sites_.empty();
    auto input = co_await showDialog<OrganizationLocationInput>(
        context(), {.builder = [site, firstSite](BuildContext&) {
          return make<LocationEditor>(site, firstSite);
        }});
    // Cancel pops without a value, and then there is nothing to save or reload.
    if (!input) co_return;
    // An edited site keeps its place. A new one gets the current count, inactive sites included:
    // with three sites loaded it is 3, in an empty list 0.
    input->sortOrder = site ? site->sortOrder() : static_cast<std::int64_t>(sites_.size());
    try {
      co_await actions_.save(std::move(*input));
    } catch (const std::exception& e) {
      // The dialog has already closed by now, so the message goes to a bar on the screen.
      snack(std::string("Could not save location: ") + e.what());
      co_return;
    }
    co_await _load();
  }

  // Asks before archiving and does nothing on a refusal. Like _edit(), it takes the site by value
  // so that the id and name last across the waits.
  Task<> _remove(OrganizationLocationsRow site) {
    const std::string name = site.name();
    const bool yes = co_await confirmDialog(
        context(), {.title = "Archive location?",
                    .message = "Archive " + name + "? Existing jobs keep their link.",
                    .confirmLabel = "Archive",
                    .keyPrefix = "archive"});
    if (!yes) co_return;
    try {
      co_await actions_.archive(site.id());
    } catch (const std::exception& e) {
      // Not reported on the screen; the list stays as it was.
      base::debugConsole(std::string("ShopLocationsScreen._remove: ") + e.what());
      co_return;
    }
    // Reached after a successful archive only; the service's answer decides whether and how the
    // site still appears.
    co_await _load();
  }

  ShopLocationsActions actions_;
  // True from the start, so the first build shows the spinner and not the hint for an empty list.
  bool loading_ = true;
  // Its size also matters to _edit(): it yields both the proposal as primary and the sort order of
  // a new site.
  std::vector<OrganizationLocationsRow> sites_;
};

}  // namespace

ShopLocationsScreen::ShopLocationsScreen(ShopLocationsActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> ShopLocationsScreen::createState() const {
  return std::make_shared<ShopLocationsScreenState>();
}

}  // namespace app
