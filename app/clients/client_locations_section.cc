/*
 * Shows a client's saved places and runs the dialog that edits one. The section loads its rows
 * from ClientLocationService, opens the editor for a new or existing place, saves the result
 * itself and then loads the rows again. The editor touches no storage: it turns its fields and a
 * pin into a ServicePlace and pops it as a LocationEditorResult. Pins can take an asynchronous
 * lookup, so the editor numbers its readings and the section compares client ids; in both, an
 * answer that arrives too late does not overwrite newer state.
 */
#include "app/clients/client_locations_section.h"

#include <memory>
#include <string>
#include <utility>

#include "app/services/clients/client_location_service.h"
#include "app/services/clients/pin_drop.h"
#include "base/future.h"
#include "app/utils/field_checks.h"
#include "app/utils/text_format.h"
#include "app/widgets/brand.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/core/clipboard.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

const IconData kContentPaste{0xe14f};

// Carries the caller's starting values into the dialog. They are read once in initState for the
// fields and switches, while build() and save() go on reading the options for the title, the
// job-only switch and the saved id.
class PlaceEditorDialog : public StatefulWidget {
 public:
  PlaceEditorDialog(bool usualAtStart, LocationEditorOptions options)
      : usualAtStart(usualAtStart), options(std::move(options)) {}
  bool usualAtStart;
  LocationEditorOptions options;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds what the user has typed and the pin read from it. Typing and pasting go through readPin(),
// which sets pin_; save() checks everything and closes the dialog with the result.
class PlaceEditorDialogState : public State<PlaceEditorDialog> {
 public:
  void initState() override {
    const auto& existing = widget().options.existing;
    // A missing value becomes an empty text, so each controller exists before build() uses it, for
    // a new place as well.
    auto field = [](const std::optional<std::string>& value) {
      return TextEditingController::create(value.value_or(""));
    };
    name_ = field(existing ? std::optional(existing->name) : std::nullopt);
    street_ = field(existing ? existing->street : std::nullopt);
    unit_ = field(existing ? existing->unit : std::nullopt);
    city_ = field(existing ? existing->city : std::nullopt);
    state_ = field(existing ? existing->state : std::nullopt);
    zip_ = field(existing ? existing->zip : std::nullopt);
    note_ = field(existing ? existing->note : std::nullopt);
    pinText_ = field(existing ? std::optional(existing->pinLine()) : std::nullopt);
    // A pin needs both coordinates; with just one of them stored, the editor starts without a pin.
    if (existing && existing->latitude && existing->longitude)
      pin_ = PinDrop{.latitude = *existing->latitude, .longitude = *existing->longitude};
    // Without allowJobOnly the place is never job-only, even if the existing one is temporary,
    // because the user would have no switch to turn it off. With it, an existing place keeps its
    // own kind and defaultJobOnly counts for a new one.
    jobOnly_ = widget().options.allowJobOnly &&
               (existing ? existing->temporary : widget().options.defaultJobOnly);
    // Depends on jobOnly_ being set just above: a one-off stop cannot start as the usual place.
    usual_ = widget().usualAtStart && !jobOnly_;
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    const auto& theme = Theme::of(context);
    auto input = [](const char* key, const char* label, std::shared_ptr<TextEditingController> c,
                    std::string hint = "", FieldCheck check = {}) {
      return TextFormField({.key = ValueKey(key),
                            .controller = std::move(c),
                            .decoration = {.labelText = label, .hintText = std::move(hint)},
                            .validator = std::move(check)});
    };
    // The row and its switch run the same flip, so a tap on either works. The switch's new value
    // is ignored because flip inverts the state's own flag.
    auto toggle = [](const char* key, const char* title, const char* subtitle, bool value,
                     std::function<void()> flip) {
      return ListTile({.key = ValueKey(key),
                       .title = Text(title),
                       .subtitle = Text(subtitle),
                       .trailing = Switch({.value = value, .onChanged = [flip](bool) { flip(); }}),
                       .onTap = flip});
    };

    // The pin field has no validator of its own, unlike the ZIP; save() judges its text, since
    // that may need a lookup the form's check cannot wait for.
    std::vector<Widget> children = {
        input("place-name", "Name", name_,
              jobOnly_ ? "Roadside" : "Main home, Cabin, Parent's home"),
        TextField({.key = ValueKey("place-pin"),
                   .controller = pinText_,
                   .decoration = {.labelText = "Pin drop",
                                  .hintText = "Apple Maps, Google Maps, or coordinates",
                                  .suffixIcon = IconButton({.key = ValueKey("place-paste"),
                                                            .onPressed = [this] { paste(); },
                                                            .tooltip = "Paste",
                                                            .child = Icon(kContentPaste)})},
                   .onChanged = [this](const std::string& text) { readPin(text); }})};
    if (pinStatus_) children.push_back(Text(*pinStatus_, {.key = ValueKey("place-pin-status")}));
    children.push_back(input("place-street", "Street", street_));
    children.push_back(input("place-unit", "Unit", unit_));
    children.push_back(
        Row({.spacing = 8,
             .children = {Expanded({.flex = 3, .child = input("place-city", "City", city_)}),
                          Expanded({.child = input("place-state", "State", state_)}),
                          Expanded({.child = input("place-zip", "ZIP", zip_, "",
                                                   postalCodeCheck(false))})}}));
    children.push_back(
        input("place-note", "Where to find them", note_, "Highway, mile marker, gate, landmark"));
    if (widget().options.allowJobOnly) {
      children.push_back(toggle("place-job-only", "Only this job",
                                "A roadside stop stays on the job and is not added to the client.",
                                jobOnly_, [this] {
                                  // Turning this on also clears the usual mark. Turning it off
                                  // again does not bring the mark back: usual on, job-only on,
                                  // job-only off ends with usual off.
                                  setState([&] {
                                    jobOnly_ = !jobOnly_;
                                    if (jobOnly_) usual_ = false;
                                  });
                                }));
    }
    // A one-off stop cannot be the usual place, so the switch is left out while job-only is on.
    if (!jobOnly_) {
      children.push_back(toggle("place-usual", "Usual place",
                                "New jobs start here instead of the customer address.", usual_,
                                [this] { setState([&] { usual_ = !usual_; }); }));
    }
    if (error_) {
      children.push_back(Text(*error_, {.key = ValueKey("place-error"),
                                        .style = TextStyle{.color = theme.colorScheme.error}}));
    }

    // Save gets an empty callback while reading_ is set, so a press cannot store the place before
    // the pin's answer is in. Cancel pops without a value, which the caller sees as no result.
    return AlertDialog({
        .title = Text(widget().options.existing ? "Edit place" : "Add a place"),
        .content = ScrollableDialogContent({.child = Form({.key = form_,
                                                          .child = Column({
                                                .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min,
                                                .spacing = 8,
                                                .children = std::move(children),
                                            })}),
                                            .width = 420,
                                            .maxHeightFactor = 0.62}),
        .actions = {TextButton({.key = ValueKey("place-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("place-save"),
                                  .onPressed = reading_ ? std::function<void()>()
                                                        : std::function<void()>([this] { save(); }),
                                  .child = Text("Save")})},
    });
  }

 private:
  static std::optional<std::string> statusOf(const std::optional<PinDrop>& pin) {
    if (!pin) return std::nullopt;
    return "Pin " + pin->coordinateText();
  }

  // The common end of a reading: pin, status line and reading_ change in one redraw. Passing no
  // pin removes the status line and still makes Save available again.
  void showPin(std::optional<PinDrop> pin) {
    setState([&] {
      pin_ = pin;
      pinStatus_ = statusOf(pin);
      reading_ = false;
    });
  }

  // Each reading supersedes the ones before it; a late answer of an older one is dropped.
  Task<> readPin(std::string raw) {
    // The number is taken before any wait. If a first link gets 1 and the user then types another,
    // which gets 2, the answer to the first finds readings_ at 2 and is not shown.
    const int reading = ++readings_;
    const std::string text = trimmedText(raw);
    // Clearing the field drops the pin too; the number taken above also retires a lookup still
    // under way.
    if (text.empty()) {
      showPin(std::nullopt);
      co_return;
    }
    // Text that parses, or that no lookup could help, is settled at once. In the second case the
    // pin is empty and no error appears yet, so half-typed coordinates do not raise a complaint;
    // save() does that.
    if (auto pin = PinDrop::parse(text); pin || !PinDrop::needsResolve(text)) {
      showPin(pin);
      co_return;
    }
    // The old pin goes before the wait, so it cannot be saved with the new text.
    setState([&] {
      pin_.reset();
      pinStatus_ = "Reading the pin…";
      reading_ = true;
    });
    auto pin = co_await PinDrop::resolve(text);
    if (reading == readings_) showPin(pin);
  }

  Task<> paste() {
    const auto clip = co_await Clipboard::getText();
    const std::string text = trimmedText(clip);
    // An empty clipboard leaves the typed text and its pin as they were.
    if (text.empty()) co_return;
    // The field is set before the reading so that it shows the text the pin comes from, which
    // save() looks at again.
    pinText_->setText(text);
    co_await readPin(text);
  }

  // Checks run in order: the form's validators, the pin, then the place as a whole. Each failure
  // returns with the dialog still open and the typed text kept; the pop at the end is reached only
  // when all pass.
  Task<> save() {
    // A ZIP no one could mail to stays in the open dialog with its reason.
    if (!form_.currentState() || !form_.currentState()->validate()) co_return;
    std::optional<PinDrop> pin = pin_;
    const std::string text = trimmedText(pinText_->text());
    // Text without a pin gets one more lookup here, which covers text readPin() settled without
    // one. An empty field skips this, as a place may have no pin.
    if (!text.empty() && !pin) {
      // Taking a new number makes an earlier lookup's late answer stale, so it cannot replace the
      // pin being saved.
      const int reading = ++readings_;
      setState([&] { reading_ = true; });
      pin = co_await PinDrop::resolve(text);
      if (reading == readings_)
        showPin(pin);
      else
        setState([&] { reading_ = false; });
    }
    // Text in the pin field must yield a pin. Saving without one would silently drop what the user
    // entered, so the dialog stays open, with a message that depends on whether the text looks
    // like a shared link.
    if (!text.empty() && !pin) {
      setState([&] {
        error_ = PinDrop::looksLikeShare(text)
                     ? "Could not read a pin from that link. Paste the coordinates, or the full "
                       "maps link."
                     : "That is not a pin. Paste a maps link or coordinates like 33.96860, "
                       "-112.72980.";
      });
      co_return;
    }
    // Both coordinates come from the same pin, so they are either both set or both empty.
    const std::optional<double> lat = pin ? std::optional(pin->latitude) : std::nullopt;
    const std::optional<double> lng = pin ? std::optional(pin->longitude) : std::nullopt;
    // A returned message means the place is refused; no message lets the save go on.
    if (auto message = ServicePlace::validate(jobOnly_, lat, lng, name_->text(), note_->text(),
                                              street_->text())) {
      setState([&] { error_ = message; });
      co_return;
    }
    const auto& existing = widget().options.existing;
    // The saved id is carried over only for a place that stays on the client. Turning an existing
    // place into a one-off stop drops the id, so the result no longer points at the client's saved
    // row.
    ServicePlace place{
        .name = ServicePlace::resolvedName(name_->text(), jobOnly_),
        .street = street_->text(),
        .unit = unit_->text(),
        .city = city_->text(),
        .state = state_->text(),
        .zip = zip_->text(),
        .note = note_->text(),
        .latitude = lat,
        .longitude = lng,
        .clientLocationId = existing && !jobOnly_ ? existing->clientLocationId : std::nullopt,
        .temporary = jobOnly_};
    // The popped value completes the future showEditor() returned. isPrimary is masked with
    // jobOnly_ once more, so the two flags are never both true in a result.
    Navigator::pop(context(), LocationEditorResult{.place = std::move(place),
                                                   .jobOnly = jobOnly_,
                                                   .isPrimary = usual_ && !jobOnly_});
  }

  std::shared_ptr<TextEditingController> name_, pinText_, street_, unit_, city_, state_, zip_,
      note_;
  // The pin read from the current text of the pin field; empty while a lookup started by readPin()
  // runs, and when the text gives none.
  std::optional<PinDrop> pin_;
  GlobalKey<FormState> form_;
  std::optional<std::string> pinStatus_, error_;
  bool reading_ = false, jobOnly_ = false, usual_ = false;
  // Number of the latest reading, raised by readPin() and by the lookup in save(). It only grows
  // while the dialog lives, so no two readings share a number.
  int readings_ = 0;
};

std::shared_ptr<StateBase> PlaceEditorDialog::createState() const {
  return std::make_shared<PlaceEditorDialogState>();
}


// Joins the mark and the address, with the dot only between two parts: "Usual place · 1 Pine Rd",
// "Usual place" without an address, "2 Oak Rd" for another place, and an empty line when there is
// neither.
std::string placeSubtitle(const ClientLocationsRow& row) {
  std::string line = row.isPrimary().value_or(false) ? "Usual place" : "";
  const std::string where = row.place().whereLine();
  if (!where.empty()) line += (line.empty() ? "" : " · ") + where;
  return line;
}

// A refusal of the service reads as the state error it is: "Bad state: " and its message.
std::string errorText(const std::exception_ptr& error) {
  // An exception_ptr does not reveal its type, so it is thrown again to sort it. PlaceRefused must
  // be caught first, as the catch-all would take it too.
  try {
    std::rethrow_exception(error);
  } catch (const PlaceRefused& e) {
    return std::string("Bad state: ") + e.what();
  } catch (...) {
    return base::describeError(error);
  }
}

class ClientLocationsSectionState : public State<ClientLocationsSection> {
 public:
  void initState() override { _load(); }

  // A rebuild of the parent with the same client keeps the loaded rows; only another client's id
  // starts a new load.
  void didUpdateWidget(const ClientLocationsSection& old) override {
    if (old.clientId != widget().clientId) _load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = Theme::of(context);
    const TextStyle secondary{.color = WexloomTheme::of(context).secondaryText()};
    std::vector<Widget> children = {
        Row({.children = {Expanded({.child = Text("Places", {.style = theme.textTheme.titleMedium})}),
                          TextButton({.key = ValueKey("client-places-add"),
                                      .onPressed = [this] { _addOrEdit(std::nullopt); },
                                      .child = Row({.mainAxisSize = MainAxisSize::min,
                                                    .spacing = 6,
                                                    .children = {Icon(Icons::add, {.size = 18}),
                                                                 Text("Add a place")}})})}}),
        Text("Main home, a cabin, a parent's house, or rental properties. Jobs can use any of "
             "these.",
             {.style = secondary})};
    // The order matters: rows_ is also empty during the first load and after it fails, so testing
    // for it earlier would claim there are no places.
    if (loading_) {
      children.push_back(Center(SizedBox({.width = 20,
                                          .height = 20,
                                          .child = CircularProgressIndicator({.strokeWidth = 2})})));
    } else if (error_) {
      children.push_back(Text(*error_, {.key = ValueKey("client-places-error"),
                                        .style = TextStyle{.color = theme.colorScheme.error}}));
    } else if (rows_.empty()) {
      children.push_back(
          Text("No extra places yet. The address above is still the customer address.",
               {.key = ValueKey("client-places-empty"), .style = secondary}));
    } else {
      // The buttons capture a copy of the row, because a reload replaces rows_ while a dialog
      // opened from one of them may still be in use.
      for (const auto& row : rows_) {
        const std::string id = std::to_string(row.id());
        children.push_back(ListTile(
            {.key = ValueKey("client-place-" + id),
             .title = Text(row.name()),
             .subtitle = Text(placeSubtitle(row)),
             .trailing = Row({.mainAxisSize = MainAxisSize::min,
                              .children = {IconButton({.key = ValueKey("client-place-edit-" + id),
                                                       .onPressed = [this, row] { _addOrEdit(row); },
                                                       .tooltip = "Edit",
                                                       .child = Icon(Icons::edit)}),
                                           IconButton({.key = ValueKey("client-place-remove-" + id),
                                                       .onPressed = [this, row] { _remove(row); },
                                                       .tooltip = "Remove",
                                                       .child = Icon(Icons::delete_outline,
                                                                     {.color = theme.colorScheme.error})})}})}));
      }
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 8,
                   .children = std::move(children)});
  }

 private:
  Task<> _load() {
    // Copied before the wait, since the widget may be given another client meanwhile; the copy is
    // what the answer is checked against.
    const std::int64_t clientId = widget().clientId;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    try {
      auto rows = co_await ClientLocationService::instance().listForClient(clientId);
      // An answer for a client this section no longer shows is dropped.
      if (!mounted() || widget().clientId != clientId) co_return;
      setState([&] {
        rows_ = std::move(rows);
        loading_ = false;
      });
    } catch (...) {
      if (!mounted() || widget().clientId != clientId) co_return;
      setState([&] {
        loading_ = false;
        error_ = "Places could not be loaded.";
      });
    }
  }

  Task<> _addOrEdit(std::optional<ClientLocationsRow> row) {
    // An edited place keeps its own mark. A new one starts as the usual place when no rows are
    // held, so a client's first place becomes the default unless the user turns it off.
    const bool usual = row ? row->isPrimary().value_or(false) : rows_.empty();
    // allowJobOnly stays false, so the editor offers no one-off stop here and the result's jobOnly
    // need not be looked at.
    LocationEditorOptions options;
    if (row) options.existing = row->place();
    auto result = co_await ClientLocationsSection::showEditor(context(), usual, std::move(options));
    if (!result || !mounted()) co_return;
    try {
      // The row's id makes this a change to that place; without an id it is a new one.
      co_await ClientLocationService::instance().savePlace(
          widget().clientId, result->isPrimary, result->place,
          row ? std::optional(row->id()) : std::nullopt);
    } catch (...) {
      if (!mounted()) co_return;
      // C++ allows no co_await inside a catch handler, so the snack bar's future is passed to
      // unawaited. The error text is built here because current_exception() holds the error only
      // while it is being handled.
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(SnackBar(
          {.content = Text("Could not save this place. " + errorText(std::current_exception()))})));
      co_return;
    }
    // Kept outside the try block, so trouble with the reload is shown by _load() as a loading
    // error and not as a failed save.
    if (mounted()) co_await _load();
  }

  // The row is taken by value, so it stays valid across the waits even if rows_ is replaced.
  Task<> _remove(ClientLocationsRow row) {
    auto yes = co_await showDialog<bool>(
        context(), {.builder = [name = row.name()](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog({
              .title = Text("Remove this place?"),
              .content = Text(name + " will no longer be offered on new jobs."),
              .actions = {TextButton({.key = ValueKey("client-place-remove-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("client-place-remove-confirm"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                        .child = Text("Remove")})},
          });
        }});
    // Closing the dialog without a button gives no value, which counts as Cancel.
    if (!yes.value_or(false) || !mounted()) co_return;
    co_await ClientLocationService::instance().archive(row.id());
    if (mounted()) co_await _load();
  }

  std::vector<ClientLocationsRow> rows_;
  // Starts true so that the section shows its spinner, not the empty text, before the first
  // answer.
  bool loading_ = true;
  std::optional<std::string> error_;
};

}  // namespace

ClientLocationsSection::ClientLocationsSection(std::int64_t clientId, ui::Key key)
    : StatefulWidget(std::move(key)), clientId(clientId) {}

std::shared_ptr<ui::StateBase> ClientLocationsSection::createState() const {
  return std::make_shared<ClientLocationsSectionState>();
}

// The options are moved into the builder, which outlives this call; every build of the dialog gets
// its own copy of them.
base::Future<std::optional<LocationEditorResult>> ClientLocationsSection::showEditor(
    BuildContext& context, bool usualAtStart, EditorOptions options) {
  return showDialog<LocationEditorResult>(
      context, {.builder = [usualAtStart, options = std::move(options)](BuildContext&) {
        return make<PlaceEditorDialog>(usualAtStart, options);
      }});
}

}  // namespace app
