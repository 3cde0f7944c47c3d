// The job page's card of the extra work the job's customer asked for: price a request (and text
// the price), record the customer's answer, bill an approved one, dismiss one. Nothing at all
// while there are no requests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/recurring/addon_request_service.h"
#include "base/future.h"
#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

// What the card calls; each empty one is the app's own.
struct JobAddonRequestsCardServices {
  AddonRequestService* requests = nullptr;
  // The backend job id of the id the page was opened with; none when it never reached it.
  std::function<base::Future<std::optional<std::int64_t>>(std::string jobId)> backendJobId;
};

// The row's small line: state sentence, source label and creation time, joined by " · ".
std::string addonRequestLine(const JobAddonRequest& request);

class JobAddonRequestsCardWidget : public ui::StatefulWidget {
 public:
  JobAddonRequestsCardWidget(std::string jobId, bool readOnly, ui::Key key = {},
                             JobAddonRequestsCardServices services = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  std::string jobId;
  bool readOnly;
  JobAddonRequestsCardServices services;
};

ui::Widget JobAddonRequestsCard(std::string jobId, bool readOnly, ui::Key key = {});

// Keys: "addon-requests" (the card), per row "addon-" + id with "addon-line-" + id and the
// buttons "addon-price-", "addon-dismiss-", "addon-yes-", "addon-no-", "addon-reprice-",
// "addon-bill-" + id. The dialog: "addon-price", "addon-note", "addon-send", "addon-cancel",
// "addon-save".

}  // namespace app
