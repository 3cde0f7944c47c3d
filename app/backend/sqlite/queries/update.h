// Write statements of the local database. Every change to a row the backend mirrors marks it
// unsynced, so that the next push sends it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/time.h"
#include "platform/sqlite/database.h"

namespace app {

// The technician of the sessions this device records; the open-session lookup reads the same id.
extern const char* const kLocalTechnicianId;

// Sessions and their intervals.
base::Future<void> performStartJob(sqlite::Executor& db, const std::string& jobId,
                                   const std::optional<std::string>& notes,
                                   const std::string& sessionId,
                                   const std::optional<std::string>& userId = std::nullopt);
// Adds the work interval to a session. performStartJob writes only the session row, so a new
// session has no interval until this runs.
base::Future<void> performWorkSessionInterval(sqlite::Executor& db, const std::string& sessionId);
base::Future<void> performResumeWorkInterval(sqlite::Executor& db, const std::string& sessionId);
// Stores a break of kind "lunch" only when the text is exactly that; "Lunch" is stored as "break".
base::Future<void> performStartBreakInterval(sqlite::Executor& db, const std::string& sessionId,
                                             const std::string& breakKind);
// Ends the running interval at the app clock's time, cut to whole seconds.
base::Future<void> performCloseFinalInterval(sqlite::Executor& db, const std::string& sessionId);
// Clears the end of the last work interval, passing over closed breaks that follow it, so that
// work runs on from its old start.
base::Future<void> performReopenLastWorkInterval(sqlite::Executor& db,
                                                 const std::string& sessionId);
// Removes the break that is still open; closed breaks of the session stay.
base::Future<void> performDeleteAccidentalBreak(sqlite::Executor& db, const std::string& sessionId);
// One row with `total_work_ms` (null when the session has no work interval).
base::Future<sqlite::Rows> performSumSessionIntervals(sqlite::Executor& db,
                                                      const std::string& sessionId);
// Stores the end time and the sum of closed work intervals. A running work interval is left out,
// and with no closed one the duration is null, so close the final interval first.
base::Future<void> performFinalizeSessionDuration(sqlite::Executor& db,
                                                  const std::string& sessionId);
// Gives the number of rows changed, 0 for an unknown session.
base::Future<int> performUpdateSessionDuration(sqlite::Executor& db, std::int64_t durationMs,
                                               const std::string& sessionId);
base::Future<void> performUpdateSessionNotes(sqlite::Executor& db,
                                             const std::optional<std::string>& notes,
                                             const std::string& sessionId);

// Start and end each come in two forms that must name the same instant: text for the session row,
// milliseconds for the interval row. 08:00 to 09:00 gives 1'773'129'600'000, 1'773'133'200'000 and
// a duration of 3'600'000.
struct ClosedSessionClock {
  std::string startIso;
  std::int64_t startMs = 0;
  std::string endIso;
  std::int64_t endMs = 0;
  std::int64_t durationMs = 0;
};
// Writes the session and its one work interval together; when the interval fails, the session is
// not kept. The row's created_at is the start text.
base::Future<void> performInsertClosedJobSession(sqlite::Database& db, const std::string& sessionId,
                                                 const std::string& jobId,
                                                 const std::optional<std::string>& notes,
                                                 const ClosedSessionClock& clock);
// Rewrites the session row alone; its intervals keep their times.
base::Future<void> performMoveClosedSessionClock(sqlite::Executor& db, std::int64_t durationMs,
                                                 const std::string& newEndIso,
                                                 const std::string& sessionId,
                                                 const std::string& newStartIso);
// Shifts the first interval by shiftMs, positive for later, but leaves at least one minute before
// a closed interval's end. With 1'000'000 to 1'300'000, a shift of 600'000 gives a start of
// 1'240'000.
base::Future<void> performMoveOpenSessionStart(sqlite::Database& db, std::int64_t shiftMs,
                                               const std::string& sessionId,
                                               const std::string& newStartIso);

// Jobs, addressed by their business id.
base::Future<void> performUpdateJobStatus(sqlite::Executor& db, const std::string& jobId,
                                          const std::string& status);
// The date is in microseconds since the epoch, as the column stores it.
base::Future<void> performUpdateJobScheduledDate(sqlite::Executor& db, const std::string& jobId,
                                                 std::int64_t scheduledDateUs);
base::Future<void> performUpdateJobInvoiced(sqlite::Executor& db, bool invoiced,
                                            const std::string& jobId);
// An empty note is stored as null. Gives the rows changed, 0 for an unknown job.
base::Future<int> performUpdateJobNotes(sqlite::Executor& db,
                                        const std::optional<std::string>& accessNotes,
                                        const std::optional<std::string>& dispatcherNotes,
                                        const std::string& jobId);

// Clients, parts and job materials.
struct LocalClientValues {
  // Required.
  std::string firstName;
  std::string lastName;
  std::string clientId;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  int synced = 0;
  // Optional.
  std::optional<std::int64_t> id;
  std::optional<std::string> clientType;
  std::optional<std::string> clientCompanyName;
  std::optional<std::string> clientPhone;
  std::optional<std::string> clientEmail;
  std::optional<std::string> clientStreet;
  std::optional<std::string> clientCity;
  std::optional<std::string> clientState;
  std::optional<std::string> clientZip;
  std::optional<std::string> clientNotes;
  std::optional<std::string> clientImageURL;
};
// Plain insert: an id already in the table raises DatabaseError. The table's unit column has no
// member here and stays null.
base::Future<void> performInsertLocalClient(sqlite::Executor& db, const LocalClientValues& v);

// Parts are stored with synced 1, unlike job materials, which start at 0.
struct LocalPartValues {
  std::string partId;
  std::optional<std::string> partNumber;
  std::optional<std::string> mfgPartNumber;
  std::optional<std::string> description;
  double quantity = 0;
  std::optional<std::string> unit;
  std::optional<double> cost;
  std::optional<double> price;
  std::optional<std::string> barcode;
  std::optional<std::string> notes;
  // Both dates default to the epoch, so the caller sets them. They are stored in milliseconds with
  // the rest cut off.
  base::DateTime createdAt = base::DateTime::fromMicrosecondsSinceEpoch(0, true);
  base::DateTime updatedAt = base::DateTime::fromMicrosecondsSinceEpoch(0, true);
  std::optional<std::string> partType;
  std::optional<std::string> filePath;
  std::optional<std::string> websiteUrl;
  std::optional<std::string> imageUrl;
  std::optional<std::string> status;
  // Stored as "make" only for exactly that text; "Make" becomes "buy".
  std::optional<std::string> sourcing;
  std::optional<std::string> manufacturer;
};
// The new row's id. A key the device already holds is refused, never replaced.
base::Future<std::int64_t> performInsertLocalPart(sqlite::Executor& db, const LocalPartValues& v);

// localJobId also fills the older job_id column where the table has one.
struct LocalJobPartValues {
  std::string jobPartId;
  std::string localJobId;
  std::optional<std::int64_t> supabaseJobId;
  std::int64_t partId = 0;
  std::optional<std::string> partNumber;
  std::optional<std::string> description;
  double quantity = 1;
  std::optional<double> priceAtTime;
  std::optional<std::string> notes;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
};
// The new row's id; a second row with the same job part id fails.
base::Future<std::int64_t> performInsertLocalJobPart(sqlite::Executor& db,
                                                     const LocalJobPartValues& v);
// Trims the id first; a blank id deletes nothing and gives 0.
base::Future<int> performDeleteLocalJobPart(sqlite::Executor& db, const std::string& jobPartId);

}  // namespace app
