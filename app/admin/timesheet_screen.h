// One week of job work per technician with hours, overtime and pay, and the week's CSV exports.
// Who may open it is the router's rule; the backend decides which sessions it reads.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/services/sharing/desktop_share.h"
#include "engine/core/widget.h"

namespace app {

class TimesheetService;

class TimesheetScreen : public ui::StatefulWidget {
 public:
  // `service` is the app's own when null; `share` hands the written file on (the desktop's save
  // dialog and mail composer when empty); `exportDir` is where the file is written (a private
  // temporary folder when empty).
  explicit TimesheetScreen(TimesheetService* service = nullptr, ShareFile share = {},
                           std::string exportDir = {}, ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  TimesheetService* service;
  ShareFile share;
  std::string exportDir;
};

// Keys: "timesheet-previous", "timesheet-next", "timesheet-export" (top bar), "timesheet-fab",
// "timesheet-detail" (switch), "timesheet-retry", the sheet's rows "timesheet-export-standard",
// "timesheet-export-qbo", "timesheet-export-cancel".

}  // namespace app
