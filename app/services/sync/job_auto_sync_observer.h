// The view the root wraps around the main window's application: it asks the automatic job sync
// for a full pass after the first frame, on every authentication change and when the app is
// resumed, each only while someone is signed in, and installs the connectivity listener's request
// for a forced pass when the network comes back.
#pragma once

#include <functional>
#include <memory>

#include "app/services/sync/job_auto_sync_service.h"
#include "base/change_notifier.h"
#include "engine/core/widget.h"

namespace app {

struct JobAutoSyncObserverProps {
  ui::Key key;
  ui::Widget child;
  // What it asks and watches; the app's own (the service's instance and AuthService) when left
  // empty.
  JobAutoSyncService* service = nullptr;
  base::Listenable* auth = nullptr;
  std::function<bool()> signedIn;
};

ui::Widget JobAutoSyncObserver(JobAutoSyncObserverProps props);

class JobAutoSyncObserverWidget : public ui::StatefulWidget {
 public:
  explicit JobAutoSyncObserverWidget(JobAutoSyncObserverProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  JobAutoSyncObserverProps props;
};

}  // namespace app
