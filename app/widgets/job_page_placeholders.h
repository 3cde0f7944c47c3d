// Cards and entries of the job page whose areas are not built yet; each names itself.
#pragma once

#include <string>

#include "base/future.h"
#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

// The customer add-on requests of a job.
ui::Widget JobAddonRequestsCard(std::string jobId, bool readOnly, ui::Key key = {});
// The visit preparation of a job.
ui::Widget VisitPrepCard(std::string jobId, bool readOnly, ui::Key key = {});
// The house plan a job belongs to.
ui::Widget JobHousePlanCard(std::string jobId, ui::Key key = {});

class SmsInboxWidget {
 public:
  // Would open the text-message thread of a client; until messaging exists it says so in a
  // snack bar.
  static base::Future<void> openForClient(ui::BuildContext& context, std::string clientId);
};

inline constexpr const char* kSmsInboxNotAvailableYet = "Text messages are not available yet.";

}  // namespace app
