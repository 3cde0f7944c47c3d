// For owners and admins: the uploaded warnings and errors in `app_logs`, read back page by page
// with filters, so a problem on someone else's machine can be looked into from here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// One page of the table as the filters stand.
struct RemoteLogQuery {
  std::string level = "ALL";  // a chip's text
  std::string organization;   // as typed
  std::string search;         // as typed
  int pageSize = 50;
  int page = 0;
};

// The rows of `app_logs` for the query, through the backend client in force; fails with the
// backend's error.
base::Future<std::vector<base::Json>> loadRemoteLogs(RemoteLogQuery query);

class RemoteLogViewerScreen : public ui::StatefulWidget {
 public:
  using Loader = std::function<base::Future<std::vector<base::Json>>(RemoteLogQuery)>;

  // Without a loader the rows come from loadRemoteLogs.
  explicit RemoteLogViewerScreen(Loader load = {}, ui::Key key = {});
  Loader load;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
