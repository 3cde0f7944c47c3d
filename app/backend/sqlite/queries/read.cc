/*
 * Builds the SELECT statements for jobs, clients, parts and sessions and runs them on the database
 * executor, giving back futures of typed rows. Search text and several keys go through trimBlank
 * first, and an empty result picks an unfiltered statement or, for some lookups, an empty answer
 * without touching the database. Placeholders are positional, so the number and order of the
 * arguments must follow the SQL text exactly. Part searches have a second stage: SQL narrows the
 * candidates, then PartSearch scores and orders them.
 */
#include "app/backend/sqlite/queries/read.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "app/backend/sqlite/part_search.h"
#include "app/backend/sqlite/queries/update.h"
#include "app/backend/sqlite/statement_args.h"

namespace app {

namespace {

// The job columns with the client's display name, shared by the day list and the job search.
const std::string kJobsWithDisplayName =
    "SELECT \n"
    "    j.*, \n"
    "    COALESCE(\n"
    "      CASE\n"
    "        WHEN TRIM(IFNULL(c.company_name, '')) = ''\n"
    "          OR LOWER(TRIM(c.company_name)) = 'null' THEN NULL\n"
    "        ELSE TRIM(c.company_name)\n"
    "      END,\n"
    "      CASE\n"
    "        WHEN TRIM(TRIM(IFNULL(c.first_name, '')) || ' ' || TRIM(IFNULL(c.last_name, ''))) = "
    "''\n"
    "          OR LOWER(TRIM(TRIM(IFNULL(c.first_name, '')) || ' ' || TRIM(IFNULL(c.last_name, "
    "'')))) = 'null'\n"
    "          THEN NULL\n"
    "        ELSE TRIM(TRIM(IFNULL(c.first_name, '')) || ' ' || TRIM(IFNULL(c.last_name, '')))\n"
    "      END,\n"
    "      CASE\n"
    "        WHEN TRIM(IFNULL(c.first_name, '')) = ''\n"
    "          OR LOWER(TRIM(c.first_name)) = 'null' THEN NULL\n"
    "        ELSE TRIM(c.first_name)\n"
    "      END,\n"
    "      CASE\n"
    "        WHEN TRIM(IFNULL(c.last_name, '')) = ''\n"
    "          OR LOWER(TRIM(c.last_name)) = 'null' THEN NULL\n"
    "        ELSE TRIM(c.last_name)\n"
    "      END,\n"
    "      CASE\n"
    "        WHEN TRIM(IFNULL(j.client_id, '')) = '' THEN 'No client'\n"
    "        ELSE 'Unknown client'\n"
    "      END\n"
    "    ) AS display_name\n"
    "  FROM local_jobs j\n";

// Must stay below kJobsWithDisplayName, because strings in one file are initialised in order of
// definition. The first join condition keeps a job with a blank client_id from pairing with
// clients whose client_id is blank as well; the LEFT JOIN still returns that job, named 'No
// client'. The six placeholders take their values from windowArgs.
const std::string kJobsCopySql =
    kJobsWithDisplayName +
    " LEFT JOIN local_clients c\n"
    "   ON TRIM(IFNULL(j.client_id, '')) != ''\n"
    "  AND (\n"
    "       TRIM(IFNULL(j.client_id, '')) = TRIM(IFNULL(c.client_id, ''))\n"
    "    OR TRIM(IFNULL(j.client_id, '')) = CAST(c.id AS TEXT)\n"
    "  )\n"
    "WHERE (\n"
    "      (j.scheduled_date >= ? AND j.scheduled_date < ?)\n"
    "   OR (j.scheduled_date >= ? AND j.scheduled_date < ?)\n"
    "   OR (\n"
    "        IFNULL(j.scheduled_end_date, 0) != 0\n"
    "        AND j.scheduled_date < ?\n"
    "        AND j.scheduled_end_date >= ?\n"
    "      )\n"
    "  )\n"
    "ORDER BY j.scheduled_date ASC\n";

// Ends in an open WHERE, so whoever uses it has to append a condition; jobSearchSql does.
const std::string kJobsHead =
    kJobsWithDisplayName +
    "  LEFT JOIN local_clients c\n"
    "    ON TRIM(IFNULL(j.client_id, '')) != ''\n"
    "   AND (\n"
    "        TRIM(IFNULL(j.client_id, '')) = TRIM(IFNULL(c.client_id, ''))\n"
    "     OR TRIM(IFNULL(j.client_id, '')) = CAST(c.id AS TEXT)\n"
    "   )\n"
    "  WHERE ";

// Each address piece after the street brings its own separator, so a missing one leaves no gap:
// street "1 Main St", no unit, city "Springfield", state "IL" and zip "62701" give "1 Main St,
// Springfield, IL 62701". Pieces holding the word 'null' count as missing. The date conditions
// repeat those of kJobsCopySql and share its argument order.
const char* const kJobsForMapSql =
    "SELECT \n"
    "    COALESCE(j.job_id, j.job_Id) AS job_Id,\n"
    "    j.client_id,\n"
    "    j.title,\n"
    "    j.description,\n"
    "    j.status,\n"
    "    j.scheduled_date,\n"
    "    j.estimated_hours,\n"
    "    j.service_street,\n"
    "    j.service_unit,\n"
    "    j.service_city,\n"
    "    j.service_state,\n"
    "    j.service_zip,\n"
    "    COALESCE(\n"
    "      NULLIF(TRIM(c.company_name), ''),\n"
    "      NULLIF(TRIM(TRIM(IFNULL(c.first_name, '')) || ' ' || TRIM(IFNULL(c.last_name, ''))), "
    "''),\n"
    "      NULLIF(TRIM(c.first_name), ''),\n"
    "      NULLIF(TRIM(c.last_name), ''),\n"
    "      CASE\n"
    "        WHEN TRIM(IFNULL(j.client_id, '')) = '' THEN 'No client'\n"
    "        ELSE 'Unknown client'\n"
    "      END\n"
    "    ) AS display_name,\n"
    "    TRIM(\n"
    "      CASE\n"
    "        WHEN c.street IS NULL\n"
    "          OR TRIM(c.street) = ''\n"
    "          OR LOWER(TRIM(c.street)) = 'null' THEN ''\n"
    "        ELSE TRIM(c.street)\n"
    "      END ||\n"
    "      CASE\n"
    "        WHEN c.unit IS NOT NULL\n"
    "          AND TRIM(c.unit) != ''\n"
    "          AND LOWER(TRIM(c.unit)) != 'null'\n"
    "          THEN ', ' || TRIM(c.unit)\n"
    "        ELSE ''\n"
    "      END ||\n"
    "      CASE\n"
    "        WHEN c.city IS NOT NULL\n"
    "          AND TRIM(c.city) != ''\n"
    "          AND LOWER(TRIM(c.city)) != 'null'\n"
    "          THEN ', ' || TRIM(c.city)\n"
    "        ELSE ''\n"
    "      END ||\n"
    "      CASE\n"
    "        WHEN c.state IS NOT NULL\n"
    "          AND TRIM(c.state) != ''\n"
    "          AND LOWER(TRIM(c.state)) != 'null'\n"
    "          THEN ', ' || TRIM(c.state)\n"
    "        ELSE ''\n"
    "      END ||\n"
    "      CASE\n"
    "        WHEN c.zip IS NOT NULL\n"
    "          AND TRIM(c.zip) != ''\n"
    "          AND LOWER(TRIM(c.zip)) != 'null'\n"
    "          THEN ' ' || TRIM(c.zip)\n"
    "        ELSE ''\n"
    "      END\n"
    "    ) AS full_address\n"
    "FROM local_jobs j\n"
    "LEFT JOIN local_clients c\n"
    "  ON TRIM(IFNULL(j.client_id, '')) != ''\n"
    " AND (\n"
    "      TRIM(IFNULL(j.client_id, '')) = TRIM(IFNULL(c.client_id, ''))\n"
    "   OR TRIM(IFNULL(j.client_id, '')) = CAST(c.id AS TEXT)\n"
    " )\n"
    "WHERE (\n"
    "      (j.scheduled_date >= ? AND j.scheduled_date < ?)\n"
    "   OR (j.scheduled_date >= ? AND j.scheduled_date < ?)\n"
    "   OR (\n"
    "        IFNULL(j.scheduled_end_date, 0) != 0\n"
    "        AND j.scheduled_date < ?\n"
    "        AND j.scheduled_end_date >= ?\n"
    "      )\n"
    "  )\n"
    "  \n"
    "ORDER BY j.scheduled_date ASC\n";

// Read and wrapped through the row constructor, in the statement's order, on the database
// thread: the main loop only takes the finished rows.
template <typename R>
base::Future<std::vector<R>> readOnThread(sqlite::Executor& db, std::string sql,
                                          sqlite::Args args) {
  // The closure owns the SQL and the arguments, since it may run after the calling function has
  // returned and its locals are gone.
  return db.run([sql = std::move(sql), args = std::move(args)](sqlite::Connection& c) {
    auto rows = c.rawQuery(sql, args);
    std::vector<R> out;
    out.reserve(rows.size());
    // Each row is moved into its typed wrapper, so R needs a constructor that takes a row.
    for (auto& row : rows) out.emplace_back(std::move(row));
    return out;
  });
}

template <typename R>
base::Future<std::vector<R>> readQuery(sqlite::Executor& db, const std::string& sql) {
  return readOnThread<R>(db, sql, {});
}

template <typename R>
base::Future<std::vector<R>> readSearchQuery(sqlite::Executor& db, const std::string& sql,
                                             sqlite::Args args) {
  return readOnThread<R>(db, sql, std::move(args));
}

template <typename R>
base::Future<std::vector<R>> none() {
  // Already completed, so a caller can await it like a real read while no work reaches the
  // executor.
  return base::Future<std::vector<R>>::ready(std::vector<R>{});
}

// A window in microseconds, matched in microseconds, in milliseconds, and for multi-day jobs.
sqlite::Args windowArgs(std::int64_t start, std::int64_t end) {
  // The order mirrors the SQL: two half-open ranges, then the overlap test, which asks first for a
  // start before the window's end and then for an end at or after the window's start. That is why
  // end comes before start in the last pair. A start of 5000000 microseconds is also compared as
  // 5000 milliseconds.
  return sqlite::Args{start, end, start / 1000, end / 1000, end, start};
}

// Joins LIKE tests on the given expressions; each takes the same pattern.
std::string likeAny(const std::vector<std::string>& expressions, const std::string& separator) {
  // Produces one placeholder per expression, so callers must bind the pattern as many times as
  // they list expressions. The C++ escape leaves a single backslash in the SQL, the same character
  // that PartSearch::escapeLike puts in front of wildcards.
  std::string out;
  for (std::size_t i = 0; i < expressions.size(); ++i) {
    if (i) out += separator;
    out += expressions[i] + " LIKE ? ESCAPE '\\'";
  }
  return out;
}

// Six placeholders, all for the same pattern. A NULL column makes its own test NULL, which does
// not stop another column from matching. The WHERE is a bare chain of ORs so that kPartsCompactSql
// can be appended to it directly.
const char* const kPartsPlainSql =
    "SELECT * FROM local_parts\n"
    "WHERE\n"
    "  part_number LIKE ? ESCAPE '\\'\n"
    "  OR mfg_part_number LIKE ? ESCAPE '\\'\n"
    "  OR description LIKE ? ESCAPE '\\'\n"
    "  OR barcode LIKE ? ESCAPE '\\'\n"
    "  OR part_type LIKE ? ESCAPE '\\'\n"
    "  OR notes LIKE ? ESCAPE '\\'\n";

// Three more placeholders for the compacted query. The columns are lowered and stripped of
// hyphens, spaces and slashes, so a stored "AB-12/3" is compared as "ab123" and is found by
// someone typing "ab123".
const char* const kPartsCompactSql =
    "  OR REPLACE(REPLACE(REPLACE(LOWER(IFNULL(part_number, '')), '-', ''), ' ', ''), '/', '')\n"
    "      LIKE ? ESCAPE '\\'\n"
    "  OR REPLACE(REPLACE(REPLACE(LOWER(IFNULL(mfg_part_number, '')), '-', ''), ' ', ''), '/', "
    "'')\n"
    "      LIKE ? ESCAPE '\\'\n"
    "  OR REPLACE(REPLACE(REPLACE(LOWER(IFNULL(barcode, '')), '-', ''), ' ', ''), '/', '')\n"
    "      LIKE ? ESCAPE '\\'\n";

// The query is taken by value because this is a coroutine: the copy lives in its frame across the
// co_await, whereas a reference to the caller's local could dangle. The lambda may capture by
// reference, as rank calls it before returning. Rows that score 0 are dropped, and rank's default
// limit keeps at most 200.
base::Future<std::vector<GetPartsRow>> rankParts(base::Future<std::vector<GetPartsRow>> pending,
                                                 std::string query) {
  auto rows = co_await pending;
  co_return PartSearch::rank(std::move(rows), query, [&query](const GetPartsRow& r) {
    PartSearchFields more;
    more.barcode = r.barcode();
    more.partType = r.partType();
    more.notes = r.notes();
    return PartSearch::score(r.description(), r.mfgPartNumber(), r.partNumber(), query, more);
  });
}

}  // namespace

// A missing id is a normal result, but a value of another type throws instead of being converted.
std::optional<std::string> LocalJobRowReads::jobId() const {
  const auto& key = jobKey();
  if (key.isNull()) return std::nullopt;
  if (!key.isText()) throw RowTypeError("column job_Id is not text");
  return key.asText();
}

// Accepts the integer 1 or the text "true" in any letter case. Everything else is false, including
// NULL, the integer 2 and the text "1".
bool GetJobRow::invoiced() const {
  const auto& v = value("is_invoiced");
  if (v.isInteger()) return v.asInteger() == 1;
  if (v.isText()) {
    std::string text = v.asText();
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text == "true";
  }
  return false;
}

// Falls back to created_at for an unscheduled job, so the result alone does not tell whether a
// date was really set.
std::int64_t LocalJobRowReads::scheduledDate() const {
  const auto& scheduled = value("scheduled_date");
  return readEpochMs(scheduled.isNull() ? value("created_at") : scheduled);
}

// Unlike the start date, a missing end has no substitute and stays empty.
std::optional<std::int64_t> GetJobsCopyRow::scheduledEndDate() const {
  const auto& end = value("scheduled_end_date");
  if (end.isNull()) return std::nullopt;
  return readEpochMs(end);
}

base::Future<std::vector<GetJobsCopyRow>> performGetJobsCopy(sqlite::Executor& db,
                                                             std::optional<std::int64_t> dayStart,
                                                             std::optional<std::int64_t> dayEnd) {
  // Without a start there is no window, so the answer is empty rather than every job.
  if (!dayStart) return none<GetJobsCopyRow>();
  // The default end is 24 hours later in microseconds: 86,400 seconds times 1,000,000.
  const std::int64_t start = *dayStart, end = dayEnd.value_or(start + 86400000000LL);
  return readSearchQuery<GetJobsCopyRow>(db, kJobsCopySql, windowArgs(start, end));
}

// Whoever binds this statement has to supply the six values in the order of windowArgs.
const std::string& jobsOfDaySql() {
  return kJobsCopySql;
}

// Built on the first call and kept for the life of the program, so the reference stays valid.
const std::string& allPartsSql() {
  static const std::string sql =
      "SELECT * FROM local_parts ORDER BY part_number COLLATE NOCASE ASC";
  return sql;
}

// Completes the open WHERE of kJobsHead. With a filter the text contains six placeholders, one per
// listed expression; without one, "1 = 1" keeps the statement valid and binds nothing.
std::string jobSearchSql(bool filtered) {
  std::string sql = kJobsHead;
  if (filtered) {
    sql += '(';
    sql += likeAny({"j.title", "IFNULL(j.description, '')", "j.status", "c.company_name",
                    "c.first_name", "c.last_name"},
                   "\n    OR ");
    sql += ')';
  } else {
    sql += "1 = 1";
  }
  return sql + "\nORDER BY j.scheduled_date ASC\n";
}

base::Future<std::vector<GetJobsRow>> performGetJobs(sqlite::Executor& db,
                                                     const std::optional<std::string>& search) {
  const std::string text = trimBlank(search);
  sqlite::Args args;
  // The same emptiness test decides both the arguments and the SQL form, so the two cannot
  // disagree. Changing the columns in jobSearchSql means changing this 6.
  if (!text.empty()) args.assign(6, sqlite::Value(likeContains(text)));
  return readSearchQuery<GetJobsRow>(db, jobSearchSql(!text.empty()), std::move(args));
}

// Takes the end before the start, which is easy to get wrong at a call since both are plain
// integers.
base::Future<std::vector<GetJobsForMapRow>> performGetJobsForMap(sqlite::Executor& db,
                                                                 std::int64_t windowEnd,
                                                                 std::int64_t windowStart) {
  // The same window given the other way round still means that window.
  if (windowStart > windowEnd) std::swap(windowStart, windowEnd);
  return readSearchQuery<GetJobsForMapRow>(db, kJobsForMapSql, windowArgs(windowStart, windowEnd));
}

base::Future<std::vector<GetJobRow>> performGetJob(sqlite::Executor& db,
                                                   const std::optional<std::string>& clientKey) {
  const std::string key = trimBlank(clientKey);
  // An empty key would equal the blank client_id of every job without a client, so it must not
  // reach the query.
  if (key.empty()) return none<GetJobRow>();
  // The key may be either identifier of a client, and the job may store the other one. For a
  // client with id 7 and client_id "c-1", a job holding "7" is found by "c-1" through the joined
  // row.
  return readSearchQuery<GetJobRow>(
      db,
      "SELECT j.*\n"
      "FROM local_jobs j\n"
      "LEFT JOIN local_clients c\n"
      "  ON TRIM(IFNULL(j.client_id, '')) = TRIM(IFNULL(c.client_id, ''))\n"
      "  OR TRIM(IFNULL(j.client_id, '')) = CAST(c.id AS TEXT)\n"
      "WHERE TRIM(IFNULL(j.client_id, '')) = ?\n"
      "   OR CAST(c.id AS TEXT) = ?\n"
      "   OR TRIM(IFNULL(c.client_id, '')) = ?\n"
      "ORDER BY j.scheduled_date DESC\n",
      sqlite::Args{key, key, key});
}

base::Future<std::vector<GetJobEstimatedHoursRow>> performGetJobEstimatedHours(
    sqlite::Executor& db, const std::string& jobId) {
  return readSearchQuery<GetJobEstimatedHoursRow>(
      db, "SELECT estimated_hours FROM local_jobs WHERE job_Id = ? LIMIT 1", sqlite::Args{jobId});
}

// The average runs over sessions, not jobs, so a job with many sessions weighs more: durations 10
// and 20 in one job and 60 in another give 30 with a count of 2. The job itself and sessions with
// no positive duration are left out. With no match there is still one row, holding a NULL average
// and a count of 0.
base::Future<std::vector<GetSimilarJobsAvgDurationRow>> performGetSimilarJobsAvgDuration(
    sqlite::Executor& db, const std::string& jobId, const std::string& title) {
  return readSearchQuery<GetSimilarJobsAvgDurationRow>(
      db,
      "SELECT AVG(s.duration) AS avg_duration_ms, COUNT(DISTINCT j.job_Id) AS job_count\n"
      "FROM local_jobs j\n"
      "JOIN local_job_sessions s ON s.job_id = j.job_Id\n"
      "WHERE j.title LIKE ? AND j.job_Id != ? AND s.duration > 0\n",
      sqlite::Args{"%" + title + "%", jobId});
}

base::Future<std::vector<GetJobSessionsRow>> performGetJobSessions(sqlite::Executor& db,
                                                                   const std::string& jobId) {
  return readSearchQuery<GetJobSessionsRow>(db, "SELECT * FROM local_job_sessions WHERE job_id = ?",
                                            sqlite::Args{jobId});
}

// An aggregate without GROUP BY returns one row even when the job has no sessions; the sum is then
// NULL, not 0.
base::Future<std::vector<SumTechJobSessionsRow>> performSumTechJobSessions(
    sqlite::Executor& db, const std::string& jobId) {
  return readSearchQuery<SumTechJobSessionsRow>(
      db, "SELECT SUM(duration) AS lifetime_job_duration FROM local_job_sessions WHERE job_id = ?",
      sqlite::Args{jobId});
}

// A session counts as running while its end_time is NULL. Only sessions of kLocalTechnicianId are
// considered, and the result is empty when none is open.
base::Future<std::vector<CurrentJobRow>> performCurrentJob(sqlite::Executor& db,
                                                           const std::string& jobId) {
  return readSearchQuery<CurrentJobRow>(
      db,
      "SELECT start_time, end_time FROM local_job_sessions\n"
      "WHERE job_id = ? AND technician_id = ? AND end_time IS NULL\n"
      "LIMIT 1",
      sqlite::Args{jobId, kLocalTechnicianId});
}

base::Future<std::vector<GetClientsRow>> performGetClients(
    sqlite::Executor& db, const std::optional<std::string>& search) {
  const std::string text = trimBlank(search);
  // A blank deleted_at counts as not deleted, like NULL. The outer parentheses are needed because
  // the search is attached with AND, which binds tighter than OR.
  std::string filter = "(deleted_at IS NULL OR TRIM(IFNULL(deleted_at, '')) = '')";
  sqlite::Args args;
  if (!text.empty()) {
    filter += "\nAND (\n  " +
              likeAny({"company_name", "first_name", "last_name", "street", "unit", "city", "state",
                       "zip", "phone", "email", "notes"},
                      "\n  OR ") +
              "\n)";
    // One pattern for each of the 11 columns listed above; the two must change together.
    args.assign(11, sqlite::Value(likeContains(text)));
  }
  return readSearchQuery<GetClientsRow>(
      db, "SELECT * FROM local_clients\nWHERE " + filter + "\nORDER BY first_name ASC",
      std::move(args));
}

base::Future<std::vector<GetClientRow>> performGetClient(sqlite::Executor& db,
                                                         const std::string& clientKey) {
  const std::string key = trimBlank(clientKey);
  // The numeric id is cast to text because the key is bound as text, so "7" can match either
  // column.
  return readSearchQuery<GetClientRow>(db,
                                       "SELECT * FROM local_clients\n"
                                       "WHERE TRIM(IFNULL(client_id, '')) = ?\n"
                                       "   OR CAST(id AS TEXT) = ?\n"
                                       "LIMIT 1",
                                       sqlite::Args{key, key});
}

base::Future<std::vector<GetPartsRow>> performGetParts(sqlite::Executor& db,
                                                       const std::optional<std::string>& search) {
  const std::string text = trimBlank(search);
  // A blank search returns the whole table in part number order, without ranking or a limit.
  if (text.empty()) return readQuery<GetPartsRow>(db, allPartsSql());
  std::string sql = kPartsPlainSql;
  sqlite::Args args(6, sqlite::Value(likeContains(text)));
  const std::string compactText = PartSearch::compact(text);
  // Punctuation alone, such as "-/", compacts to nothing, and its pattern "%%" would match every
  // part.
  if (!compactText.empty()) {
    sql += kPartsCompactSql;
    // The compact patterns go last because their SQL was appended last: "AB-12/3" binds
    // "%AB-12/3%" six times, then "%ab123%" three times.
    args.insert(args.end(), 3, sqlite::Value(likeContains(compactText)));
  }
  sql += "\n";
  // The statement has no ORDER BY since ranking sets the order; equal scores keep the order in
  // which the database returned them.
  return rankParts(readSearchQuery<GetPartsRow>(db, sql, std::move(args)), text);
}

base::Future<std::vector<GetPartRow>> performGetPart(sqlite::Executor& db,
                                                     const std::string& partId) {
  const std::string id = trimBlank(partId);
  if (id.empty()) return none<GetPartRow>();
  return readSearchQuery<GetPartRow>(db, "SELECT * FROM local_parts WHERE part_id = ?",
                                     sqlite::Args{id});
}

base::Future<std::vector<GetJobPartsRow>> performGetJobParts(sqlite::Executor& db,
                                                             const std::string& jobKey) {
  // The key is tried against both job columns, so a part is found whichever of the two holds it.
  return readSearchQuery<GetJobPartsRow>(db,
                                         "SELECT * FROM local_job_parts\n"
                                         "WHERE local_job_id = ? OR job_id = ?\n"
                                         "ORDER BY created_at DESC",
                                         sqlite::Args{jobKey, jobKey});
}

base::Future<std::vector<GetUnsyncedJobPartsRow>> performGetUnsyncedJobParts(sqlite::Executor& db) {
  // Rows whose synced value is NULL are not returned, because NULL = 0 is not true in SQL.
  return readQuery<GetUnsyncedJobPartsRow>(db, "SELECT * FROM local_job_parts WHERE synced = 0;\n");
}

}  // namespace app
