// A job's two free-text notes (access & entry, and the office's notes for the crew), shown and
// edited on the job page. A save writes the local job row first, reads it back, and pushes the job
// at once or leaves it to a queued push when that fails, so notes taken offline are not lost.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/sync/job_cloud_sync.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

using JobNotesSaved = std::function<void(std::optional<std::string> accessNotes,
                                         std::optional<std::string> dispatcherNotes)>;

struct JobNotesCardProps {
  ui::Key key;  // the host gives "job-notes-" + job id
  std::string jobId;
  std::optional<std::string> accessNotes;
  std::optional<std::string> dispatcherNotes;
  JobNotesSaved onSaved;
  bool readOnly = false;
};

class JobNotesCard : public ui::StatefulWidget {
 public:
  explicit JobNotesCard(JobNotesCardProps props);
  JobNotesCardProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

ui::Widget jobNotesCard(JobNotesCardProps props);

// What the card reads and writes, process-wide; an empty member uses the app's own. Tests fill
// members and clear them afterwards.
struct JobNotesCardServices {
  // Writes both notes (none as null), clears the sync flag and sets the update time; answers the
  // number of rows changed.
  std::function<base::Future<int>(std::optional<std::string> access,
                                  std::optional<std::string> dispatcher, std::string jobId)>
      updateJobNotes;
  // The local row's access_notes, dispatcher_notes and synced; none when there is no row.
  std::function<base::Future<std::optional<sqlite::Row>>(std::string jobId)> readBack;
  std::function<base::Future<void>(std::string jobId)> pushJob;
  std::function<void(bool force, bool pushOnly)> requestSync;
  std::function<base::Future<HydratedNotes>(std::string jobId)> hydrateNotes;

  static JobNotesCardServices& overrides();
};

}  // namespace app
