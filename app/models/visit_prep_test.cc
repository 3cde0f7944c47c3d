// Reading a visit's preparation row: its state keys and the sentence each state gives.
#include "app/models/visit_prep.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;

TEST(VisitPrep, KeysGoBothWaysAndAnythingElseNeedsNothing) {
  // Each pair is checked in both directions, so a key that is written out reads back as the same
  // state.
  const struct {
    VisitPrepStatus value;
    const char* key;
  } kKeys[] = {{VisitPrepStatus::notRequired, "not_required"},
               {VisitPrepStatus::awaiting, "awaiting"},
               {VisitPrepStatus::confirmed, "confirmed"},
               {VisitPrepStatus::blocked, "blocked"}};
  for (const auto& c : kKeys) {
    EXPECT_EQ(visitPrepStatusKey(c.value), c.key);
    EXPECT_EQ(visitPrepStatusFromKey(std::string(c.key)), c.value) << c.key;
  }
  // No key, an empty key, a different case and an unknown word all count as not required, so none
  // of them puts a visit on hold.
  for (const std::optional<std::string>& odd :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("Awaiting"), std::optional<std::string>("waived")})
    EXPECT_EQ(visitPrepStatusFromKey(odd), VisitPrepStatus::notRequired) << odd.value_or("null");
}

TEST(VisitPrep, SentenceByStateAndHowItWasCleared) {
  // The way of confirming matters only in the confirmed state: "addon" changes that sentence,
  // while a blocked row with "addon" keeps the blocked one. Any other way, or none, gives the
  // customer's sentence.
  const struct {
    const char* row;
    std::optional<std::string> sentence;
  } kCases[] = {
      {R"({"prep_status": null})", std::nullopt},
      {R"({"prep_status": "not_required"})", std::nullopt},
      {R"({"prep_status": "awaiting"})", "Waiting for the customer to confirm."},
      {R"({"prep_status": "confirmed", "prep_confirmed_via": "addon"})",
       "Cleared — they paid us to handle it."},
      {R"({"prep_status": "confirmed", "prep_confirmed_via": "staff"})",
       "Customer confirmed the site is ready."},
      {R"({"prep_status": "confirmed"})", "Customer confirmed the site is ready."},
      {R"({"prep_status": "blocked", "prep_confirmed_via": "addon"})",
       "Not confirmed before the cutoff."},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(VisitPrep::fromJson(Json::parse(c.row)).describe(), c.sentence) << c.row;
}

TEST(VisitPrep, ReadsRowsLeniently) {
  // One row mixes good and bad fields, to show that the unreadable date is dropped without
  // spoiling its neighbours.
  const auto full = VisitPrep::fromJson(Json::parse(R"({
    "id": 41.9, "prep_status": "awaiting", "prep_confirmed_at": "not a date",
    "prep_confirmed_via": "portal", "prep_note": "  Gate code 4412 ",
    "prep_deadline": "2027-03-05T15:30:00Z"})"));
  // A fractional id is cut, not rounded.
  EXPECT_EQ(full.id, 41);
  EXPECT_EQ(full.status, VisitPrepStatus::awaiting);
  EXPECT_FALSE(full.confirmedAt);
  EXPECT_EQ(full.confirmedVia, "portal");
  // The note keeps its outer spaces; reading does not trim.
  EXPECT_EQ(full.note, "  Gate code 4412 ");
  ASSERT_TRUE(full.deadline);
  // Compared as instants, because the deadline is converted to local time and its clock reading
  // depends on the machine's zone.
  EXPECT_EQ(full.deadline->microsecondsSinceEpoch(),
            base::DateTime::parse("2027-03-05T15:30:00Z").microsecondsSinceEpoch());

  const auto bare = VisitPrep::fromJson(Json::parse(R"({"id": "7", "prep_deadline": ""})"));
  // The id is text here, and text is not read as a number, so the id stays 0. The empty deadline
  // likewise counts as none.
  EXPECT_EQ(bare.id, 0);
  EXPECT_EQ(bare.status, VisitPrepStatus::notRequired);
  EXPECT_FALSE(bare.deadline);
  EXPECT_FALSE(bare.confirmedVia);
}

}  // namespace
}  // namespace app
