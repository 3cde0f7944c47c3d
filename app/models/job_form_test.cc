// Reading job form rows as the backend stores them, and the save call's answer.
#include "app/models/job_form.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;

// Each type's stored name must read back to the same type, so a new type needs its name in both
// the writing and the reading direction.
TEST(JobFormFieldTest, ReadsEveryTypeAndFallsBackToText) {
  for (auto t : allJobFormFieldTypes())
    EXPECT_EQ(JobFormField::fromJson({{"type", jobFormFieldTypeName(t)}}).type, t);
  // A name in another letter case, an unknown name, a number and a null all read as text. The
  // number is an exception to the rule that a value of the wrong JSON type throws: an odd type
  // must not make the whole field unreadable.
  for (const Json& type : {Json("Select"), Json("radio"), Json(3), Json()})
    EXPECT_EQ(JobFormField::fromJson({{"key", "a"}, {"type", type}}).type, JobFormFieldType::text)
        << type.dump();
  EXPECT_EQ(JobFormField::fromJson({{"key", "a"}}).type, JobFormFieldType::text);
}

// Unset options, help and bounds leave no key behind, while `type` and `required` are written even
// at their defaults.
TEST(JobFormFieldTest, WritesOnlyTheKeysThatHoldSomething) {
  // An empty help counts as no help, so the key that came in is gone when the field is written
  // again.
  JobFormField bare = JobFormField::fromJson({{"key", "k"}, {"label", "L"}, {"help", ""}});
  EXPECT_EQ(bare.toJson(),
            (Json{{"key", "k"}, {"label", "L"}, {"type", "text"}, {"required", false}}));

  // The lower bound is 0.0 on purpose: zero is a set bound and has to be written, so a check for
  // "not zero" in place of "has a value" would fail here.
  const Json full = {{"key", "n"},
                     {"label", "Amps"},
                     {"type", "select"},
                     {"required", true},
                     {"options", {"1", "2"}},
                     {"help", "Read it"},
                     {"min", 0.0},
                     {"max", 40.5}};
  // Reading and then writing a complete field must give the same JSON back, key for key.
  EXPECT_EQ(JobFormField::fromJson(full).toJson(), full);
  // Option items of other kinds are kept as their text.
  EXPECT_EQ(JobFormField::fromJson({{"options", {1, "two", true}}}).options,
            (std::vector<std::string>{"1", "two", "true"}));
}

// First an empty row, where each column falls back to its default, then a row with odd values that
// are tolerated rather than refused.
TEST(JobFormTemplateTest, ReadsARowWithItsDefaults) {
  JobFormTemplate bare = JobFormTemplate::fromMap(Json::object());
  EXPECT_EQ(bare.id, "");
  EXPECT_EQ(bare.name, "Form");
  EXPECT_TRUE(bare.active);
  EXPECT_FALSE(bare.requireSignature);
  EXPECT_EQ(bare.sortOrder, 0);

  // A null name counts like a missing one and gives "Form". The lists are lenient about shape, and
  // the fractional sort order loses its fraction instead of failing.
  JobFormTemplate t = JobFormTemplate::fromMap({{"id", "t1"},
                                                {"name", nullptr},
                                                {"job_types", "Repair"},
                                                {"fields", {"stray", {{"key", "a"}}, 7}},
                                                {"active", false},
                                                {"sort_order", 3.9}});
  EXPECT_EQ(t.name, "Form");
  EXPECT_TRUE(t.jobTypes.empty());  // not an array
  // Stray items are dropped one by one, so a bad entry does not cost the template its good fields.
  ASSERT_EQ(t.fields.size(), 1u);   // the text and the number are skipped
  EXPECT_EQ(t.fields[0].key, "a");
  EXPECT_FALSE(t.active);
  // 3.9 becomes 3: the fraction is cut off, not rounded.
  EXPECT_EQ(t.sortOrder, 3);
}

// The counterpart of the lenient cases above: a scalar column of the wrong kind throws, even a
// numeric text such as "3" for the sort order.
TEST(JobFormTemplateTest, AValueOfTheWrongKindFailsTheRead) {
  // The second row hides its fault one level down, in a field's label, so an error from a nested
  // field has to pass up through the template's read.
  for (const Json& row : {Json{{"sort_order", "3"}}, Json{{"fields", {{{"label", 5}}}}},
                          Json{{"name", 1}}, Json{{"require_signature", "yes"}}})
    EXPECT_ANY_THROW(JobFormTemplate::fromMap(row)) << row.dump();
  // For a submission, a numeric id and a text that is no time both fail. An unreadable submitted
  // time is not turned into "not submitted".
  for (const Json& row : {Json{{"id", 9}}, Json{{"submitted_at", "yesterday"}}})
    EXPECT_ANY_THROW(JobFormSubmission::fromMap(row)) << row.dump();
}

// The comparison covers the whole object, so it also fixes which columns are left out: a template
// with an empty id writes no id.
TEST(JobFormTemplateTest, UpsertTrimsAndBlankDescriptionIsNull) {
  JobFormTemplate t;
  t.name = "  Safety walk ";
  // Three blanks trim to nothing, and the column is then written as null instead of being omitted
  // or sent as an empty text.
  t.description = "   ";
  t.jobTypes = {"Repair"};
  t.fields = {JobFormField::fromJson({{"key", "a"}, {"label", "A"}})};
  EXPECT_EQ(t.toUpsert(), (Json{{"name", "Safety walk"},
                                {"description", nullptr},
                                {"job_types", {"Repair"}},
                                {"fields", {t.fields[0].toJson()}},
                                {"visible_to_customer", false},
                                {"require_signature", false},
                                {"active", true},
                                {"sort_order", 0}}));
}

// A template without job types fits even a job that has no type, while one with a list needs a
// type that matches.
TEST(JobFormTemplateTest, JobTypesMatchInAnyLetterCase) {
  JobFormTemplate everyJob, repairs;
  // The blanks around "Emergency" are ignored when matching, as the EMERGENCY case shows.
  repairs.jobTypes = {"Repair", " Emergency "};
  struct Case {
    std::optional<std::string> type;
    bool everyJob, repairs;
  } cases[] = {{std::nullopt, true, false},
               {"", true, false},
               {"repair", true, true},
               {"EMERGENCY", true, true},
               {"Installation", true, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(everyJob.appliesTo(c.type), c.everyJob) << c.type.value_or("(none)");
    EXPECT_EQ(repairs.appliesTo(c.type), c.repairs) << c.type.value_or("(none)");
  }
}

// Responses that are a list instead of an object are replaced by an empty object, so code that
// looks up answers by key has an object to work on.
TEST(JobFormSubmissionTest, ReadsStatusAndSubmittedTime) {
  auto s = JobFormSubmission::fromMap({{"template_id", "t1"},
                                       {"responses", {1, 2}},
                                       {"status", "Submitted"},
                                       {"submitted_at", "2024-03-05T10:00:00Z"}});
  EXPECT_TRUE(s.responses.is_object() && s.responses.empty());
  EXPECT_FALSE(s.isSubmitted());  // the status is compared exactly
  ASSERT_TRUE(s.submittedAt.has_value());
  // The stored time is UTC and is converted on reading. The next check then compares a local time
  // with a UTC one, which holds because both name the same moment.
  EXPECT_FALSE(s.submittedAt->isUtc());
  EXPECT_EQ(*s.submittedAt, base::DateTime::utc(2024, 3, 5, 10));
  EXPECT_EQ(JobFormSubmission::fromMap(Json::object()).status, "draft");
}

// The text "true" is no success. The message is built without looking at `ok`, so a successful
// reply still yields the failure text, and callers have to test `ok` before showing it.
TEST(JobFormSaveResultTest, OnlyABooleanTrueIsSuccess) {
  struct Case {
    Json reply;
    bool ok;
    std::string message;
  } cases[] = {
      {{{"ok", true}}, true, "Could not save this form."},
      {{{"ok", "true"}}, false, "Could not save this form."},
      {{{"ok", false}, {"problems", {"Outcome is required."}}}, false, "Outcome is required."},
      {{{"ok", false}, {"problems", {"A", "B"}}, {"error", "E"}}, false, "A\nB"},
      {{{"ok", false}, {"error", "Job not found."}, {"problems", "A"}}, false, "Job not found."},
      {{{"ok", false}, {"error", 5}}, false, "Could not save this form."},
  };
  for (const auto& c : cases) {
    auto r = JobFormSaveResult::fromMap(c.reply);
    EXPECT_EQ(r.ok, c.ok) << c.reply.dump();
    EXPECT_EQ(r.message(), c.message) << c.reply.dump();
  }
}

}  // namespace
}  // namespace app
