// The job picker: a bottom sheet that lists every job on this device, newest scheduled first,
// narrows it as the user types and hands back the tapped job.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class JobSelectorSheet : public ui::StatefulWidget {
 public:
  explicit JobSelectorSheet(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  // The tapped job; none when the sheet is closed, dragged down or dismissed.
  static base::Future<std::optional<GetJobsRow>> show(ui::BuildContext& context);
};

// The picker's order: the latest moment first, whether a row stores milliseconds or
// microseconds; rows without a date last.
void sortJobsForPicker(std::vector<GetJobsRow>& rows);
// The jobs whose title, client, status and job id, joined by blanks, contain the trimmed query
// (any case); all of them for an empty query.
std::vector<GetJobsRow> filterJobsForPicker(const std::vector<GetJobsRow>& all,
                                            const std::string& query);
// "Mar 6 9:30 AM", or "No date" below 1.
std::string jobPickerDateText(std::int64_t scheduled);

// Keys: the search field "job-picker-search", the close button "job-picker-close", rows
// "job-picker-row-" + index.

}  // namespace app
