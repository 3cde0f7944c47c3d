/*
 * Pins down the conversion rules of SqliteRow and its free functions with tables of values, then
 * checks through the typed query rows which rule each getter picks. Rows are built directly from
 * column maps, so no database is needed.
 */
#include "app/backend/sqlite/sqlite_row.h"

#include <gtest/gtest.h>

#include "app/backend/sqlite/queries/read.h"

namespace app {
namespace {

sqlite::Row rowOf(sqlite::ColumnValues values) {
  return sqlite::Row(values);
}

TEST(SqliteRowTest, ReadDoubleOfEachKind) {
  struct Case {
    const char* name;
    sqlite::Value value;
    std::optional<double> expected;
  };
  // Text counts as a number only when all of it, apart from surrounding blanks, is one. Bytes are
  // never parsed.
  const Case cases[] = {
      {"null", sqlite::Value(), std::nullopt},
      {"real", sqlite::Value(2.25), 2.25},
      {"integer", sqlite::Value(3), 3.0},
      {"text with blanks", sqlite::Value("  12.5 \t"), 12.5},
      {"text of letters", sqlite::Value("abc"), std::nullopt},
      {"number followed by letters", sqlite::Value("12abc"), std::nullopt},
      {"empty text", sqlite::Value(""), std::nullopt},
      {"bytes", sqlite::Value(sqlite::Blob{{1, 2}}), std::nullopt},
  };
  for (const auto& c : cases) {
    SqliteRow row(rowOf({{"v", c.value}}));
    EXPECT_EQ(row.readDouble("v"), c.expected) << c.name;
  }
  // A column the row does not have reads like null instead of throwing.
  EXPECT_EQ(SqliteRow(rowOf({})).readDouble("absent"), std::nullopt);
}

TEST(SqliteRowTest, EpochAndTextFormRules) {
  struct Case {
    const char* name;
    sqlite::Value value;
    std::int64_t epoch;
    std::optional<std::string> text;
  };
  // Each value goes through both functions. 12.9 loses its fraction as an epoch but keeps it as
  // text, and "soon" falls back to 0 while its text stays.
  const Case cases[] = {
      {"null", sqlite::Value(), 0, std::nullopt},
      {"integer", sqlite::Value(1'700'000'000'000LL), 1'700'000'000'000LL, "1700000000000"},
      {"real is truncated", sqlite::Value(12.9), 12, "12.9"},
      {"whole real", sqlite::Value(3.0), 3, "3.0"},
      {"digits as text", sqlite::Value("1700000000000"), 1'700'000'000'000LL, "1700000000000"},
      {"letters", sqlite::Value("soon"), 0, "soon"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readEpochMs(c.value), c.epoch) << c.name;
    EXPECT_EQ(textFormOf(c.value), c.text) << c.name;
  }
}

TEST(SqliteRowTest, JobRowGettersFollowTheirRules) {
  // Scheduled date falls back to the creation time, read as a number even when stored as text.
  GetJobsRow fallback(
      rowOf({{"job_id", "J-1"}, {"scheduled_date", nullptr}, {"created_at", "1700000000000"}}));
  EXPECT_EQ(fallback.scheduledDate(), 1'700'000'000'000LL);
  EXPECT_EQ(fallback.jobId(), "J-1") << "the lower-case spelling is the second choice";
  // With neither a scheduled date nor a creation time the result is 0, not an error.
  EXPECT_EQ(GetJobsRow(rowOf({})).scheduledDate(), 0);

  struct InvoicedCase {
    sqlite::Value value;
    bool expected;
  };
  // Only the integer 1 means invoiced, and true is stored as that. Neither 2 nor the text "1"
  // counts.
  const InvoicedCase invoiced[] = {{sqlite::Value(1), true},    {sqlite::Value(true), true},
                                   {sqlite::Value(0), false},   {sqlite::Value(2), false},
                                   {sqlite::Value("1"), false}, {sqlite::Value(), false}};
  for (const auto& c : invoiced)
    EXPECT_EQ(GetJobsRow(rowOf({{"is_invoiced", c.value}})).isInvoiced(), c.expected);

  // The default for a null title depends on the query: "Job" for the map row, empty text for the
  // copy row. A title stored as empty text is not replaced.
  EXPECT_EQ(GetJobsForMapRow(rowOf({{"title", nullptr}})).title(), "Job");
  EXPECT_EQ(GetJobsForMapRow(rowOf({{"title", ""}})).title(), "");
  // The map row reads its job id through the text form, so 42 becomes "42", while GetJobsRow below
  // throws for an integer.
  EXPECT_EQ(GetJobsForMapRow(rowOf({{"job_Id", 42}})).jobId(), "42");
  EXPECT_EQ(GetJobsCopyRow(rowOf({{"title", nullptr}})).title(), "");
  EXPECT_EQ(GetJobsCopyRow(rowOf({{"scheduled_end_date", nullptr}})).scheduledEndDate(),
            std::nullopt);

  // These getters read keys strictly, so a number or a null where text is required raises
  // RowTypeError.
  EXPECT_THROW(GetJobsRow(rowOf({{"job_Id", 5}})).jobId(), RowTypeError);
  EXPECT_THROW(GetJobSessionsRow(rowOf({{"job_id", nullptr}})).jobId(), RowTypeError);
  EXPECT_THROW(GetClientsRow(rowOf({{"client_id", 7}})).clientId(), RowTypeError);
  // The sum may come back as a real; its fraction is cut off, not rounded.
  EXPECT_EQ(SumTechJobSessionsRow(rowOf({{"lifetime_job_duration", 90.7}})).lifetimeJobDuration(),
            90);
  EXPECT_EQ(GetClientRow(rowOf({{"first_name", nullptr}})).firstName(), "");
}

}  // namespace
}  // namespace app
