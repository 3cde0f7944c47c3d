// The optional tabs of the portal: the customer's intake form ("Your Info"), visit requests and
// bookings, and roadside calls.
#include <limits>
#include <utility>

#include "app/portal/client_portal_state.h"
#include "app/portal/roadside_request_form.h"
#include "app/services/booking/booking_availability_service.h"
#include "app/utils/field_checks.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/booking_slot_picker.h"
#include "app/widgets/roadside_status_card.h"
#include "engine/core/binding.h"
#include "engine/widgets/badge.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/form.h"
#include "engine/widgets/material.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {
}  // namespace

// Stricter than _buildIntakeTab, which also accepts an enabled form without fields.
bool ClientPortalState::intakeTabShown() const {
  return _intakeConfig && _intakeConfig->enabled && !_intakeConfig->fields.empty();
}

// Gives one controller per field key, made on the first request with the customer's current value,
// or empty when there is none. Later calls return the same controller, so typed text survives a
// rebuild; a changed current value is not copied into a controller that already exists.
std::shared_ptr<TextEditingController> ClientPortalState::intakeController(
    const PortalIntakeField& field) {
  // The lookup inserts an empty pointer for a new key, and the reference lets the assignment below
  // land in the map.
  auto& controller = _intakeControllers[field.key];
  if (!controller) {
    std::string current;
    if (_intakeConfig)
      if (auto at = _intakeConfig->currentValues.find(field.key); at != _intakeConfig->currentValues.end())
        current = at->second;
    controller = TextEditingController::create(current);
  }
  return controller;
}

// Run for its side effect: fields without a controller get one and the others keep theirs. A
// controller whose field has left the form stays in the map, but _submitIntake walks the
// configured fields and does not send it.
void ClientPortalState::_syncIntakeControllers() {
  if (!_intakeConfig || !_intakeConfig->enabled) return;
  for (const auto& field : _intakeConfig->fields) (void)intakeController(field);
}

// Picks the input by field type, all of them backed by the controller of the field's key, so
// _submitIntake can read every answer the same way. The star on a required field is a label and
// blocks nothing here.
Widget ClientPortalState::_intakeFieldInput(const PortalIntakeField& field) {
  auto controller = intakeController(field);
  const std::string label = field.label + (field.required ? " *" : "");
  const Key key = ValueKey("portal-intake-" + field.key);
  // A select without options falls through to the plain text field below, so the customer can
  // still answer.
  if (field.type == PortalIntakeFieldType::select && !field.options.empty()) {
    std::vector<DropdownMenuItem<std::string>> items;
    for (const auto& option : field.options) items.push_back({.value = option, .child = Text(option)});
    // An empty answer is passed as no value, since "" would not be one of the options.
    std::optional<std::string> value;
    if (!controller->text().empty()) value = controller->text();
    return DropdownButton<std::string>({.key = key,
                                        .value = value,
                                        .items = std::move(items),
                                        .onChanged =
                                            [this, controller](std::optional<std::string> chosen) {
                                              // The choice is stored as the controller's text. The
                                              // dropdown takes its value from there on each build,
                                              // so setState is needed for the choice to show.
                                              setState([&] { controller->setText(chosen.value_or("")); });
                                            },
                                        .decoration = {.labelText = label},
                                        .isExpanded = true});
  }
  // What the customer gives as an e-mail, a phone or a number is checked here; required fields
  // are the backend's to refuse.
  if (field.type == PortalIntakeFieldType::number)
    return NumberFormField(
        {.key = key, .controller = controller, .decoration = {.labelText = label}});
  // This flag, the next one and zip each ask for a different field type, so at most one is true
  // and the order of the choices below does not matter.
  const bool email = field.type == PortalIntakeFieldType::email;
  const bool phone = field.type == PortalIntakeFieldType::phone;
  // The ZIP answer goes into the client's own ZIP.
  const bool zip = field.key == "zip" && field.type == PortalIntakeFieldType::text;
  // A date is typed; a text area is four lines high, everything else one.
  return TextFormField({.key = key,
                        .controller = controller,
                        .decoration = {.labelText = label},
                        .maxLines = field.type == PortalIntakeFieldType::textarea ? 4 : 1,
                        .keyboardType = email   ? TextInputType::email
                                        : phone ? TextInputType::phone
                                                : TextInputType::text,
                        .validator = email   ? emailCheck(false)
                                     : phone ? phoneCheck(false)
                                     : zip   ? postalCodeCheck(false)
                                             : FieldCheck()});
}

// Lays out the optional headline and welcome, the fields and the save button. A missing or
// disabled form gives a page with one sentence instead.
Widget ClientPortalState::_buildIntakeTab(const WexloomTheme& theme) {
  if (!_intakeConfig || !_intakeConfig->enabled)
    return tabPage("info", {Text("Information form is not available.", {.style = theme.bodyMedium()})},
                   true);
  std::vector<Widget> children;
  if (_intakeConfig->headline && !_intakeConfig->headline->empty())
    children.push_back(Text(*_intakeConfig->headline, {.style = theme.titleLarge()}));
  if (_intakeConfig->welcome && !_intakeConfig->welcome->empty())
    children.push_back(Text(*_intakeConfig->welcome, {.style = theme.bodyMedium()}));
  std::vector<Widget> inputs;
  for (const auto& field : _intakeConfig->fields) {
    inputs.push_back(SizedBox({.height = 12}));
    inputs.push_back(_intakeFieldInput(field));
  }
  // One form holds the inputs, so _submitIntake can check them together through _intakeForm.
  children.push_back(Form({.key = _intakeForm,
                           .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .children = std::move(inputs)})}));
  children.push_back(SizedBox({.height = 16}));
  // While a save runs the button has an empty action, so a second tap does not send the answers
  // again.
  children.push_back(WxButton({.key = ValueKey("portal-intake-save"),
                               .text = _intakeSubmitting ? std::string("Saving\u2026")
                                                         : std::string("Save my information"),
                               .onPressed = _intakeSubmitting
                                                ? AsyncAction()
                                                : AsyncAction([this] { return _submitIntake().future(); }),
                               .options = {.height = 44, .width = kPortalFullWidth},
                               .icon = Icon(Icons::save, {.size = 18})}));
  return tabPage("info", std::move(children));
}

// Checks the form, gathers the answers, sends them and reloads the portal on success. On an error
// the text stays in the controllers and the customer can correct it and save again.
Task<> ClientPortalState::_submitIntake() {
  if (!_intakeConfig) co_return;
  if (auto* form = _intakeForm.currentState(); form && !form->validate()) co_return;
  std::map<std::string, std::string> answers;
  // Each configured field gets an entry, trimmed, with "" for an unanswered one. They are gathered
  // before the wait, so typing during the save does not change what is sent.
  for (const auto& field : _intakeConfig->fields) {
    auto at = _intakeControllers.find(field.key);
    answers[field.key] = at != _intakeControllers.end() && at->second ? trimText(at->second->text()) : "";
  }
  setState([&] { _intakeSubmitting = true; });
  auto error = co_await PortalIntakeService::instance().submitFromPortal(token(), std::move(answers));
  // Lowered before the error is looked at, so the button comes back on both outcomes.
  setState([&] { _intakeSubmitting = false; });
  if (error) {
    notice(*error);
    co_return;
  }
  notice("Your information was saved.");
  co_await _load();
}

// ---- visit requests -------------------------------------------------------------------------

namespace {

// Shows the slot in the device's local time. With "MMMd" a US English text is like "Mar 5 2:30
// PM"; the notices use "yMMMd" to add the year.
std::string slotText(const base::DateTime& start, const char* dateSkeleton) {
  const base::DateTime local = start.toLocal();
  return intl::formatDate(dateSkeleton, local) + " " + intl::formatDate("jm", local);
}

}  // namespace

// Drops the chosen slot unless the current availability has one with exactly the same start, so it
// must run after _availability is replaced. With 10:00 chosen and 9:00 and 11:00 offered, the
// choice is cleared; it is cleared as well when there is no availability.
void ClientPortalState::keepSlotIfOffered() {
  if (!_selectedSlot) return;
  if (_availability)
    for (const auto& slot : _availability->slots)
      if (slot.start == *_selectedSlot) return;
  _selectedSlot.reset();
}

// Loads the slots for the chosen service and lets just the latest request change the screen.
// Choosing two services quickly gives requests 1 and 2; when answer 1 arrives the counter is at 2,
// so it is dropped and the spinner stays until answer 2.
Task<> ClientPortalState::refetchAvailability() {
  const std::uint64_t asked = ++availabilityAsked_;
  setState([&] { _slotsLoading = true; });
  auto next =
      co_await BookingAvailabilityService::instance().portalAvailability(token(), _bookingService);
  // A later choice of service has been asked for meanwhile: its answer decides.
  if (asked != availabilityAsked_) co_return;
  // A failed request keeps the previous services and slots on screen but clears the chosen slot,
  // as nothing confirms that it is still offered.
  setState([&] {
    if (next) _availability = next;
    _slotsLoading = false;
    if (next)
      keepSlotIfOffered();
    else
      _selectedSlot.reset();
  });
}

// Null means no service. The name is set first because refetchAvailability reads it from the
// state; a slot already chosen survives if the new answer still offers it.
Task<> ClientPortalState::_chooseBookingService(std::optional<std::string> name) {
  setState([&] { _bookingService = std::move(name); });
  co_await refetchAvailability();
}

// Offers dates from today to 365 days ahead and opens on tomorrow. Closing the picker without a
// choice leaves the earlier date and slot as they were.
Task<> ClientPortalState::_pickBookingDate() {
  const base::DateTime now = base::DateTime::now();
  auto picked = co_await showDatePicker(
      context(), {.initialDate = now.add(std::chrono::seconds(86'400)),
                  .firstDate = now,
                  .lastDate = now.add(std::chrono::seconds(31'536'000))});
  if (!picked) co_return;
  // A preferred date and a slot exclude each other: this drops the slot, and choosing a slot in
  // _buildBookingTab drops the date.
  setState([&] {
    _bookingDate = picked;
    _selectedSlot.reset();
  });
}

// Goes one of two ways: a chosen slot is booked, otherwise the preferred date is sent as a request
// to be confirmed. A typed time without a date or slot is not enough and gets the notice.
Task<> ClientPortalState::_submitBooking() {
  if (!_selectedSlot && !_bookingDate) {
    notice("Pick an open time, or choose a preferred date.");
    co_return;
  }
  setState([&] { _bookingSubmitting = true; });
  const std::string typed = trimText(_bookingNotesController->text());
  // Notes that are blank after trimming are sent as absent, not as an empty text.
  const std::optional<std::string> notes = typed.empty() ? std::nullopt : std::optional(typed);
  if (!_selectedSlot) {
    // The typed time goes with the date request alone; booking a slot ignores it because the slot
    // has its own start.
    const std::string time = trimText(_bookingTimeController->text());
    auto error = co_await PortalBookingService::instance().submitFromPortal(
        token(), notes, _bookingDate, time.empty() ? std::nullopt : std::optional(time));
    setState([&] { _bookingSubmitting = false; });
    if (error) {
      notice(*error);
      co_return;
    }
    notice("Visit request submitted. We will confirm soon.");
    // Cleared on success only, so after an error the customer can send the same request again.
    // This way ends without the reload that follows a booked slot.
    setState([&] {
      _bookingNotesController->clear();
      _bookingTimeController->clear();
      _bookingDate.reset();
    });
    co_return;
  }
  // Copied before the wait, because the member can change meanwhile and is reset before the notice
  // below names the time.
  const base::DateTime slot = *_selectedSlot;
  // Without a chosen service the booking goes out under the name "Visit".
  auto result = co_await BookingAvailabilityService::instance().bookPortalSlot(
      token(), notes, _bookingService.value_or("Visit"), slot);
  setState([&] { _bookingSubmitting = false; });
  if (!result.ok) {
    notice(result.error.value_or("Could not book that time."));
    // The slot may have been taken by someone else, so the open times are loaded again. The slot
    // is deselected if it is gone, while the notes stay.
    co_await refetchAvailability();
    co_return;
  }
  setState([&] {
    _bookingNotesController->clear();
    _selectedSlot.reset();
  });
  // A booking can succeed without being confirmed yet; the wording then says that the slot is
  // held.
  notice(result.confirmed ? "Booked for " + slotText(slot, "yMMMd") + "."
                          : "Your " + slotText(slot, "yMMMd") +
                                " slot is held. We will confirm shortly.");
  co_await _load();
}

// Stacks the service chips, the open times, the request by date, the notes and one button for both
// ways of asking. Services and times come from _availability, so before it arrives, or if it could
// not be loaded, the request by date remains usable.
Widget ClientPortalState::_buildBookingTab(const WexloomTheme& theme) {
  if (!_bookingConfig)
    return tabPage("visit", {Text("Visit requests are not available.", {.style = theme.bodyMedium()})},
                   true);
  std::vector<Widget> children;
  if (_bookingConfig->headline && !_bookingConfig->headline->empty())
    children.push_back(Text(*_bookingConfig->headline, {.style = theme.titleLarge()}));
  if (_bookingConfig->welcome && !_bookingConfig->welcome->empty())
    children.push_back(Text(*_bookingConfig->welcome, {.style = theme.bodyMedium()}));
  const std::vector<BookingServiceOption> services =
      _availability ? _availability->services : std::vector<BookingServiceOption>{};
  // False both without an availability and with one that has no slots; either way the request by
  // date becomes the main path.
  const bool openTimes = _availability && !_availability->slots.empty();
  if (!services.empty()) {
    children.push_back(SizedBox({.height = 12}));
    children.push_back(Text("What do you need?", {.style = theme.titleMedium()}));
    std::vector<Widget> chips;
    for (const auto& service : services) {
      const std::string duration = service.durationLabel();
      const bool selected = _bookingService == service.name;
      chips.push_back(Chip({.key = ValueKey("portal-service-" + service.name),
                            .label = Text(duration.empty() ? service.name
                                                           : service.name + " \u00b7 " + duration),
                            .selected = selected,
                            .onSelected = [this, name = service.name, selected](bool) {
                              // Tapping the selected chip clears the service, tapping another one
                              // switches to it. The name is captured as a copy because the list it
                              // comes from ends with this build.
                              _chooseBookingService(selected ? std::nullopt : std::optional(name));
                            }}));
    }
    children.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
  }
  children.push_back(SizedBox({.height = 12}));
  // The spinner takes the place of the picker while slots load, so a time offered for the previous
  // service cannot be tapped meanwhile.
  if (_slotsLoading) {
    children.push_back(Center(CircularProgressIndicator({.key = ValueKey("portal-slots-loading")})));
  } else if (_availability) {
    children.push_back(Text("Open times", {.style = theme.titleMedium()}));
    children.push_back(make<BookingSlotPicker>(BookingSlotPickerProps{
        .availability = *_availability,
        .selectedStart = _selectedSlot,
        .onSelected = [this](std::optional<base::DateTime> start) {
          setState([&] {
            _selectedSlot = start;
            // Deselecting a slot passes null and leaves the preferred date alone.
            if (start) _bookingDate.reset();
          });
        }}));
  }
  // The key changes with openTimes, so the tile is a new one when slots appear or run out and
  // takes its starting state again: closed beside open times, open without them. Under one fixed
  // key it would keep the state it had.
  children.push_back(ExpansionTile(
      {.key = ValueKey(openTimes ? "portal-booking-other" : "portal-booking-ask"),
       .title = Text(openTimes ? "None of these work?" : "Ask for a visit"),
       .initiallyExpanded = !openTimes,
       .children = {ListTile({.key = ValueKey("portal-booking-date"),
                              .leading = Icon(Icons::calendar_today),
                              .title = Text("Preferred date"),
                              .subtitle = Text(_bookingDate ? portalDate(*_bookingDate)
                                                            : std::string("Tap to choose a date")),
                              .onTap = [this] { _pickBookingDate(); }}),
                    TextField({.key = ValueKey("portal-booking-time"),
                               .controller = _bookingTimeController,
                               .decoration = {.labelText =
                                                  "Preferred time (e.g. morning, after 2pm)"}})}}));
  children.push_back(SizedBox({.height = 12}));
  children.push_back(TextField({.key = ValueKey("portal-booking-notes"),
                                .controller = _bookingNotesController,
                                .decoration = {.labelText = "What do you need help with?"},
                                .maxLines = 3}));
  children.push_back(SizedBox({.height = 16}));
  // Submitting wins over a chosen slot. With just a preferred date the label stays "Request
  // visit", since that way books no fixed time.
  std::string label = "Request visit";
  if (_bookingSubmitting)
    label = "Submitting\u2026";
  else if (_selectedSlot)
    label = "Book " + slotText(*_selectedSlot, "MMMd");
  children.push_back(WxButton({.key = ValueKey("portal-booking-submit"),
                               .text = label,
                               .onPressed = _bookingSubmitting
                                                ? AsyncAction()
                                                : AsyncAction([this] { return _submitBooking().future(); }),
                               .options = {.height = 44, .width = kPortalFullWidth},
                               .icon = Icon(kPortalEventAvailable, {.size = 18})}));
  return tabPage("visit", std::move(children));
}

// ---- roadside -------------------------------------------------------------------------------

std::size_t ClientPortalState::openRoadsideCalls() const {
  // Counts the open calls, whereas the tab shows cards for finished ones too.
  std::size_t open = 0;
  for (const auto& call : _roadsideCalls) open += call.isOpen() ? 1 : 0;
  return open;
}

// Earlier calls are shown even when new requests are switched off; the form is added only while
// they are enabled.
Widget ClientPortalState::_buildRoadsideTab(const WexloomTheme& theme) {
  std::vector<Widget> children;
  if (!_roadsideCalls.empty()) {
    children.push_back(Text("Your roadside requests", {.style = theme.titleMedium()}));
    for (std::size_t i = 0; i < _roadsideCalls.size(); ++i)
      children.push_back(
          make<RoadsideStatusCard>(_roadsideCalls[i], ValueKey("portal-roadside-call-" + std::to_string(i))));
  }
  if (!_roadsideEnabled) return tabPage("roadside", std::move(children));
  // The divider separates the cards from the form, so without cards there is none.
  if (!children.empty()) children.push_back(Divider());
  // The form can report a request after the portal has closed. The weak pointer does not keep the
  // state alive, and the callback reloads only if the state still exists and is mounted.
  std::weak_ptr<ClientPortalState> weak = selfAs<ClientPortalState>();
  // One row, so the form keeps its state when a new request joins the cards above it.
  return tabPage(
      "roadside",
      {make<RoadsideRequestForm>(RoadsideRequestFormProps{
          .key = ValueKey("portal-roadside-form"),
          .token = token(),
          .phone = _session ? _session->client.getField<std::string>("phone") : std::nullopt,
          .onRequested = [weak]() -> base::Future<void> {
            if (auto s = weak.lock(); s && s->mounted()) return s->_load(true).future();
            return base::readyFuture();
          },
          .above = std::move(children)})});
}

}  // namespace app

