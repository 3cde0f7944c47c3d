// The client page's Jobs page: the client's local jobs under three status tabs, each row opening
// the job page or directions to the client. It reads the jobs again whenever the page rebuilds it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "base/future.h"
#include "engine/core/controllers.h"
#include "engine/core/widget.h"

namespace app {

struct ClientJobsPageProps {
  ui::Key key;
  std::string clientKey;
  // Three tabs; owned by the client page, which rebuilds when it moves.
  std::shared_ptr<ui::TabController> tabs;
  std::function<base::Future<std::vector<GetJobRow>>(std::string)> readJobs;
  std::function<void(const GetJobRow&)> onOpen;
  std::function<void(const GetJobRow&)> onDirections;
};

class ClientJobsPage : public ui::StatefulWidget {
 public:
  explicit ClientJobsPage(ClientJobsPageProps props)
      : StatefulWidget(props.key), props(std::move(props)) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  ClientJobsPageProps props;
};

// Keys: the tab bar "client-jobs-tabs", the lists "client-jobs-estimate", "-scheduled",
// "-completed", in each a row "client-job-row" with "client-job-open" and "client-job-directions".

}  // namespace app
