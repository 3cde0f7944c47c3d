/*
 * Writes the timer, job, client and part changes of the local database. A work session is one row
 * in local_job_sessions with ISO text times, plus interval rows in local_job_intervals with
 * millisecond times; the time worked is summed from the 'work' intervals. Starting, pausing,
 * closing and finalizing are separate calls, and the caller must keep them in order, since
 * finalizing counts closed intervals only. Updates to sessions and jobs set synced to 0, marking
 * the row as changed.
 */
#include "app/backend/sqlite/queries/update.h"

#include "app/backend/sqlite/statement_args.h"

namespace app {

const char* const kLocalTechnicianId = "tech_01";

namespace {

std::string nowIso() {
  return base::DateTime::now().toUtc().toIso8601String();
}
std::int64_t nowUs() {
  return base::DateTime::now().microsecondsSinceEpoch();
}
// The app's clock (a fake one in tests) in whole seconds, as interval rows keep it.
std::int64_t nowWholeSecondsMs() {
  const std::int64_t us = base::Clock::current().utcMicros();
  // Rounds down on both sides of the epoch, where plain division would round toward zero. For
  // example, 1,999,999 us gives 1000 ms, and -1 us gives -1000 ms, not 0.
  return (us >= 0 ? us / 1'000'000 : (us - 999'999) / 1'000'000) * 1000;
}

// Drops the row count or row id, so callers cannot tell an update that matched no row from one
// that did. The future is taken by value so that it lives in the coroutine's frame while awaited.
base::Future<void> done(base::Future<int> pending) {
  co_await pending;
}
base::Future<void> done(base::Future<std::int64_t> pending) {
  co_await pending;
}

std::optional<std::string> emptyAsNull(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

base::Future<void> insertInterval(sqlite::Executor& db, const std::string& sessionId,
                                  const char* kind) {
  return done(
      db.rawInsert("INSERT INTO local_job_intervals (session_id, start_time, interval_type)\n"
                   "VALUES (?, ?, ?)",
                   sqlite::Args{sessionId, nowWholeSecondsMs(), kind}));
}

// A ? can stand for a value but not for a column name, so the column is joined into the text. The
// updated_at of a job is in microseconds, unlike that of a session, which is in milliseconds.
base::Future<void> updateJob(sqlite::Executor& db, const std::string& jobId, const char* column,
                             sqlite::Value value) {
  // The column comes from this file only.
  return done(db.rawUpdate(std::string("UPDATE local_jobs SET ") + column +
                               " = ?, synced = 0, updated_at = ? WHERE job_Id = ?",
                           sqlite::Args{std::move(value), nowUs(), jobId}));
}

// Both rows must be written in one transaction: a session without its 'work' interval would be
// finalized later with no duration. The strings are taken by value because the coroutine can
// outlive the caller's arguments. The created_at column gets the session's start, not the present
// time.
base::Future<void> insertClosedSession(sqlite::Transaction& t, std::string sessionId,
                                       std::string jobId, std::optional<std::string> notes,
                                       ClosedSessionClock clock) {
  co_await t.rawInsert(
      "INSERT INTO local_job_sessions (\n"
      "  session_id, job_id, technician_id, start_time, end_time, duration, notes, created_at, "
      "synced\n"
      ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)\n",
      sqlite::Args{sessionId, jobId, kLocalTechnicianId, clock.startIso, clock.endIso,
                   clock.durationMs, notes, clock.startIso});
  co_await t.rawInsert(
      "INSERT INTO local_job_intervals (session_id, start_time, end_time, interval_type)\n"
      "VALUES (?, ?, ?, 'work')\n",
      sqlite::Args{sessionId, clock.startMs, clock.endMs});
}

base::Future<void> moveOpenStart(sqlite::Transaction& t, std::int64_t shiftMs,
                                 std::string sessionId, std::string newStartIso) {
  co_await t.rawUpdate(
      "UPDATE local_job_sessions\n"
      "SET start_time = ?, synced = 0, updated_at = ?\n"
      "WHERE session_id = ?\n",
      sqlite::Args{newStartIso, nowWholeSecondsMs(), sessionId});
  // Moves the earliest work interval alone. If it is closed and the shift would carry its start to
  // or past its end, it keeps one minute instead. An interval from 1,000,000 to 1,600,000 shifted
  // by 300,000 starts at 1,300,000; shifted by 900,000 it would start at 1,900,000, so it starts
  // at 1,540,000. An open interval has no end to cross and takes the shift in full.
  co_await t.rawUpdate(
      "UPDATE local_job_intervals\n"
      "SET start_time = CASE\n"
      "  WHEN end_time IS NOT NULL AND start_time + ? >= end_time THEN end_time - 60000\n"
      "  ELSE start_time + ?\n"
      "END\n"
      "WHERE id = (\n"
      "  SELECT id FROM local_job_intervals\n"
      "  WHERE session_id = ? AND interval_type = 'work'\n"
      "  ORDER BY start_time ASC\n"
      "  LIMIT 1\n"
      ")\n",
      sqlite::Args{shiftMs, shiftMs, sessionId});
}

sqlite::ColumnValues jobPartColumns(const LocalJobPartValues& v) {
  return {{"job_part_id", v.jobPartId},
          {"local_job_id", v.localJobId},
          {"supabase_job_id", v.supabaseJobId},
          {"part_id", v.partId},
          {"part_number", v.partNumber},
          {"description", v.description},
          {"quantity", v.quantity},
          {"price_at_time", v.priceAtTime},
          {"notes", v.notes},
          {"created_at", v.createdAt},
          {"updated_at", v.updatedAt},
          {"synced", 0}};
}

base::Future<std::int64_t> insertJobPart(sqlite::Executor& db, LocalJobPartValues v) {
  auto info = co_await db.rawQuery("PRAGMA table_info(local_job_parts)");
  bool hasJobId = false;
  for (const auto& row : info)
    if (row["name"] == sqlite::Value("job_id")) hasJobId = true;
  sqlite::ColumnValues values = jobPartColumns(v);
  if (hasJobId) values.emplace_back("job_id", v.localJobId);
  co_return co_await db.insert("local_job_parts", values);
}

}  // namespace

// Opens the session without an end time and adds no interval; performWorkSessionInterval must
// follow for work to be counted.
base::Future<void> performStartJob(sqlite::Executor& db, const std::string& jobId,
                                   const std::optional<std::string>& notes,
                                   const std::string& sessionId,
                                   const std::optional<std::string>& userId) {
  return done(db.rawInsert(
      "INSERT INTO local_job_sessions (session_id, job_id, technician_id, start_time, notes, "
      "user_id, synced)\n"
      "VALUES (?, ?, ?, ?, ?, ?, 0)",
      sqlite::Args{sessionId, jobId, kLocalTechnicianId, nowIso(), notes, userId}));
}

base::Future<void> performWorkSessionInterval(sqlite::Executor& db, const std::string& sessionId) {
  return insertInterval(db, sessionId, "work");
}

base::Future<void> performResumeWorkInterval(sqlite::Executor& db, const std::string& sessionId) {
  return insertInterval(db, sessionId, "work");
}

// A kind other than exactly "lunch" is stored as "break". The running work interval is not closed
// here, so the caller must close it first with performCloseFinalInterval; otherwise work goes on
// counting through the break.
base::Future<void> performStartBreakInterval(sqlite::Executor& db, const std::string& sessionId,
                                             const std::string& breakKind) {
  return insertInterval(db, sessionId, breakKind == "lunch" ? "lunch" : "break");
}

// Closes whichever interval is open, work or break. Those already closed keep their end.
base::Future<void> performCloseFinalInterval(sqlite::Executor& db, const std::string& sessionId) {
  return done(
      db.rawUpdate("UPDATE local_job_intervals SET end_time = ?\n"
                   "WHERE session_id = ? AND end_time IS NULL",
                   sqlite::Args{nowWholeSecondsMs(), sessionId}));
}

// Clearing the end makes the time since then count as work again. Together with
// performDeleteAccidentalBreak this undoes a break as if it had never begun.
base::Future<void> performReopenLastWorkInterval(sqlite::Executor& db,
                                                 const std::string& sessionId) {
  return done(
      db.rawUpdate("UPDATE local_job_intervals SET end_time = NULL\n"
                   "WHERE id = (\n"
                   "  SELECT id FROM local_job_intervals\n"
                   "  WHERE session_id = ? AND interval_type = 'work'\n"
                   "  ORDER BY id DESC\n"
                   "  LIMIT 1\n"
                   ")",
                   sqlite::Args{sessionId}));
}

base::Future<void> performDeleteAccidentalBreak(sqlite::Executor& db,
                                                const std::string& sessionId) {
  return done(db.rawDelete(
      "DELETE FROM local_job_intervals\n"
      "WHERE session_id = ? AND interval_type IN ('break', 'lunch') AND end_time IS NULL",
      sqlite::Args{sessionId}));
}

// An open work interval counts up to now. With work from 08:00 to 09:00 and again since 09:30, the
// sum at 10:00 is 3,600,000 + 1,800,000 = 5,400,000 ms. Without work intervals the single row
// holds NULL.
base::Future<sqlite::Rows> performSumSessionIntervals(sqlite::Executor& db,
                                                      const std::string& sessionId) {
  return db.rawQuery(
      "SELECT SUM(IFNULL(end_time, ?) - start_time) AS total_work_ms\n"
      "FROM local_job_intervals\n"
      "WHERE session_id = ? AND interval_type = 'work'",
      sqlite::Args{nowWholeSecondsMs(), sessionId});
}

// Call performCloseFinalInterval first: a work interval that is still open adds nothing here,
// unlike in performSumSessionIntervals. If no work interval is closed, the duration becomes NULL.
// The session id is bound twice, for the inner and the outer WHERE.
base::Future<void> performFinalizeSessionDuration(sqlite::Executor& db,
                                                  const std::string& sessionId) {
  return done(db.rawUpdate(
      "UPDATE local_job_sessions\n"
      "SET end_time = ?,\n"
      "    duration = (\n"
      "      SELECT SUM(end_time - start_time) FROM local_job_intervals\n"
      "      WHERE session_id = ? AND interval_type = 'work' AND end_time IS NOT NULL\n"
      "    ),\n"
      "    synced = 0\n"
      "WHERE session_id = ?",
      sqlite::Args{nowIso(), sessionId, sessionId}));
}

// Leaves the intervals alone, so finalizing the session later replaces this duration with their
// sum.
base::Future<int> performUpdateSessionDuration(sqlite::Executor& db, std::int64_t durationMs,
                                               const std::string& sessionId) {
  return db.rawUpdate(
      "UPDATE local_job_sessions\n"
      "SET duration = ?, synced = 0, updated_at = ?\n"
      "WHERE session_id = ?",
      sqlite::Args{durationMs, nowWholeSecondsMs(), sessionId});
}

base::Future<void> performUpdateSessionNotes(sqlite::Executor& db,
                                             const std::optional<std::string>& notes,
                                             const std::string& sessionId) {
  return done(
      db.rawUpdate("UPDATE local_job_sessions SET notes = ?, synced = 0 WHERE session_id = ?",
                   sqlite::Args{notes, sessionId}));
}

base::Future<void> performInsertClosedJobSession(sqlite::Database& db, const std::string& sessionId,
                                                 const std::string& jobId,
                                                 const std::optional<std::string>& notes,
                                                 const ClosedSessionClock& clock) {
  // Capturing by value copies the objects behind the reference parameters, so the work does not
  // depend on the caller's strings once this function has returned.
  return db.transaction([=](sqlite::Transaction& t) {
    return insertClosedSession(t, sessionId, jobId, notes, clock);
  });
}

// Stores the duration it is given and does not touch the intervals, so the caller must work out a
// duration that fits the new times.
base::Future<void> performMoveClosedSessionClock(sqlite::Executor& db, std::int64_t durationMs,
                                                 const std::string& newEndIso,
                                                 const std::string& sessionId,
                                                 const std::string& newStartIso) {
  return done(
      db.rawUpdate("UPDATE local_job_sessions\n"
                   "SET start_time = ?, end_time = ?, duration = ?, synced = 0,\n"
                   "    updated_at = ?\n"
                   "WHERE session_id = ?\n",
                   sqlite::Args{newStartIso, newEndIso, durationMs, nowWholeSecondsMs(), sessionId}));
}

base::Future<void> performMoveOpenSessionStart(sqlite::Database& db, std::int64_t shiftMs,
                                               const std::string& sessionId,
                                               const std::string& newStartIso) {
  return db.transaction(
      [=](sqlite::Transaction& t) { return moveOpenStart(t, shiftMs, sessionId, newStartIso); });
}

base::Future<void> performUpdateJobStatus(sqlite::Executor& db, const std::string& jobId,
                                          const std::string& status) {
  return updateJob(db, jobId, "status", status);
}

base::Future<void> performUpdateJobScheduledDate(sqlite::Executor& db, const std::string& jobId,
                                                 std::int64_t scheduledDateUs) {
  return updateJob(db, jobId, "scheduled_date", scheduledDateUs);
}

base::Future<void> performUpdateJobInvoiced(sqlite::Executor& db, bool invoiced,
                                            const std::string& jobId) {
  return updateJob(db, jobId, "is_invoiced", invoiced ? 1 : 0);
}

// Writes both notes on each call, and a null or empty one clears its column. To change one, pass
// the other's current text as well.
base::Future<int> performUpdateJobNotes(sqlite::Executor& db,
                                        const std::optional<std::string>& accessNotes,
                                        const std::optional<std::string>& dispatcherNotes,
                                        const std::string& jobId) {
  return db.rawUpdate(
      "UPDATE local_jobs\n"
      "SET access_notes = ?,\n"
      "    dispatcher_notes = ?,\n"
      "    synced = 0,\n"
      "    updated_at = ?\n"
      "WHERE job_Id = ? OR job_id = ?\n",
      sqlite::Args{emptyAsNull(accessNotes), emptyAsNull(dispatcherNotes), nowUs(), jobId, jobId});
}

base::Future<void> performInsertLocalClient(sqlite::Executor& db, const LocalClientValues& v) {
  const sqlite::ColumnValues values = {
      {"id", v.id},
      {"client_id", v.clientId},
      {"client_type", v.clientType},
      {"first_name", v.firstName},
      {"last_name", v.lastName},
      {"company_name", v.clientCompanyName},
      {"street", v.clientStreet},
      {"unit", nullptr},
      {"city", v.clientCity},
      {"state", v.clientState},
      {"zip", v.clientZip},
      {"phone", v.clientPhone},
      {"email", v.clientEmail},
      {"image_url", v.clientImageURL},
      {"notes", v.clientNotes},
      {"created_at", v.createdAt},
      {"updated_at", v.updatedAt},
      {"industry_type", nullptr},
      {"synced", v.synced},
  };
  return done(db.insert("local_clients", values));
}

// The part is stored as already synced, unlike a job part, which starts at 0. Its times are in
// milliseconds, and a sourcing other than "make" is stored as "buy".
base::Future<std::int64_t> performInsertLocalPart(sqlite::Executor& db, const LocalPartValues& v) {
  const sqlite::ColumnValues values = {
      {"part_id", v.partId},
      {"part_number", v.partNumber},
      {"mfg_part_number", v.mfgPartNumber},
      {"description", v.description},
      {"quantity", v.quantity},
      {"unit", v.unit},
      {"cost", v.cost},
      {"price", v.price},
      {"safety_stock", nullptr},
      {"barcode", v.barcode},
      {"notes", v.notes},
      {"created_at", v.createdAt.millisecondsSinceEpoch()},
      {"updated_at", v.updatedAt.millisecondsSinceEpoch()},
      {"part_type", v.partType},
      {"file_path", v.filePath},
      {"website_url", v.websiteUrl},
      {"image_url", v.imageUrl},
      {"status", v.status},
      {"sourcing", v.sourcing == "make" ? "make" : "buy"},
      {"manufacturer", v.manufacturer},
      {"synced", 1},
  };
  return db.insert("local_parts", values);
}

base::Future<std::int64_t> performInsertLocalJobPart(sqlite::Executor& db,
                                                     const LocalJobPartValues& v) {
  return insertJobPart(db, v);
}

// A blank id gives 0 at once, without running a statement; otherwise the result is the number of
// rows deleted.
base::Future<int> performDeleteLocalJobPart(sqlite::Executor& db, const std::string& jobPartId) {
  const std::string id = trimBlank(jobPartId);
  if (id.empty()) return base::Future<int>::ready(0);
  return db.rawDelete("DELETE FROM local_job_parts WHERE job_part_id = ?", sqlite::Args{id});
}

}  // namespace app
