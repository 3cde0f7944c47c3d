// What the job sheet opens of other screens and asks of the job numbering, in one place: the
// app's own by default; a test may replace a member (the client picker of another screen, say).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/backend/sqlite/queries/read.h"
#include "app/clients/client_locations_section.h"
#include "app/clients/client_vehicles_section.h"
#include "base/future.h"
#include "engine/core/element.h"

namespace app {

struct JobSheetServices {
  std::function<base::Future<std::string>()> suggestNextJobId;
  std::function<base::Future<bool>(std::string)> isJobIdTaken;
  std::function<base::Future<void>(std::string)> recordAllocatedJobId;
  std::function<base::Future<std::optional<GetClientsRow>>(ui::BuildContext&)> pickClient;
  std::function<base::Future<std::optional<LocationEditorResult>>(
      ui::BuildContext&, bool usualAtStart, LocationEditorOptions)>
      editPlace;
  // Runs with the page that asks: it stops once that page has gone.
  std::function<base::Future<std::optional<ClientVehiclesRow>>(
      ui::StateBase&, std::int64_t clientId, bool primarySuggestion)>
      addVehicle;
  // The trade and quick-pick settings, full screen over the sheet; ends when it is closed.
  std::function<base::Future<void>(ui::BuildContext&)> openTradeSettings;

  // The app's own.
  static JobSheetServices app();
  // What the sheet uses: the app's own unless a test set others.
  static JobSheetServices current();
  static void setForTesting(std::optional<JobSheetServices> services);
};

}  // namespace app
