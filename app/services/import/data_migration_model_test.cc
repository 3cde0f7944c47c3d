// The migration's values as the backend sends them: sources and record kinds by wire value, batch
// rows, previews and their rows' names, apply results, and the labels of target fields.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/services/import/data_migration_service.h"

namespace app {
namespace {

using base::Json;

TEST(DataMigrationModelTest, WireValuesAndWhatAnythingElseReads) {
  // Matching is exact: "Jobber" with a capital is not "jobber". Whatever is not known, null and
  // numbers included, reads as csv instead of throwing.
  const std::vector<std::pair<Json, MigrationSource>> sources = {
      {"jobber", MigrationSource::jobber},
      {"housecall_pro", MigrationSource::housecallPro},
      {"servicetitan", MigrationSource::serviceTitan},
      {"quickbooks", MigrationSource::quickbooks},
      {"epicor", MigrationSource::epicor},
      {"csv", MigrationSource::csv},
      {"Jobber", MigrationSource::csv},
      {nullptr, MigrationSource::csv},
      {7, MigrationSource::csv},
  };
  for (const auto& [value, source] : sources)
    EXPECT_EQ(migrationSourceFromValue(value), source) << value.dump();
  // Clients go over the wire as "clients", so "customers" and null show the fallback. A caller
  // cannot tell an unknown kind from real clients by the result.
  const std::vector<std::pair<Json, MigrationEntity>> entities = {
      {"estimate_items", MigrationEntity::estimateItems},
      {"invoice_items", MigrationEntity::invoiceItems},
      {"payments", MigrationEntity::payments},
      {"technicians", MigrationEntity::technicians},
      {"customers", MigrationEntity::clients},
      {nullptr, MigrationEntity::clients},
  };
  for (const auto& [value, entity] : entities)
    EXPECT_EQ(migrationEntityFromValue(value), entity) << value.dump();
  // Every value goes out and comes back as itself.
  for (const auto source : kMigrationSources)
    EXPECT_EQ(migrationSourceFromValue(std::string(migrationSourceValue(source))), source);
  // The loops run over the full lists, so a value added there but not read back from its own text
  // falls to some other value and fails here.
  for (const auto entity : kMigrationEntities)
    EXPECT_EQ(migrationEntityFromValue(std::string(migrationEntityValue(entity))), entity);
  EXPECT_EQ(migrationSourceLabel(MigrationSource::csv), "Spreadsheet or other");
  EXPECT_EQ(migrationEntityLabel(MigrationEntity::estimateItems), "Quote lines");
  EXPECT_EQ(migrationEntityHint(MigrationEntity::jobs),
            "Work orders and visits. Needs customers first.");
}

TEST(DataMigrationModelTest, FieldLabels) {
  // The first three fields have wording of their own. The others are built from the name: each
  // underscore becomes a space, even a leading or doubled one, and each word's first letter is
  // raised while the rest is left as it is, so "mixedCase_x" gives "MixedCase X".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"sort_order", "Line number"},
      {"client_external_id", "Customer's ID in your old system"},
      {"tax_amount", "Tax"},
      {"postal_code", "Postal Code"},
      {"email", "Email"},
      {"a__b", "A  B"},
      {"_lead", " Lead"},
      {"mixedCase_x", "MixedCase X"},
      {"", ""},
  };
  for (const auto& [field, label] : cases) EXPECT_EQ(migrationFieldLabel(field), label) << field;
}

TEST(DataMigrationModelTest, BatchRows) {
  const auto batch = MigrationBatch::fromMap(Json::parse(R"({
      "id": "b-1", "source": "housecall_pro", "entity_type": "jobs", "total_rows": 12.9,
      "applied_rows": 10, "failed_rows": null, "file_name": "jobs.csv",
      "created_at": "2026-12-19T10:15:00+00:00", "status": "applied", "field_map": {}})"));
  EXPECT_EQ(batch.id, "b-1");
  EXPECT_EQ(batch.source, MigrationSource::housecallPro);
  EXPECT_EQ(batch.entityType, MigrationEntity::jobs);
  // A fraction is cut off, not rounded: 12.9 gives 12.
  EXPECT_EQ(batch.totalRows, 12);
  EXPECT_EQ(batch.appliedRows, 10);
  // A null count reads as 0.
  EXPECT_EQ(batch.failedRows, 0);
  EXPECT_EQ(batch.fileName, "jobs.csv");
  ASSERT_TRUE(batch.createdAt);
  EXPECT_EQ(*batch.createdAt, base::DateTime::utc(2026, 12, 19, 10, 15));

  // What is missing or unknown falls back quietly: the source to csv, the kind to clients, and a
  // date that cannot be read to none.
  const auto bare = MigrationBatch::fromMap(Json::parse(R"({"id": "b-2", "source": "other",
      "created_at": "yesterday"})"));
  EXPECT_EQ(bare.source, MigrationSource::csv);
  EXPECT_EQ(bare.entityType, MigrationEntity::clients);
  EXPECT_FALSE(bare.fileName);
  EXPECT_FALSE(bare.createdAt);

  // Text fields are strict where the others are lenient: a number as id or file name throws, so
  // whoever reads a list of batches must be ready for that.
  EXPECT_ANY_THROW(MigrationBatch::fromMap(Json::parse(R"({"id": 3})")));
  EXPECT_ANY_THROW(MigrationBatch::fromMap(Json::parse(R"({"id": "b", "file_name": 4})")));
}

TEST(DataMigrationModelTest, PreviewReading) {
  const auto preview = MigrationPreview::fromMap(Json::parse(R"({
      "ok": true, "entity_type": "clients", "total_rows": 100, "problem_rows": 3,
      "columns": ["phone", "Name", "Zip", "a", 5],
      "fields": ["external_id", "company_name", "first_name"],
      "rows": [{"row_number": 1, "mapped": {"company_name": "Acme", "zip": null},
                "problems": ["No name."], "external_id": "C-1", "status": "failed"},
               {"row_number": 2}],
      "field_map": {"company_name": "Name", "zip": null, "phone": 7}})"));
  EXPECT_EQ(preview.totalRows, 100);
  EXPECT_EQ(preview.problemRows, 3);
  // The columns are sorted by character code, which puts digits before capitals and capitals
  // before small letters, and the number 5 becomes the text "5".
  EXPECT_EQ(preview.columns, (std::vector<std::string>{"5", "Name", "Zip", "a", "phone"}));
  // The fields keep the order in which they were sent.
  EXPECT_EQ(preview.fields,
            (std::vector<std::string>{"external_id", "company_name", "first_name"}));
  ASSERT_EQ(preview.rows.size(), 2u);
  EXPECT_TRUE(preview.rows[0].isBlocked());
  // A null value reads as an empty string, so the field counts as present; that is why value() can
  // be dereferenced here.
  EXPECT_EQ(*preview.rows[0].value("zip"), "");
  EXPECT_EQ(preview.rows[0].externalId, "C-1");
  // The second row has only its number, so its status is the default.
  EXPECT_EQ(preview.rows[1].status, "pending");
  EXPECT_FALSE(preview.rows[1].isBlocked());
  EXPECT_EQ(*preview.mappedColumn("company_name"), "Name");
  // The map follows the same rule: null becomes an empty string and the number 7 becomes "7".
  EXPECT_EQ(*preview.mappedColumn("zip"), "");
  EXPECT_EQ(*preview.mappedColumn("phone"), "7");

  // Text for a list, null for a list and a list for a map each read as empty, so a preview can be
  // ok and still show nothing.
  const auto empty = MigrationPreview::fromMap(Json::parse(
      R"({"ok": true, "columns": "a,b", "fields": null, "rows": null, "field_map": []})"));
  EXPECT_TRUE(empty.columns.empty());
  EXPECT_TRUE(empty.fields.empty());
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_TRUE(empty.fieldMap.empty());
  // A count is not treated so kindly: text where a number belongs throws.
  EXPECT_ANY_THROW(MigrationPreview::fromMap(Json::parse(R"({"total_rows": "many"})")));
}

TEST(DataMigrationModelTest, RowSummaries) {
  struct Case {
    const char* name;
    const char* row;
    std::string summary;
  };
  // The cases follow the order in which a name is looked for: company, full name and the like,
  // description last of those, then first and last name, the old id, and at the end the row
  // number. Blank values are passed over, but the one chosen is given untrimmed, as " Boiler
  // service " shows. The old id is the exception: an empty one still wins over "Row 4".
  const Case cases[] = {
      {"a blank company gives way to the name",
       R"({"row_number": 3, "mapped": {"company_name": "  ", "full_name": "Ann Lee"}})", "Ann Lee"},
      {"a name-like value as stored", R"({"mapped": {"title": " Boiler service "}})",
       " Boiler service "},
      {"description comes last of those",
       R"({"mapped": {"description": "Valve", "part_number": "V-1"}})", "V-1"},
      {"first and last names", R"({"mapped": {"first_name": "Ann", "last_name": " "}})", "Ann"},
      {"the old id, even an empty one", R"({"row_number": 4, "mapped": {}, "external_id": ""})",
       ""},
      {"nothing but the number", R"({"row_number": 7, "mapped": {"email": "a@b.c"}})", "Row 7"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MigrationPreviewRow::fromMap(Json::parse(c.row)).summary(), c.summary) << c.name;
}

TEST(DataMigrationModelTest, ApplyResults) {
  const auto step = MigrationApplyResult::fromMap(
      Json::parse(R"({"ok": true, "applied": 250, "failed": 1.7, "remaining": 9})"));
  EXPECT_TRUE(step.ok);
  EXPECT_EQ(step.applied, 250);
  // Cut off like the batch counts: 1.7 gives 1.
  EXPECT_EQ(step.failed, 1);
  EXPECT_EQ(step.remaining, 9);
  EXPECT_FALSE(step.error);
  // Only a real boolean counts as ok; the text "true" does not. The counts are absent here, and
  // that does not throw.
  EXPECT_FALSE(MigrationApplyResult::fromMap(Json::parse(R"({"ok": "true"})")).ok);
  EXPECT_EQ(MigrationApplyResult::fromMap(Json::parse(R"({"ok": false, "error": "No."})")).error,
            "No.");
}

}  // namespace
}  // namespace app
