// Read statements of the local database and their typed rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_row.h"
#include "base/future.h"
#include "platform/sqlite/database.h"

namespace app {

// Getters shared by the job rows; each row class publishes the ones it offers.
class LocalJobRowReads : public SqliteRow {
 public:
  using SqliteRow::SqliteRow;

 protected:
  std::optional<std::string> jobId() const;
  std::string title() const { return displayText("title"); }
  std::string description() const { return displayText("description"); }
  std::string status() const { return displayText("status"); }
  std::string clientId() const { return displayText("client_id"); }
  // scheduled_date, or created_at when it is null, in the unit the row stores.
  std::int64_t scheduledDate() const;
};

class GetJobsCopyRow : public LocalJobRowReads {
 public:
  using LocalJobRowReads::clientId;
  using LocalJobRowReads::description;
  using LocalJobRowReads::jobId;
  using LocalJobRowReads::LocalJobRowReads;
  using LocalJobRowReads::scheduledDate;
  using LocalJobRowReads::status;
  using LocalJobRowReads::title;
  std::optional<std::int64_t> scheduledEndDate() const;
  std::optional<std::string> notes() const { return textOrNull("notes"); }
  std::optional<std::string> jobType() const { return textOrNull("job_type"); }
  std::optional<std::string> houseName() const { return textOrNull("house_name"); }
  std::optional<std::string> customFields() const { return textOrNull("custom_fields"); }
  std::optional<std::string> displayName() const { return textOrNull("display_name"); }
  std::optional<double> estimatedHours() const { return readDouble("estimated_hours"); }
};

class GetJobsRow : public LocalJobRowReads {
 public:
  using LocalJobRowReads::clientId;
  using LocalJobRowReads::description;
  using LocalJobRowReads::jobId;
  using LocalJobRowReads::LocalJobRowReads;
  using LocalJobRowReads::scheduledDate;
  using LocalJobRowReads::status;
  using LocalJobRowReads::title;
  std::optional<std::string> displayName() const { return textOrNull("display_name"); }
  bool isInvoiced() const { return value("is_invoiced") == sqlite::Value(1); }
  std::optional<double> estimatedHours() const { return readDouble("estimated_hours"); }
};

class GetJobsForMapRow : public LocalJobRowReads {
 public:
  using LocalJobRowReads::clientId;
  using LocalJobRowReads::description;
  using LocalJobRowReads::LocalJobRowReads;
  using LocalJobRowReads::status;
  std::optional<std::string> jobId() const { return textFormOf(jobKey()); }
  std::string title() const { return textForm("title").value_or("Job"); }
  std::optional<std::string> displayName() const { return textForm("display_name"); }
  std::optional<std::string> fullAddress() const { return textForm("full_address"); }
};

class GetJobRow : public LocalJobRowReads {
 public:
  using LocalJobRowReads::clientId;
  using LocalJobRowReads::description;
  using LocalJobRowReads::jobId;
  using LocalJobRowReads::LocalJobRowReads;
  using LocalJobRowReads::status;
  using LocalJobRowReads::title;
  // The job id in its text form, whatever type the column holds.
  std::optional<std::string> jobIdText() const { return textFormOf(jobKey()); }
  // Stored as the integer 1 or, from older syncs, as a true boolean's text.
  bool invoiced() const;
};

class GetJobEstimatedHoursRow : public SqliteRow {
 public:
  using SqliteRow::SqliteRow;
  std::optional<double> estimatedHours() const { return readDouble("estimated_hours"); }
};

class GetSimilarJobsAvgDurationRow : public SqliteRow {
 public:
  using SqliteRow::SqliteRow;
  std::optional<double> avgDurationMs() const { return readDouble("avg_duration_ms"); }
};

class SumTechJobSessionsRow : public SqliteRow {
 public:
  using SqliteRow::SqliteRow;
  std::optional<std::int64_t> lifetimeJobDuration() const {
    return wholeNumber("lifetime_job_duration");
  }
};

class GetJobSessionsRow : public SqliteRow {
 public:
  using SqliteRow::SqliteRow;
  std::optional<std::int64_t> id() const { return integerOrNull("id"); }
  std::string jobId() const { return requiredText("job_id"); }
  std::optional<std::string> startTime() const { return textForm("start_time"); }
  std::optional<std::string> endTime() const { return textForm("end_time"); }
  std::optional<std::int64_t> duration() const { return wholeNumber("duration"); }
};

class CurrentJobRow : public SqliteRow {
 public:
  using SqliteRow::SqliteRow;
};

// Getters shared by the two client rows.
class LocalClientRowReads : public SqliteRow {
 public:
  using SqliteRow::SqliteRow;
  std::optional<std::int64_t> id() const { return integerOrNull("id"); }
  std::string clientId() const { return requiredText("client_id"); }
  std::optional<std::string> companyName() const { return textOrNull("company_name"); }
  std::string firstName() const { return textOrNull("first_name").value_or(""); }
  std::optional<std::string> lastName() const { return textOrNull("last_name"); }
  std::optional<std::string> street() const { return textOrNull("street"); }
  std::optional<std::string> unit() const { return textOrNull("unit"); }
  std::optional<std::string> city() const { return textOrNull("city"); }
  std::optional<std::string> state() const { return textOrNull("state"); }
  std::optional<std::string> zip() const { return textOrNull("zip"); }
  std::optional<std::string> phone() const { return textOrNull("phone"); }
  std::optional<std::string> email() const { return textOrNull("email"); }
  std::optional<std::string> notes() const { return textOrNull("notes"); }
};

class GetClientsRow : public LocalClientRowReads {
 public:
  using LocalClientRowReads::LocalClientRowReads;
};

class GetClientRow : public LocalClientRowReads {
 public:
  using LocalClientRowReads::LocalClientRowReads;
  std::optional<std::string> clientType() const { return textOrNull("client_type"); }
  std::optional<std::string> imageUrl() const { return textOrNull("image_url"); }
};

// Made only from a column map handed over by a route parameter.
class GetUnsyncedClientsRow : public SqliteRow {
 public:
  using SqliteRow::SqliteRow;
};

// Getters shared by the two part rows.
class LocalPartRowReads : public SqliteRow {
 public:
  using SqliteRow::SqliteRow;
  std::optional<std::string> partId() const { return textOrNull("part_id"); }
  std::optional<std::string> description() const { return textOrNull("description"); }
  std::optional<std::string> partNumber() const { return textOrNull("part_number"); }
  std::optional<std::string> mfgPartNumber() const { return textOrNull("mfg_part_number"); }
  std::optional<std::string> barcode() const { return textOrNull("barcode"); }
  std::optional<std::string> partType() const { return textOrNull("part_type"); }
  std::optional<std::string> notes() const { return textOrNull("notes"); }
  std::optional<std::string> status() const { return textOrNull("status"); }
  std::optional<std::string> websiteUrl() const { return textOrNull("website_url"); }
  std::optional<double> quantity() const { return readDouble("quantity"); }
  std::optional<double> cost() const { return readDouble("cost"); }
  // Set once the row has been pushed or pulled.
  std::optional<std::string> organizationId() const { return textForm("organization_id"); }
  // The part's backend id. Pushed and pulled rows carry it as their row id and name their
  // organization; a row made on this device has a local row number and no organization until
  // its push.
  std::optional<std::int64_t> catalogId() const {
    const auto org = textForm("organization_id");
    if (!org || org->find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
    const auto id = wholeNumber("id");
    if (!id || *id <= 0) return std::nullopt;
    return id;
  }
};

class GetPartsRow : public LocalPartRowReads {
 public:
  using LocalPartRowReads::LocalPartRowReads;
  std::optional<double> price() const { return readDouble("price"); }
  std::optional<double> safetyStock() const { return readDouble("safety_stock"); }
};

class GetPartRow : public LocalPartRowReads {
 public:
  using LocalPartRowReads::LocalPartRowReads;
  std::optional<std::string> filePath() const { return textOrNull("file_path"); }
  std::optional<std::string> unit() const { return textOrNull("unit"); }
  std::optional<std::string> sourcing() const { return textOrNull("sourcing"); }
  std::optional<std::string> imageUrl() const { return textOrNull("image_url"); }
};

class GetJobPartsRow : public SqliteRow {
 public:
  using SqliteRow::SqliteRow;
  std::optional<std::int64_t> id() const { return integerOrNull("id"); }
  std::optional<std::string> jobPartId() const { return textOrNull("job_part_id"); }
  std::optional<std::string> localJobId() const { return textOrNull("local_job_id"); }
  std::optional<std::int64_t> supabaseJobId() const { return integerOrNull("supabase_job_id"); }
  std::optional<std::int64_t> partId() const { return integerOrNull("part_id"); }
  std::optional<std::string> partNumber() const { return textOrNull("part_number"); }
  std::optional<std::string> description() const { return textOrNull("description"); }
  std::optional<std::string> notes() const { return textOrNull("notes"); }
  std::optional<double> quantity() const { return readDouble("quantity"); }
  std::optional<double> priceAtTime() const { return readDouble("price_at_time"); }
  std::optional<std::int64_t> synced() const { return integerOrNull("synced"); }
};

class GetUnsyncedJobPartsRow : public SqliteRow {
 public:
  using SqliteRow::SqliteRow;
  std::optional<std::int64_t> partId() const { return integerOrNull("part_id"); }
  std::optional<std::string> description() const { return textOrNull("description"); }
};

// Jobs and sessions.
// The jobs of the day [dayStart, dayEnd) in microseconds; without an end the day is 24 hours.
// The jobs of the day [dayStart, dayEnd) in microseconds; without an end the day is 24 hours.
base::Future<std::vector<GetJobsCopyRow>> performGetJobsCopy(
    sqlite::Executor& db, std::optional<std::int64_t> dayStart,
    std::optional<std::int64_t> dayEnd = std::nullopt);
base::Future<std::vector<GetJobsRow>> performGetJobs(sqlite::Executor& db,
                                                     const std::optional<std::string>& search);
// The job search statement, with or without its six search conditions.
std::string jobSearchSql(bool filtered);
// The day's jobs statement; its six arguments are the day's start and end in microseconds, the
// same in milliseconds, then the end and the start in microseconds.
const std::string& jobsOfDaySql();
// Every part, by part number without regard to case.
const std::string& allPartsSql();
// Bounds in microseconds since the epoch, end first.
base::Future<std::vector<GetJobsForMapRow>> performGetJobsForMap(sqlite::Executor& db,
                                                                 std::int64_t windowEnd,
                                                                 std::int64_t windowStart);
base::Future<std::vector<GetJobRow>> performGetJob(sqlite::Executor& db,
                                                   const std::optional<std::string>& clientKey);
base::Future<std::vector<GetJobEstimatedHoursRow>> performGetJobEstimatedHours(
    sqlite::Executor& db, const std::string& jobId);
base::Future<std::vector<GetSimilarJobsAvgDurationRow>> performGetSimilarJobsAvgDuration(
    sqlite::Executor& db, const std::string& jobId, const std::string& title);
base::Future<std::vector<GetJobSessionsRow>> performGetJobSessions(sqlite::Executor& db,
                                                                   const std::string& jobId);
base::Future<std::vector<SumTechJobSessionsRow>> performSumTechJobSessions(
    sqlite::Executor& db, const std::string& jobId);
base::Future<std::vector<CurrentJobRow>> performCurrentJob(sqlite::Executor& db,
                                                           const std::string& jobId);

// Clients, parts and job materials.
base::Future<std::vector<GetClientsRow>> performGetClients(
    sqlite::Executor& db, const std::optional<std::string>& search);
base::Future<std::vector<GetClientRow>> performGetClient(sqlite::Executor& db,
                                                         const std::string& clientKey);
base::Future<std::vector<GetPartsRow>> performGetParts(sqlite::Executor& db,
                                                       const std::optional<std::string>& search);
base::Future<std::vector<GetPartRow>> performGetPart(sqlite::Executor& db,
                                                     const std::string& partId);
base::Future<std::vector<GetJobPartsRow>> performGetJobParts(sqlite::Executor& db,
                                                             const std::string& jobKey);
base::Future<std::vector<GetUnsyncedJobPartsRow>> performGetUnsyncedJobParts(sqlite::Executor& db);

}  // namespace app
