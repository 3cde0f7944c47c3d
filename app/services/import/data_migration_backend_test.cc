// The staged migration on the local backend: uploads in chunks with progress, the field map, the
// preview's reading of columns and rows, applying in steps, a file uploaded again, records that
// need others first, undo that keeps what was built on since, a failed upload, and batches of
// another organization.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/services/import/data_migration_service.h"
#include "app/services/foundation/testing/notice_counter.h"
#include "app/services/import/import_backend_fixture.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// The tests drive the service as the signed-in owner and check the outcome with sql(), rows() and
// value() on the tables themselves, so a mistake in the service's own reading cannot hide one in
// its writing. The second organization is there for the test of batches that belong to someone
// else.
class DataMigrationTest : public testing::ImportBackendTest {
 protected:
  DataMigrationTest()
      : ImportBackendTest(
            {.tag = "migration", .organization = "Moving Co", .otherOrganization = true}) {}

  static DataMigrationService& service() { return DataMigrationService::instance(); }

  // Customers C-1..C-n: "Customer ID,Company,First Name,Phone".
  static std::string customers(int n, const std::string& phonePrefix = "555") {
    // First Name is left empty, so the company is the only name a row has. The phone is the prefix
    // followed by the row's number: customer 42 with prefix "777" gets "77742", which lets a test
    // tell which upload wrote a record last.
    std::string text = "Customer ID,Company,First Name,Phone\n";
    for (int i = 1; i <= n; ++i)
      text += "C-" + std::to_string(i) + ",Company " + std::to_string(i) + ",," + phonePrefix +
              std::to_string(i) + "\n";
    return text;
  }
  // Uploads as a Jobber export under a fixed file name and returns the batch's id. After a failed
  // upload the id is empty and the test runs on, so the checks that follow fail as well.
  std::string upload(MigrationEntity entity, const std::string& text,
                     std::vector<std::pair<std::int64_t, std::int64_t>>* progress = nullptr) {
    const auto id = wait(service().createBatch(MigrationSource::jobber, entity, "export.csv",
                                               CsvParseUtils::parsePreservingHeaders(text),
                                               [&](std::int64_t sent, std::int64_t total) {
                                                 // The service is handed a callback either way; the
                                                 // null check stands here so that most tests can
                                                 // leave progress out.
                                                 if (progress) progress->emplace_back(sent, total);
                                               }));
    // ASSERT_TRUE cannot be used in a function that returns a value, hence EXPECT_TRUE here and
    // value_or below in place of reading an id that may not be there.
    EXPECT_TRUE(id) << "the upload failed";
    return id.value_or("");
  }
  MigrationApplyResult apply(const std::string& batch) { return wait(service().apply(batch)); }
  std::string count(const std::string& table) {
    // A table name cannot be bound as a parameter and is joined into the text, so pass only
    // literal names. The count comes back as text and is compared with strings such as "2100".
    return value("select count(*)::text from public." + table + " where organization_id = $1::uuid",
                 {org_});
  }
  Json batchRow(const std::string& id) {
    // The query is not narrowed to an organization; the id alone decides. A batch that is gone
    // gives a null Json, which is how a test checks that it was deleted.
    const Json found = rows(
        "select status, total_rows, applied_rows, failed_rows, field_map, source, entity_type, "
        "file_name, created_by from public.import_batches where id = $1::uuid",
        {id});
    return found.empty() ? Json() : found[0];
  }
};

TEST_F(DataMigrationTest, UploadsInChunksOfFiveHundredWithProgress) {
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  const std::string id = upload(MigrationEntity::clients, customers(1234), &progress);
  // Each report gives the rows sent so far, not the size of the chunk: 1234 rows go as 500, 500
  // and 234.
  EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                          {500, 1234}, {1000, 1234}, {1234, 1234}}));
  const Json batch = batchRow(id);
  // An upload alone leaves the batch in "mapping"; saving a field map moves it to "ready" and
  // applying it to "applied", as the tests below show.
  EXPECT_EQ(batch["status"], "mapping");
  EXPECT_EQ(batch["total_rows"], 1234);
  EXPECT_EQ(batch["source"], "jobber");
  EXPECT_EQ(batch["entity_type"], "clients");
  EXPECT_EQ(batch["file_name"], "export.csv");
  EXPECT_EQ(batch["created_by"], ownerId_);
  // Row numbers run on across the chunks. A count of 1234 between 1 and 1234 would not hold if
  // numbering began again at 1 with each chunk or counted the header line.
  EXPECT_EQ(rows("select count(*) as n, min(row_number) as lo, max(row_number) as hi "
                 "from public.import_rows where batch_id = $1::uuid",
                 {id}),
            Json::parse(R"([{"n": 1234, "lo": 1, "hi": 1234}])"));
  // A raw row is keyed by the file's own headers, in their original spelling, and an empty cell is
  // kept as an empty string rather than left out.
  EXPECT_EQ(
      rows("select raw from public.import_rows where batch_id = $1::uuid and row_number = 7", {id}),
      Json::parse(R"([{"raw": {"Customer ID": "C-7", "Company": "Company 7",
                                     "First Name": "", "Phone": "5557"}}])"));

  const auto listed = wait(service().listBatches());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, id);
  EXPECT_EQ(listed[0].totalRows, 1234);
  EXPECT_TRUE(listed[0].createdAt);
}

TEST_F(DataMigrationTest, AChunkFailingLeavesNoBatch) {
  // The database takes no NUL character, so the second chunk is refused.
  std::string text = customers(700);
  // The bad line is row 701. Rows 1 to 500 fill the first chunk, so the failure comes when part of
  // the file is already stored.
  text += "C-bad,Bad";
  // The NUL is added as a single character because a string literal appended this way would end at
  // it.
  text += '\0';
  text += "Name,,5550\n";
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  const auto id = wait(service().createBatch(
      MigrationSource::csv, MigrationEntity::clients, "half.csv",
      CsvParseUtils::parsePreservingHeaders(text),
      [&](std::int64_t sent, std::int64_t total) { progress.emplace_back(sent, total); }));
  EXPECT_FALSE(id);
  // Only the first chunk was reported. Its 500 rows and the batch itself had been written by then,
  // so the empty tables below mean that the service took them out again.
  EXPECT_EQ(progress.size(), 1u);
  EXPECT_EQ(count("import_batches"), "0");
  EXPECT_EQ(count("import_rows"), "0");
  EXPECT_TRUE(wait(service().listBatches()).empty());
}

TEST_F(DataMigrationTest, FieldMapAndPreview) {
  // Every tenth row lacks its company, and the first and last names are empty throughout, so 10 of
  // the 100 rows have no name at all. Each row has an email, which the saved map makes use of
  // further down.
  std::string text = "Customer ID,Company,First Name,Last Name,Email,Zip,Notes\n";
  for (int i = 1; i <= 100; ++i)
    text += "C-" + std::to_string(i) + "," + (i % 10 == 0 ? "" : "Co " + std::to_string(i)) +
            ",,,c" + std::to_string(i) + "@mail.example,02134,\n";
  const std::string id = upload(MigrationEntity::clients, text);

  const auto preview = wait(service().preview(id));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->entityType, MigrationEntity::clients);
  EXPECT_EQ(preview->totalRows, 100);
  // Problems are counted over the whole batch, not over the rows shown: the 25 rows of the preview
  // hold only two of the ten, rows 10 and 20.
  EXPECT_EQ(preview->problemRows, 10);
  EXPECT_EQ(preview->rows.size(), 25u);
  // Columns come back sorted by name, not in the order of the file.
  EXPECT_EQ(preview->columns,
            (std::vector<std::string>{"Company", "Customer ID", "Email", "First Name", "Last Name",
                                      "Notes", "Zip"}));
  EXPECT_EQ(preview->fields.front(), "external_id");
  // No map has been saved yet, so these are the backend's guesses from the headers.
  EXPECT_EQ(*preview->mappedColumn("external_id"), "Customer ID");
  EXPECT_EQ(*preview->mappedColumn("company_name"), "Company");
  EXPECT_EQ(*preview->mappedColumn("zip"), "Zip");
  const auto& first = preview->rows[0];
  EXPECT_EQ(first.rowNumber, 1);
  EXPECT_EQ(first.summary(), "Co 1");
  // The leading zero survives because cells are kept as text; read as a number this would be 2134.
  EXPECT_EQ(*first.value("zip"), "02134");
  EXPECT_FALSE(first.isBlocked());
  EXPECT_TRUE(preview->rows[9].isBlocked()) << "row 10 has no name";
  // With no company and no first or last name, the row is called by its old id.
  EXPECT_EQ(preview->rows[9].summary(), "C-10");

  // A saved choice wins over the guess; blank and padded entries are cleaned first.
  ASSERT_TRUE(wait(service().saveFieldMap(
      id, {{"first_name", "  Email  "}, {"last_name", "   "}, {"notes", "No such column"}})));
  const Json batch = batchRow(id);
  EXPECT_EQ(batch["status"], "ready");
  // The padded column name is trimmed and the blank entry is dropped. The column that does not
  // exist is stored as it was given; it is the preview that passes over it.
  EXPECT_EQ(batch["field_map"],
            Json::parse(R"({"first_name": "Email", "notes": "No such column"})"));
  const auto remapped = wait(service().preview(id));
  ASSERT_TRUE(remapped);
  EXPECT_EQ(*remapped->mappedColumn("first_name"), "Email");
  // A column the file lacks is no choice: the guess stands.
  EXPECT_EQ(*remapped->mappedColumn("notes"), "Notes");
  // First name now reads the email, which is filled in on all 100 rows, so the ten rows without a
  // company have a name too.
  EXPECT_EQ(remapped->problemRows, 0) << "every row now has a first name";
}

TEST_F(DataMigrationTest, AppliesInStepsAndAFileUploadedAgainUpdates) {
  std::string text = customers(2100);
  text += ",,,5559999\n";  // no id and no name
  const std::string id = upload(MigrationEntity::clients, text);
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> progress;
  const auto result = wait(service().apply(
      id, [&](std::int64_t a, std::int64_t f, std::int64_t r) { progress.emplace_back(a, f, r); }));
  EXPECT_TRUE(result.ok) << result.error.value_or("");
  // The result is ok although a row failed: ok says that the run reached its end, and failed must
  // be looked at separately.
  EXPECT_EQ(std::tie(result.applied, result.failed, result.remaining), std::make_tuple(2100, 1, 0));
  // The batch has 2101 rows and goes in steps of 1000: 2101 - 1000 = 1101 left, then 101, and the
  // last step brings in 100 and fails the nameless one.
  EXPECT_EQ(progress, (std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>>{
                          {1000, 0, 1101}, {2000, 0, 101}, {2100, 1, 0}}));
  EXPECT_EQ(count("clients"), "2100");
  const Json batch = batchRow(id);
  EXPECT_EQ(batch["status"], "applied");
  EXPECT_EQ(batch["applied_rows"], 2100);
  EXPECT_EQ(batch["failed_rows"], 1);
  const auto failed = wait(service().failedRows(id));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].rowNumber, 2101);
  EXPECT_EQ(failed[0].status, "failed");
  EXPECT_FALSE(failed[0].problems.empty());
  // A failed row is read by the file's own header, "Phone", where a preview row is read by the
  // target field, as in "zip".
  EXPECT_EQ(*failed[0].value("Phone"), "5559999");

  // The same customers again, with new phones: the records change, none is added.
  const std::string again = upload(MigrationEntity::clients, customers(600, "777"));
  // These 600 rows carry the ids C-1 to C-600 from the first upload, and the records are found by
  // them although the batch is a new one.
  EXPECT_TRUE(apply(again).ok);
  EXPECT_EQ(count("clients"), "2100");
  EXPECT_EQ(value("select phone from public.clients where organization_id = $1::uuid "
                  "and company_name = 'Company 42'",
                  {org_}),
            "77742");
  // Removing a batch keeps what it brought in, and a later upload still finds it.
  EXPECT_TRUE(wait(service().deleteBatch(again)));
  EXPECT_EQ(batchRow(again), Json());
  EXPECT_EQ(count("clients"), "2100");
  // Three new rows and still 2100 customers: the link from an old id to its record does not go
  // with the deleted batch.
  EXPECT_TRUE(apply(upload(MigrationEntity::clients, customers(3, "888"))).ok);
  EXPECT_EQ(count("clients"), "2100");
}

// What an apply brings in, over all its steps, and what its undo takes out each reach the open
// screens of the batch's table through one notice; an apply that moved nothing raises none.
TEST_F(DataMigrationTest, AnApplyAndItsUndoEachRaiseTheirTablesNoticeOnce) {
  // The counters are in place before the upload, so a notice raised by the upload itself would be
  // counted too and break the first check.
  testing::NoticeCounter clients("clients"), jobs("jobs");
  const std::string id = upload(MigrationEntity::clients, customers(1200));
  ASSERT_TRUE(apply(id).ok);
  EXPECT_EQ(clients.count, 1) << "two steps, one notice";
  // The id is well formed but belongs to no batch, so the apply is refused and the count must stay
  // at 1.
  EXPECT_FALSE(apply("00000000-0000-0000-0000-000000000000").ok);
  EXPECT_EQ(clients.count, 1);
  EXPECT_TRUE(wait(service().revert(id)).ok);
  EXPECT_EQ(clients.count, 2);
  // The batch holds clients, so the jobs counter shows that the notice goes to the batch's own
  // table and not to every table.
  EXPECT_EQ(jobs.count, 0);
  EXPECT_FALSE(clients.offThread);
}

// Rows of records that came across before are written together: an old id given twice still
// ends with its last row, and a record removed since is made again and found by the next upload.
TEST_F(DataMigrationTest, AFileUploadedAgainWritesRepeatedIdsInOrderAndRemakesRemovedRecords) {
  EXPECT_TRUE(apply(upload(MigrationEntity::clients, customers(3))).ok);
  // Removed straight from the table, not through an undo, so the import has had no part in it when
  // C-2 comes round again.
  sql("delete from public.clients where organization_id = $1::uuid and company_name = 'Company 2'",
      {org_});
  const auto again = apply(upload(MigrationEntity::clients,
                                  "Customer ID,Company,First Name,Phone\n"
                                  "C-1,Company 1,,111\n"
                                  "C-2,Company 2,,222\n"
                                  "C-1,Company 1,,333\n"));
  EXPECT_TRUE(again.ok) << again.error.value_or("");
  // Rows are counted, not records: C-1 is there twice, which makes three applied rows for two
  // customers.
  EXPECT_EQ(std::tie(again.applied, again.failed, again.remaining), std::make_tuple(3, 0, 0));
  // Company 1 ends with 333 from its last row, Company 2 is made anew with 222, and Company 3,
  // absent from the second file, keeps 5553 from the first.
  EXPECT_EQ(rows("select company_name, phone from public.clients where organization_id = $1::uuid "
                 "order by company_name",
                 {org_}),
            Json::parse(R"([{"company_name": "Company 1", "phone": "333"},
                            {"company_name": "Company 2", "phone": "222"},
                            {"company_name": "Company 3", "phone": "5553"}])"));
  EXPECT_TRUE(apply(upload(MigrationEntity::clients,
                           "Customer ID,Company,First Name,Phone\nC-2,Company 2,,444\n"))
                  .ok);
  // A fourth customer here would mean that the old id C-2 still led to the removed record and not
  // to the one made in its place.
  EXPECT_EQ(count("clients"), "3");
}

TEST_F(DataMigrationTest, RecordsThatNeedOthersFirst) {
  // J-1 lacks nothing but its customer. J-2 also has a date and hours that cannot be read, so it
  // stays bad once the customers are there.
  const std::string jobsText =
      "Job ID,Customer ID,Title,Scheduled,Hours\n"
      "J-1,C-1,Boiler service,2026-12-01 09:00,2.5\n"
      "J-2,C-2,Gutter repair,not a date,two\n";
  const std::string early = upload(MigrationEntity::jobs, jobsText);
  const auto preview = wait(service().preview(early));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->problemRows, 2);
  // The three problems of J-2 are the unknown customer C-2, "not a date" and "two"; they are
  // gathered together, not cut short at the first.
  EXPECT_EQ(preview->rows[1].problems.size(), 3u) << Json(preview->rows[1].problems).dump();
  const auto before = apply(early);
  EXPECT_TRUE(before.ok);
  EXPECT_EQ(before.failed, 2);
  // A row with a problem writes nothing: no job is made without its customer.
  EXPECT_EQ(count("jobs"), "0");

  EXPECT_TRUE(apply(upload(MigrationEntity::clients, customers(2))).ok);
  // The same text goes up as a new batch. J-1 now finds its customer, while J-2 still fails on its
  // date and hours.
  const auto after = apply(upload(MigrationEntity::jobs, jobsText));
  EXPECT_EQ(std::tie(after.applied, after.failed), std::make_tuple(1, 1));
  // The join shows that C-1 in the job's row was turned into a link to the customer made from the
  // other file.
  EXPECT_EQ(rows("select j.title, j.estimated_hours, c.company_name from public.jobs j "
                 "join public.clients c on c.id = j.client_id where j.organization_id = $1::uuid",
                 {org_}),
            Json::parse(R"([{"title": "Boiler service", "estimated_hours": 2.5,
                             "company_name": "Company 1"}])"));
}

TEST_F(DataMigrationTest, ARowTheDatabaseRefusesFailsAloneAndARepeatedIdUpdates) {
  // This job was entered by hand and has no old id, so an imported row with the same job number is
  // a clash and not an update.
  sql("insert into public.jobs (organization_id, job_id, title) values ($1::uuid, 'JOB-7', 'Old')",
      {org_});
  const auto result = apply(upload(MigrationEntity::jobs,
                                   "Job ID,Job Number,Title\n"
                                   "J-1,JOB-1,Boiler service\n"
                                   "J-2,JOB-7,Taken number\n"
                                   "J-3,JOB-3,Gutters\n"
                                   "J-1,JOB-1,Boiler service again\n"));
  EXPECT_TRUE(result.ok);
  // Applied are J-1, J-3 and J-1 once more; J-2 fails on its taken number without pulling down the
  // rows around it.
  EXPECT_EQ(std::tie(result.applied, result.failed), std::make_tuple(3, 1));
  // Three jobs remain: the repeated J-1 changed its own record, and JOB-7 keeps its old title
  // because the clashing row did not write over it.
  EXPECT_EQ(rows("select job_id, title from public.jobs where organization_id = $1::uuid "
                 "order by job_id",
                 {org_}),
            Json::parse(R"([{"job_id": "JOB-1", "title": "Boiler service again"},
                            {"job_id": "JOB-3", "title": "Gutters"},
                            {"job_id": "JOB-7", "title": "Old"}])"));
  const Json failed = rows(
      "select r.row_number, jsonb_array_length(r.problems) as problems from public.import_rows r "
      "join public.import_batches b on b.id = r.batch_id "
      "where b.organization_id = $1::uuid and r.status = 'failed'",
      {org_});
  EXPECT_EQ(failed, Json::parse(R"([{"row_number": 2, "problems": 1}])"));
}

TEST_F(DataMigrationTest, UndoKeepsWhatWasBuiltOnSinceAndNamesIt) {
  const std::string id = upload(MigrationEntity::clients, customers(3));
  EXPECT_TRUE(apply(id).ok);
  const std::string beta = value(
      "select id::text from public.clients where organization_id = $1::uuid "
      "and company_name = 'Company 2'",
      {org_});
  // A job made after the import now points at Company 2, so removing that customer would take away
  // something later work rests on.
  sql("insert into public.jobs (organization_id, job_id, title, client_id) "
      "values ($1::uuid, 'JOB-9', 'Later job', $2::bigint)",
      {org_, beta});

  // The backend's answer names what it kept.
  const Json answer = wait(SupaLoom::client()->rpc("revert_import_batch", {{"p_batch", id}}));
  EXPECT_EQ(answer["ok"], true);
  // Of the three customers, 1 and 3 go and Company 2 stays.
  EXPECT_EQ(answer["reverted"], 2);
  ASSERT_EQ(answer["kept"].size(), 1u) << answer.dump();
  EXPECT_EQ(answer["kept"][0]["name"], "Company 2");
  EXPECT_EQ(
      rows("select company_name from public.clients where organization_id = $1::uuid", {org_}),
      Json::parse(R"([{"company_name": "Company 2"}])"));
  const Json batch = batchRow(id);
  // The batch's count falls from 3 to 1, the one record still in place from it.
  EXPECT_EQ(batch["applied_rows"], 1);

  // Nothing more to remove; the service reads the count.
  const auto second = wait(service().revert(id));
  EXPECT_TRUE(second.ok);
  // For an undo, applied holds the number of records taken out. Company 2 is still held by its
  // job, so there is nothing to remove, and that is no failure.
  EXPECT_EQ(second.applied, 0);
  // A customer undone is gone for a new upload too: it is made again.
  EXPECT_TRUE(apply(upload(MigrationEntity::clients, customers(3))).ok);
  // Three and not four: C-2 finds the customer that was kept, while C-1 and C-3 are made again.
  EXPECT_EQ(count("clients"), "3");
}

TEST_F(DataMigrationTest, AnotherOrganizationsBatchIsRefusedEverywhere) {
  // The batch is written straight into the table, since the service would file it under the
  // caller's own organization.
  const std::string theirs = value(
      "insert into public.import_batches (organization_id, entity_type, total_rows) "
      "values ($1::uuid, 'clients', 1) returning id::text",
      {otherOrg_});
  sql("insert into public.import_rows (organization_id, batch_id, row_number, raw) "
      "values ($1::uuid, $2::uuid, 1, '{\"Company\": \"Theirs\"}')",
      {otherOrg_, theirs});
  EXPECT_FALSE(wait(service().preview(theirs)));
  const auto applied = apply(theirs);
  EXPECT_FALSE(applied.ok);
  // The wording is that of a batch that does not exist; it does not give away that the id belongs
  // to someone else.
  EXPECT_EQ(applied.error, "That import was not found.");
  const auto reverted = wait(service().revert(theirs));
  EXPECT_FALSE(reverted.ok);
  EXPECT_EQ(reverted.error, "That import was not found.");
  // The two lists come back empty here and raise no error, unlike the inserts below.
  EXPECT_TRUE(wait(service().failedRows(theirs)).empty());
  EXPECT_TRUE(wait(service().listBatches()).empty());
  // Rows cannot be slipped into it, nor the batch removed.
  EXPECT_ANY_THROW(
      wait(SupaLoom::client()
               ->from("import_rows")
               .insert({{"batch_id", theirs}, {"row_number", 2}, {"raw", Json::object()}})
               .execute()));
  // Nor under the caller's own organization, as the upload sends its rows.
  EXPECT_ANY_THROW(wait(SupaLoom::client()
                            ->from("import_rows")
                            .insert({{"organization_id", org_},
                                     {"batch_id", theirs},
                                     {"row_number", 3},
                                     {"raw", Json::object()}})
                            .execute()));
  // The outcome of the call is not looked at; what counts is that the row and the batch are still
  // there afterwards.
  wait(service().deleteBatch(theirs));
  // "pending" also shows that the refused apply above did not touch the row.
  EXPECT_EQ(value("select status from public.import_rows where batch_id = $1::uuid", {theirs}),
            "pending");
  EXPECT_EQ(value("select count(*)::text from public.import_batches where id = $1::uuid", {theirs}),
            "1");
}

}  // namespace
}  // namespace app
