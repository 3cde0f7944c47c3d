// One client's page ("/ClientInfo"): a header card with the names, the edit button and the page
// buttons, and below it the client's pages, moved only by the buttons. Reads the local client
// row at every build, so it works without a network.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/services/recording/job_recording_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the page reaches outside itself; each empty one is the app's own.
struct ClientPageServices {
  // The local client row by business id or primary key written as text.
  std::function<base::Future<std::vector<GetClientRow>>(std::string)> readClient;
  // The organization's primary trade ("automotive" shows the Vehicles page).
  std::function<base::Future<std::string>()> primaryTrade;
  // The job pull and push and the connectivity listener, started after the first frame.
  std::function<void()> startSync;
  // The client's local jobs (by the page's key).
  std::function<base::Future<std::vector<GetJobRow>>(std::string)> readJobs;
  // Writes an unplanned job for the client (by business id); throws RecordingStateError with a
  // message for the user, or another error.
  std::function<base::Future<RecordedJob>(std::string)> recordJob;
};

struct ClientInfoProps {
  ui::Key key;
  std::optional<std::string> clientIDInfo;
  std::optional<std::int64_t> clientPrimaryID;
  ClientPageServices services;
};

class ClientInfoWidget : public ui::StatefulWidget {
 public:
  explicit ClientInfoWidget(ClientInfoProps props)
      : StatefulWidget(props.key), props(std::move(props)) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  ClientInfoProps props;
};

// Keys: "client-page-back", "client-page-edit", the page buttons "client-page-tab-details",
// "-contacts", "-vehicles", "-jobs", "-invoices"; the page view "client-page-view"; the details
// rows "client-address", "client-directions", "client-email", "client-email-button",
// "client-phone", "client-call-button"; the Jobs page "client-page-jobs" (client_jobs_page.h);
// the floating button "client-page-record-job".

}  // namespace app
