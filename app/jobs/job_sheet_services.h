// What the job sheet asks of the rest of the app, in one place: the app's own services by
// default; a test may replace a member (the client picker of another screen, say).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/backend/sqlite/queries/read.h"
#include "base/future.h"
#include "engine/core/element.h"

namespace app {

struct JobSheetServices {
  std::function<base::Future<std::string>()> suggestNextJobId;
  std::function<base::Future<bool>(std::string)> isJobIdTaken;
  std::function<base::Future<void>(std::string)> recordAllocatedJobId;
  std::function<base::Future<std::optional<GetClientsRow>>(ui::BuildContext&)> pickClient;

  // The app's own.
  static JobSheetServices app();
  // What the sheet uses: the app's own unless a test set others.
  static JobSheetServices current();
  static void setForTesting(std::optional<JobSheetServices> services);
};

}  // namespace app
