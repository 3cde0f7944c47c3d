// The job row of the jobs page's search list: start button, title line, client line with chevron
// and directions. Its values read a search row or a day row alike.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/backend/sqlite/queries/read.h"
#include "engine/core/widget.h"

namespace app {

struct JobRowValues {
  std::optional<std::string> jobId;
  std::string clientId;
  std::string title;      // as stored ("" when none)
  std::string listTitle;  // title, else client name, else the date
  std::string clientLabel;
  std::string hoursLabel;
  std::int64_t scheduledDate = 0;  // epoch, milliseconds or microseconds
  bool invoiced = false;

  static JobRowValues of(const GetJobsRow& row);
  static JobRowValues of(const GetJobsCopyRow& row);
};

struct JobRowProps {
  ui::Key key;
  JobRowValues values;
  bool showInvoicedBadge = true;
  bool outlined = false;
  // The round start button at the row's start.
  ui::Widget startButton;
  // The directions button's action.
  std::function<void()> onDirections;
  std::function<void()> onTap;
};
ui::Widget JobRow(JobRowProps p);

}  // namespace app
