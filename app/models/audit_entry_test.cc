// How a recorded change is read from its row and described in the activity log.
#include "app/models/audit_entry.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;

// Supplies the numeric id that fromRow insists on, so a case lists only the columns it is about.
// update() lets a case replace that id as well.
Json row(Json fields) {
  Json r = {{"id", 1}};
  r.update(fields);
  return r;
}

TEST(AuditEntryTest, Descriptions) {
  struct Case {
    const char* name;
    Json fields;
    std::string headline;
    std::vector<std::string> meaningful;
  } cases[] = {
      {"an owner's job edit",
       {{"table_name", "jobs"}, {"row_id", 42}, {"action", "UPDATE"},
        {"actor_email", "  owner@example.test "}, {"actor_id", "u1"},
        {"changed_fields", {"updated_at", "status", "created_at", "notes"}}},
       "owner@example.test edited Job #42", {"status", "notes"}},
      {"no action counts as an edit", {{"table_name", "invoices"}, {"row_id", "7"}},
       "System / automation edited Invoice #7", {}},
      {"an id without an e-mail",
       {{"table_name", "estimates"}, {"action", "INSERT"}, {"actor_id", "u2"},
        {"actor_email", "   "}},
       "A user created Estimate", {}},
      {"a deleted client", {{"table_name", "clients"}, {"row_id", ""}, {"action", "DELETE"}},
       "System / automation deleted Client", {}},
      {"other tables and actions as they are",
       {{"table_name", "purchase_orders"}, {"action", "TRUNCATE"}, {"row_id", 3}},
       "System / automation truncate purchase_orders #3", {}},
      {"only timestamps changed", {{"table_name", "jobs"}, {"changed_fields", {"updated_at"}}},
       "System / automation edited Job", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One parse feeds both expectations. In the first case the e-mail loses its blanks, the number
    // 42 turns into "#42", and the two timestamps drop out while "status" and "notes" keep their
    // order.
    const AuditEntry e = AuditEntry::fromRow(row(c.fields));
    EXPECT_EQ(e.headline(), c.headline);
    EXPECT_EQ(e.meaningfulFields(), c.meaningful);
  }
}

TEST(AuditEntryTest, ShortValues) {
  // The two lengths on either side of the limit: 120 is the longest text shown whole, 121 the
  // shortest that is cut.
  const std::string of120(120, 'a'), of121(121, 'b');
  struct Case {
    std::optional<Json> value;
    std::string shown;
  } cases[] = {
      {std::nullopt, "—"},
      {Json(nullptr), "—"},
      {Json(""), "—"},
      {Json("Open"), "Open"},
      {Json(12.5), "12.5"},
      {Json(true), "true"},
      {Json(of120), of120},
      {Json(of121), std::string(117, 'b') + "…"},
  };
  // These cases have no name, so the index identifies a failure.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(AuditEntry::_short(cases[i].value), cases[i].shown) << i;
  // Counted in characters, not bytes.
  std::string accented;
  // "é" takes two bytes in UTF-8, so this text is 240 bytes long and a limit counted in bytes
  // would cut it.
  for (int i = 0; i < 120; ++i) accented += "é";
  EXPECT_EQ(AuditEntry::_short(Json(accented)), accented);
  // substr counts bytes, hence 117 * 2 for the 117 characters kept.
  EXPECT_EQ(AuditEntry::_short(Json(accented + "é")), accented.substr(0, 117 * 2) + "…");
}

TEST(AuditEntryTest, ReadingARow) {
  // Taken before any row is read, this gives a lower bound for entries that fall back to the
  // current time, with no need for a fixed clock.
  const auto before = base::DateTime::now();
  const AuditEntry bare = AuditEntry::fromRow(Json{{"id", 5}});
  EXPECT_EQ(bare.sourceTable, "");
  EXPECT_EQ(bare.action, "UPDATE");
  EXPECT_FALSE(bare.recordId);
  EXPECT_TRUE(bare.changedFields.empty());
  EXPECT_FALSE(bare.oldValues);
  EXPECT_GE(bare.time.microsecondsSinceEpoch(), before.microsecondsSinceEpoch());

  // Text that is no date must act like a missing one, and the fallback must be local time.
  const AuditEntry unparsable = AuditEntry::fromRow(row({{"changed_at", "yesterday"}}));
  EXPECT_GE(unparsable.time.microsecondsSinceEpoch(), before.microsecondsSinceEpoch());
  EXPECT_FALSE(unparsable.time.isUtc());

  // Comparing microseconds since the epoch holds in any time zone of the test machine; isUtc then
  // shows that the conversion to local took place. The text in new_data must give none, not an
  // error.
  const AuditEntry full = AuditEntry::fromRow(
      row({{"changed_at", "2026-03-05T14:03:00Z"},
           {"old_data", {{"status", "Open"}}},
           {"new_data", "not an object"}}));
  EXPECT_EQ(full.time.microsecondsSinceEpoch(),
            base::DateTime::utc(2026, 3, 5, 14, 3).microsecondsSinceEpoch());
  EXPECT_FALSE(full.time.isUtc());
  // ASSERT stops the test here, since the next line dereferences the optional.
  ASSERT_TRUE(full.oldValues);
  EXPECT_EQ((*full.oldValues)["status"], "Open");
  EXPECT_FALSE(full.newValues);

  // In turn: an id that is text, no id, an actor e-mail that is a number, an actor id that is a
  // boolean, and changed fields given as bare text.
  for (const Json& bad : {Json{{"id", "1"}}, Json{{"table_name", "jobs"}},
                          row({{"actor_email", 3}}), row({{"actor_id", true}}),
                          row({{"changed_fields", "status"}})})
    EXPECT_THROW(AuditEntry::fromRow(bad), std::runtime_error) << bad.dump();
}

}  // namespace
}  // namespace app
