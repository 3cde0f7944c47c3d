/*
 * Handles the parts of the job sheet that depend on the chosen client: picking one, loading their
 * places and vehicles, and the two form sections that show them. The chosen place is held as a
 * text key in serviceLocationKey_: "customer", "temporary" or "saved:" plus a place id, which
 * _selectedServicePlace turns back into a ServicePlace. Saved places and vehicles are looked up by
 * the client's backend id, so each load first resolves it from the local id. The loads remember
 * the client they began for and drop their result if another one is chosen by the time they
 * finish.
 */
#include "app/jobs/create_job_sheet_state.h"

#include "app/jobs/job_sheet_values.h"
#include "app/services/clients/client_location_service.h"
#include "app/services/clients/client_vehicle_service.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/sync/sync_context.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {

using namespace ui;
using namespace job_sheet_detail;

std::string CreateJobSheetState::_clientDisplayName(const GetClientsRow& row) {
  return clientListLabel(row.companyName(), row.firstName(), row.lastName());
}

// One part with text is enough, for example a zip alone; parts made of blanks do not count.
bool CreateJobSheetState::_clientHasAddress() const {
  if (!selectedClient_) return false;
  for (const auto& part :
       {selectedClient_->street(), selectedClient_->unit(), selectedClient_->city(),
        selectedClient_->state(), selectedClient_->zip()})
    if (!trimmedText(part).empty()) return true;
  return false;
}

// Gives nothing without a chosen client or without a confirmed backend id. Callers also treat an
// id below 1 as not being on the backend.
Task<std::optional<std::int64_t>> CreateJobSheetState::_resolveSelectedClientPk() {
  const std::string clientId = chosenClientId();
  if (clientId.empty()) co_return std::nullopt;
  // The local row's own id is no backend id until a push confirms it, and the resolver takes
  // it once confirmed: falling back to it would reach another client's places.
  co_return co_await JobIdResolver::instance().supabaseClientIdFromLocalClientId(clientId);
}

// Drops what belongs to the previous client but leaves selectedClient_ to the caller. It does not
// call setState itself, so it has to run inside one for the sheet to redraw.
void CreateJobSheetState::forgetClientPlaces() {
  selectedVehicle_.reset();
  temporaryPlace_.reset();
  serviceLocationKey_.reset();
  vehicles_.clear();
  clientPlaces_.clear();
}

// Closing the picker without a choice leaves client, places and vehicles as they were.
Task<> CreateJobSheetState::_openClientPicker() {
  auto picked = co_await services_.pickClient(context());
  if (!picked) co_return;
  // The new client and the cleared lists go into one setState, so the sheet is not drawn with the
  // new client beside the old one's places or vehicles.
  setState([&] {
    selectedClient_ = std::move(*picked);
    forgetClientPlaces();
  });
  // No vehicle is preferred here, and the old selection was just cleared, so the load falls to the
  // primary vehicle or the first one.
  co_await _loadVehiclesForSelectedClient(std::nullopt);
  co_await _loadLocationsForSelectedClient(true);
}

void CreateJobSheetState::clearClient() {
  setState([&] {
    selectedClient_.reset();
    forgetClientPlaces();
  });
}

std::optional<std::string> CreateJobSheetState::_defaultServiceLocationKey() const {
  std::vector<SavedPlaceMark> marks;
  // A place whose primary mark is missing counts as not primary.
  for (const auto& p : clientPlaces_) marks.push_back({p.id(), p.isPrimary().value_or(false)});
  return defaultServiceLocationKey(_clientHasAddress(), marks);
}

// With applyDefault the load also picks the starting place and, when it succeeds, drops a
// temporary one. Without it only the list is refreshed and the current key stays, which
// _addServicePlace relies on because it sets the key itself.
Task<> CreateJobSheetState::_loadLocationsForSelectedClient(bool applyDefault) {
  // Taken before the first wait and compared after each one. If client A is chosen and then B
  // while A's places load, forClient is still A, chosenClientId() is B, and A's list is thrown
  // away.
  const std::string forClient = chosenClientId();
  const auto pk = co_await _resolveSelectedClientPk();
  // A load that ends after another client was chosen belongs to no one.
  if (chosenClientId() != forClient) co_return;
  // A client that is not on the backend has no saved places to ask for, so the customer address is
  // the only possible default. Without an address nothing is selected.
  if (!pk || *pk < 1) {
    setState([&] {
      clientPlaces_.clear();
      if (applyDefault) {
        temporaryPlace_.reset();
        serviceLocationKey_ =
            _clientHasAddress() ? std::optional<std::string>("customer") : std::nullopt;
      }
    });
    co_return;
  }
  std::vector<ClientLocationsRow> places;
  // The error is kept rather than handled in the catch block, so the check for a changed client
  // comes first and a late failure for an earlier client is neither logged nor applied.
  std::exception_ptr failure;
  try {
    places = co_await ClientLocationService::instance().listForClient(*pk);
  } catch (...) {
    failure = std::current_exception();
  }
  if (chosenClientId() != forClient) co_return;
  if (failure) {
    AppLogger::warn(kTag, "Client places unavailable", errorText(failure));
    setState([&] {
      clientPlaces_.clear();
      if (applyDefault)
        serviceLocationKey_ =
            _clientHasAddress() ? std::optional<std::string>("customer") : std::nullopt;
    });
    co_return;
  }
  setState([&] {
    // The list has to be in place before the default is worked out, because
    // _defaultServiceLocationKey reads clientPlaces_.
    clientPlaces_ = std::move(places);
    if (applyDefault) {
      temporaryPlace_.reset();
      serviceLocationKey_ = _defaultServiceLocationKey();
    }
  });
}

// Serves both buttons under the dropdown. jobOnly sets what the editor starts with, but the user
// can still change it there, so the result's own jobOnly decides where the place goes.
Task<> CreateJobSheetState::_addServicePlace(bool jobOnly) {
  const auto pk = co_await _resolveSelectedClientPk();
  const bool onBackend = pk && *pk >= 1;
  // Only saving on the client needs a backend id; a place for this job alone is kept in the sheet
  // and goes on without one.
  if (!jobOnly && !onBackend) {
    showHint(
        "Sync this client to the cloud before saving a place on them. A roadside stop can "
        "still be added for this job only.");
    co_return;
  }
  // The second argument is true only when the place is to be saved on the client and they have no
  // places yet. With one place in the list, or for a job-only stop, it is false.
  auto result = co_await services_.editPlace(context(), clientPlaces_.empty() ? !jobOnly : false,
                                             {.allowJobOnly = true, .defaultJobOnly = jobOnly});
  if (!result) co_return;
  // Without a backend client the place is kept for this job even if the editor returned it as one
  // to save on the client.
  if (result->jobOnly || !onBackend) {
    setState([&] {
      temporaryPlace_ = result->place.asTemporary();
      serviceLocationKey_ = "temporary";
    });
    co_return;
  }
  std::exception_ptr failure;
  std::optional<ClientLocationsRow> saved;
  try {
    saved =
        co_await ClientLocationService::instance().savePlace(*pk, result->isPrimary, result->place);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    showHint("Could not save this place. " + errorText(failure));
    co_return;
  }
  // The list is reloaded before the key is set because _selectedServicePlace resolves "saved:"
  // keys by searching clientPlaces_. A new place with id 12 gives the key "saved:12".
  co_await _loadLocationsForSelectedClient(false);
  setState([&] { serviceLocationKey_ = "saved:" + std::to_string(saved->id()); });
}

// Sets the key and the temporary place from a stored job row. It compares against clientPlaces_,
// so the client's places have to be loaded first; otherwise a saved place finds no match and is
// taken over as a temporary one. It changes the fields without setState.
void CreateJobSheetState::_applyStoredServicePlace(const sqlite::Row& row) {
  const auto place = ServicePlace::fromJobRow(row);
  if (!place) {
    // A job stored without a place keeps none until the user picks one: an untouched edit
    // changes nothing.
    temporaryPlace_.reset();
    serviceLocationKey_.reset();
    return;
  }
  bool matches = false;
  if (place->clientLocationId)
    for (const auto& p : clientPlaces_)
      if (p.id() == *place->clientLocationId) matches = true;
  // A place that is not temporary and has no location id is the customer address. With id 7 in the
  // list the key becomes "saved:7". If 7 is no longer in the list, this branch is skipped and the
  // address stored on the job lives on as a temporary place.
  if (!place->temporary && (!place->clientLocationId || matches)) {
    temporaryPlace_.reset();
    serviceLocationKey_ =
        matches ? "saved:" + std::to_string(*place->clientLocationId) : std::string("customer");
    return;
  }
  temporaryPlace_ = place->asTemporary();
  serviceLocationKey_ = "temporary";
}

// Turns the key into the place to store. It gives nothing without a client, without a key, or when
// a "saved:" key matches no loaded place.
std::optional<ServicePlace> CreateJobSheetState::_selectedServicePlace() const {
  if (!serviceLocationKey_ || !selectedClient_) return std::nullopt;
  const std::string& key = *serviceLocationKey_;
  if (key == "temporary") return temporaryPlace_;
  // Built from the client's fields at the time of the call, not from a copy made when the key was
  // chosen.
  if (key == "customer")
    return ServicePlace::customer(selectedClient_->street(), selectedClient_->unit(),
                                  selectedClient_->city(), selectedClient_->state(),
                                  selectedClient_->zip());
  if (key.starts_with("saved:")) {
    for (const auto& p : clientPlaces_)
      if ("saved:" + std::to_string(p.id()) == key) return p.place();
  }
  return std::nullopt;
}

// Loads the client's vehicles and selects one of them. preferVehicleId wins over the current
// selection, which is otherwise kept if it is still in the new list.
Task<> CreateJobSheetState::_loadVehiclesForSelectedClient(
    std::optional<std::int64_t> preferVehicleId) {
  const std::string forClient = chosenClientId();
  // With the vehicle section hidden or no client chosen, the fields are cleared without asking any
  // service.
  if (!_showVehicles() || forClient.empty()) {
    setState([&] {
      vehicles_.clear();
      selectedVehicle_.reset();
    });
    co_return;
  }
  std::exception_ptr failure;
  std::vector<ClientVehiclesRow> vehicles;
  std::optional<std::int64_t> pk;
  // The id lookup is inside the try as well, so a failure in either call ends in the same way: a
  // warning and an empty list.
  try {
    pk = co_await JobIdResolver::instance().supabaseClientIdFromLocalClientId(forClient);
    if (pk && *pk >= 1) vehicles = co_await ClientVehicleService::instance().listForClient(*pk);
  } catch (...) {
    failure = std::current_exception();
  }
  if (chosenClientId() != forClient) co_return;
  if (failure) AppLogger::warn(kTag, "Vehicle load skipped", errorText(failure));
  if (failure || !pk || *pk < 1) {
    setState([&] {
      vehicles_.clear();
      selectedVehicle_.reset();
    });
    co_return;
  }
  const auto want = preferVehicleId
                        ? preferVehicleId
                        : (selectedVehicle_ ? std::optional(selectedVehicle_->id()) : std::nullopt);
  // The choice goes by wanted id, then the first primary vehicle, then the first in the list. With
  // vehicles 4, 9 (primary) and 11, wanting 11 selects 11 and wanting 5 selects 9; if none were
  // primary, wanting 5 would select 4.
  std::optional<ClientVehiclesRow> chosen;
  for (const auto& v : vehicles)
    if (want && v.id() == *want) chosen = v;
  for (const auto& v : vehicles)
    if (!chosen && v.isPrimary()) chosen = v;
  if (!chosen && !vehicles.empty()) chosen = vehicles.front();
  // chosen is a copy, so it stays valid when the list is moved into vehicles_.
  setState([&] {
    vehicles_ = std::move(vehicles);
    selectedVehicle_ = std::move(chosen);
  });
}

Task<> CreateJobSheetState::_manageVehicles() {
  const auto pk = co_await _resolveSelectedClientPk();
  if (!pk || *pk < 1) {
    showHint("Sync this client to the cloud before adding vehicles.");
    co_return;
  }
  // The last argument is true for the client's first vehicle and is passed on as its primary mark.
  auto saved = co_await services_.addVehicle(*this, *pk, vehicles_.empty());
  if (!saved) co_return;
  // The reload prefers the id just saved, so the new vehicle ends up selected even when another
  // one is primary.
  co_await _loadVehiclesForSelectedClient(saved->id());
}

Widget CreateJobSheetState::serviceLocationSection(BuildContext& context) {
  const auto& theme = WexloomTheme::of(context);
  auto line = [](const std::string& text) {
    return Text(text, {.maxLines = 1, .overflow = TextOverflow::ellipsis});
  };
  // Each item's value has to be spelled exactly like the keys in serviceLocationKey_, since the
  // dropdown and _selectedServicePlace both compare them as text.
  std::vector<DropdownMenuItem<std::string>> items;
  if (_clientHasAddress()) {
    items.push_back(
        {"customer", line(ServicePlace::customer(selectedClient_->street(), selectedClient_->unit(),
                                                 selectedClient_->city(), selectedClient_->state(),
                                                 selectedClient_->zip())
                              .summary())});
  } else {
    // The customer entry is offered even without an address, under a fixed label because there is
    // no summary to show.
    items.push_back({"customer", line("Customer address")});
  }
  for (const auto& p : clientPlaces_)
    items.push_back({"saved:" + std::to_string(p.id()), line(p.displayLabel())});
  // Choosing another entry does not clear temporaryPlace_, so the stop made for this job stays in
  // the list and can be picked again.
  if (temporaryPlace_) items.push_back({"temporary", line(temporaryPlace_->summary())});
  return Column({
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children =
          {label(context, "Service location"),
           Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 6),
                    .child = Text(
                        "Use the customer address, a named place, or a stop for "
                        "this job only.",
                        {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})}),
           DropdownButton<std::string>({
               .key = ValueKey("service-location"),
               .value = serviceLocationKey_,
               .items = std::move(items),
               .onChanged =
                   [this](std::optional<std::string> v) {
                     // A null value is ignored: this dropdown can change the place but not remove
                     // it.
                     if (v) setState([&] { serviceLocationKey_ = *v; });
                   },
               .hint = Text("Where should the work happen?"),
               .decoration = decoration(context, ""),
               .isExpanded = true,
           }),
           Row({.children = {TextButton(
                                 {.key = ValueKey("place-save-on-client"),
                                  .onPressed = [this] { _addServicePlace(false); },
                                  .child = Row({.mainAxisSize = MainAxisSize::min,
                                                .spacing = 4,
                                                .children = {Icon(kAddLocationIcon, {.size = 18}),
                                                             Text("Save on this client")}})}),
                             TextButton({.key = ValueKey("place-job-only"),
                                         .onPressed = [this] { _addServicePlace(true); },
                                         .child = Row({.mainAxisSize = MainAxisSize::min,
                                                       .spacing = 4,
                                                       .children = {Icon(kPlaceIcon, {.size = 18}),
                                                                    Text("This job only")}})})}})},
  });
}

Widget CreateJobSheetState::vehicleSection(BuildContext& context) {
  const auto& theme = WexloomTheme::of(context);
  std::vector<Widget> children{
      Row({.children = {Expanded({.child = label(context, "Vehicle")}),
                        TextButton({.key = ValueKey("add-vehicle"),
                                    .onPressed = [this] { _manageVehicles(); },
                                    .child = Row({.mainAxisSize = MainAxisSize::min,
                                                  .spacing = 4,
                                                  .children = {Icon(Icons::add, {.size = 18}),
                                                               Text("Add vehicle")}})})}})};
  // Without vehicles a hint takes the place of the dropdown, and the add button above it stays.
  if (vehicles_.empty()) {
    children.push_back(Text("No vehicles on file yet \u2014 tap Add vehicle for intake.",
                            {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
  } else {
    std::vector<DropdownMenuItem<std::int64_t>> items;
    for (const auto& v : vehicles_)
      items.push_back(
          {v.id(), Text(v.displayLabel(), {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
    children.push_back(DropdownButton<std::int64_t>({
        .key = ValueKey("vehicle"),
        .value = selectedVehicle_ ? std::optional(selectedVehicle_->id()) : std::nullopt,
        .items = std::move(items),
        .onChanged =
            [this](std::optional<std::int64_t> id) {
              // Unlike the place dropdown, a null value is a real choice here and clears the
              // vehicle. An id that is not in vehicles_ leaves the selection as it was.
              setState([&] {
                if (!id) {
                  selectedVehicle_.reset();
                  return;
                }
                for (const auto& v : vehicles_)
                  if (v.id() == *id) selectedVehicle_ = v;
              });
            },
        .hint = Text("Select customer vehicle\u2026"),
        .decoration = decoration(context, ""),
        .isExpanded = true,
        .noValue = Text("No vehicle"),
    }));
  }
  return Column(
      {.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)});
}

}  // namespace app
