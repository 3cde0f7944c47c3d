// The job form list and editor headless: summaries, keys, the starters shown to an organization
// without templates, the answer types and their extra inputs, moving a field by its handle, the
// editor's refusals, and a save without an organization kept open with its message.
#include "app/admin/settings/job_form_templates_screen.h"

#include <gtest/gtest.h>

#include "app/services/forms/job_form_service.h"
#include "engine/core/binding.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using T = JobFormFieldType;

// Checks the text helpers with plain tables of inputs, then drives the real list and editor
// through a widget tester. The widget tests share a fixture whose service resolves to an empty
// sync context, so the list comes up with no templates and the starters appear. Such a test calls
// show() first, then opens the editor from a starter or the new-form button, and acts through
// widget keys. A field's stored key is part of its row's widget key, so finding a row also proves
// which key the field was given.
JobFormField field(std::string key, T type = T::text) {
  return {.key = std::move(key), .label = "L", .type = type};
}

TEST(JobFormTemplateSummary, Cases) {
  JobFormTemplate plain{.fields = {field("a")}};
  // Sets every part of the summary at once, which pins their order as well as their wording. The
  // other two templates leave the flags at their defaults and show that a default adds no text.
  JobFormTemplate full{.jobTypes = {"Install", "Repair"},
                       .fields = {field("a"), field("b"), field("c")},
                       .visibleToCustomer = true,
                       .requireSignature = true,
                       .active = false};
  // No job types reads as "every job", and zero fields still take the plural.
  JobFormTemplate none{};
  EXPECT_EQ(jobFormTemplateSummary(plain), "1 field · every job");
  EXPECT_EQ(jobFormTemplateSummary(full),
            "3 fields · Install, Repair · shown to customer · signature required · off");
  EXPECT_EQ(jobFormTemplateSummary(none), "0 fields · every job");
}

TEST(JobFormFieldKeys, Cases) {
  struct Case {
    const char* label;
    std::vector<JobFormField> fields;
    const char* expected;
  };
  // Letters are lowered, a run of other characters becomes one underscore, and underscores at the
  // ends are dropped. In "¿Año?" the ñ is two bytes in UTF-8 yet leaves a single underscore,
  // giving "a_o". A label with nothing usable falls back to "field", which is numbered like any
  // other key. A number is added only when the bare key is taken, so an existing "serial_2" alone
  // still leaves "serial" free.
  const std::vector<Case> cases{
      {"Serial #", {}, "serial"},
      {"Serial", {field("serial")}, "serial_2"},
      {"Serial", {field("serial"), field("serial_2")}, "serial_3"},
      {"Serial", {field("serial_2")}, "serial"},
      {"  Hours on the meter  ", {}, "hours_on_the_meter"},
      {"¿Año?", {}, "a_o"},
      {"???", {}, "field"},
      {"¿?", {field("field")}, "field_2"},
      {"PPE-Worn 2", {}, "ppe_worn_2"},
  };
  for (const auto& c : cases) EXPECT_EQ(jobFormFieldKeyFor(c.label, c.fields), c.expected) << c.label;
}

TEST(JobFormFieldText, SummariesAndDecimals) {
  EXPECT_EQ(jobFormFieldSummary({.key = "k", .label = "L", .type = T::select, .required = true,
                                 .options = {"Yes"}}),
            "Pick one · required · 1 choices");
  // An optional field without choices is summed up by its type label alone.
  EXPECT_EQ(jobFormFieldSummary(field("k", T::photo)), "Photos");
  EXPECT_EQ(jobFormDecimalText(0), "0.0");
  EXPECT_EQ(jobFormDecimalText(2.5), "2.5");
  // Whole numbers keep one decimal place, which is why a maximum typed as 10 comes back as "10.0"
  // in the dialog test below.
  EXPECT_EQ(jobFormDecimalText(10), "10.0");
  // Asserted rather than expected, because the next lines index into the list.
  ASSERT_EQ(jobFormStarterTemplates().size(), 3u);
  EXPECT_EQ(jobFormTemplateSummary(jobFormStarterTemplates()[0]), "5 fields · every job");
  EXPECT_EQ(jobFormStarterTemplates()[0].fields[2].min, 0.0);
}

// A service without an organization: it lists nothing and stores nothing.
class JobFormScreensTest : public ::testing::Test {
 protected:
  // Passes the fixture's service through the props, so the screen does not fall back to the app's
  // own.
  void show() {
    t_.pumpWidget(App({.home = make<JobFormTemplatesScreen>(
                           JobFormTemplatesScreenProps{.service = &service_})}));
    t_.pump();
  }
  // Settles after the tap so that the editor has finished opening before a test looks into it.
  void openStarter(const std::string& name) {
    t_.tap(find::byKey(ValueKey("starter/" + name)));
    t_.pumpAndSettle();
  }
  // Returns keys, not titles, in the order of the probe list rather than the order on screen.
  // Comparing the result shows which of these nine fields are present and which are absent. It
  // says nothing about their layout order, and a field with a key outside the list goes unnoticed.
  std::vector<std::string> fieldTitles() {
    std::vector<std::string> out;
    for (const char* key : {"make_model", "serial", "hours", "work_done", "photos", "ppe",
                            "isolation", "hazards", "notes"})
      if (t_.exists(find::byKey(ValueKey(std::string("form-field/") + key)))) out.push_back(key);
    return out;
  }

  // Declared before the tester so that it is destroyed after it: the widget tree holds a plain
  // pointer to this service.
  JobFormService service_{[] { return base::Future<SyncContext>::ready(SyncContext{}); }};
  WidgetTester t_{{.size = {900, 2400}}};
};

TEST_F(JobFormScreensTest, NoTemplatesShowTheThreeStarters) {
  show();
  EXPECT_TRUE(t_.exists(find::text("Job forms")));
  EXPECT_TRUE(t_.exists(find::textContaining("Forms are offered on a job alongside its checklist.")));
  EXPECT_TRUE(t_.exists(find::text("Start from one of these")));
  EXPECT_TRUE(t_.exists(find::text("Equipment service record")));
  // The three starters have different field counts, so each count can be matched to one card.
  EXPECT_TRUE(t_.exists(find::text("5 fields")));
  EXPECT_TRUE(t_.exists(find::text("Safety checklist")));
  EXPECT_TRUE(t_.exists(find::text("4 fields")));
  EXPECT_TRUE(t_.exists(find::text("Customer sign-off")));
  EXPECT_TRUE(t_.exists(find::text("3 fields")));
  EXPECT_TRUE(t_.exists(find::text("New form")));
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(JobFormScreensTest, AStarterOpensAsANewFormAndBackCreatesNothing) {
  show();
  openStarter("Safety checklist");
  EXPECT_TRUE(t_.exists(find::text("New form")));
  // A starter only fills in a new form and has no stored template behind it, so there is nothing
  // to delete.
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("form-delete"))));
  EXPECT_EQ(fieldTitles(), (std::vector<std::string>{"ppe", "isolation", "hazards", "notes"}));
  EXPECT_TRUE(t_.exists(find::text("Pick any · 5 choices")));
  EXPECT_TRUE(t_.exists(find::text("Checkbox · required")));
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(JobFormScreensTest, SavingWithoutAnOrganizationSaysSoAndStaysOpen) {
  show();
  openStarter("Customer sign-off");
  // The starter already brings a name and fields, so the save passes the editor's own checks and
  // gets as far as the service, which has no organization to store under.
  t_.tap(find::byKey(ValueKey("form-save")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("No organization found.")));
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("form-editor"))));
  EXPECT_TRUE(t_.exists(find::text("Save form")));  // the saving flag is cleared
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(JobFormScreensTest, EmptyNameAndNoFieldsAreRefused) {
  show();
  t_.tap(find::byKey(ValueKey("job-forms-new")));
  t_.pumpAndSettle();
  // Name and fields are both missing here, and the name is what gets reported, so the name is
  // checked first. Only once it is filled in does the second save reach the check for fields.
  t_.tap(find::byKey(ValueKey("form-save")));
  EXPECT_TRUE(t_.exists(find::text("Give the form a name.")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("No fields yet.")));
  t_.enterText(find::byKey(ValueKey("form-name")), "Readings");
  t_.tap(find::byKey(ValueKey("form-save")));
  EXPECT_TRUE(t_.exists(find::text("Add at least one field.")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(JobFormScreensTest, FieldDialogAnswerTypesKeysAndChoices) {
  show();
  t_.tap(find::byKey(ValueKey("job-forms-new")));
  t_.pumpAndSettle();
  // Leaves the dialog open with the question typed in, so each caller has to save or cancel before
  // adding another field.
  auto add = [&](const std::string& label) {
    t_.tap(find::byKey(ValueKey("form-add-field")));
    t_.pumpAndSettle();
    t_.enterText(find::byKey(ValueKey("field-question")), label);
  };
  // An empty question keeps the dialog open.
  add("   ");
  t_.tap(find::byKey(ValueKey("field-save")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("Add field")));
  t_.tap(find::byKey(ValueKey("field-cancel")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("No fields yet.")));

  add("Serial #");
  // A new field starts as short text, which has neither choices nor limits.
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("field-choices"))));
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("field-min"))));
  t_.tap(find::byKey(ValueKey("field-save")));
  t_.pumpAndSettle();
  // Both "Serial #" and "Serial" reduce to "serial", so the second field has to become "serial_2".
  add("Serial");
  t_.tap(find::byKey(ValueKey("field-save")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("form-field/serial"))));
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("form-field/serial_2"))));

  // The ten types in order, each shows its extra inputs.
  add("Outcome");
  t_.tap(find::byKey(ValueKey("field-type")));
  t_.pumpAndSettle();
  for (const char* label : {"Short text", "Long text", "Number", "Date", "Time", "Pick one",
                            "Pick any", "Checkbox", "Signature", "Photos"})
    EXPECT_TRUE(t_.exists(find::text(label))) << label;
  // The same label can also be showing beneath the open menu; the last match is the menu's entry.
  t_.tap(find::text("Pick one").last());
  t_.pumpAndSettle();
  ASSERT_TRUE(t_.exists(find::byKey(ValueKey("field-choices"))));
  // Splitting at the commas gives "Yes", a blank, "No" and an empty end. Blanks are dropped and
  // the rest trimmed, which leaves the two choices expected below.
  t_.enterText(find::byKey(ValueKey("field-choices")), "Yes, , No ,");
  t_.tap(find::byKey(ValueKey("field-save")));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(find::text("Pick one · 2 choices")));
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(JobFormScreensTest, EditingAFieldKeepsItsKeyAndDropsWhatItsNewTypeLacks) {
  show();
  t_.tap(find::byKey(ValueKey("job-forms-new")));
  t_.pumpAndSettle();
  // The key sits on the outer text field, while the typed text is held by the EditableText inside
  // it.
  auto text = [&](const char* key) {
    return t_.props<EditableTextProps>(
                 find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")))
        .text;
  };
  auto chooseType = [&](const char* label) {
    t_.tap(find::byKey(ValueKey("field-type")));
    t_.pumpAndSettle();
    t_.tap(find::text(label).last());
    t_.pumpAndSettle();
  };
  auto saveDialog = [&] {
    t_.tap(find::byKey(ValueKey("field-save")));
    t_.pumpAndSettle();
  };
  // A number with a minimum that is no number and a maximum of 10.
  t_.tap(find::byKey(ValueKey("form-add-field")));
  t_.pumpAndSettle();
  t_.enterText(find::byKey(ValueKey("field-question")), "Reading");
  chooseType("Number");
  // Text that is not a number does not block the save; it is stored as no minimum, so the input is
  // empty when the dialog opens again. The spaces around the maximum are ignored.
  t_.enterText(find::byKey(ValueKey("field-min")), "abc");
  t_.enterText(find::byKey(ValueKey("field-max")), " 10 ");
  saveDialog();
  t_.tap(find::text("Reading"));
  t_.pumpAndSettle();
  EXPECT_EQ(text("field-min"), "");
  EXPECT_EQ(text("field-max"), "10.0");
  // Renamed, it keeps its key.
  t_.enterText(find::byKey(ValueKey("field-question")), "Meter reading");
  saveDialog();
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("form-field/reading"))));
  EXPECT_TRUE(t_.exists(find::text("Meter reading")));

  // A choice field turned to short text loses its choices.
  t_.tap(find::byKey(ValueKey("form-add-field")));
  t_.pumpAndSettle();
  t_.enterText(find::byKey(ValueKey("field-question")), "Outcome");
  chooseType("Pick one");
  t_.enterText(find::byKey(ValueKey("field-choices")), "Fixed, Needs parts");
  saveDialog();
  EXPECT_TRUE(t_.exists(find::text("Pick one · 2 choices")));
  t_.tap(find::text("Outcome"));
  t_.pumpAndSettle();
  EXPECT_EQ(text("field-choices"), "Fixed, Needs parts");
  chooseType("Short text");
  saveDialog();
  EXPECT_TRUE(t_.exists(find::text("Short text")));
  t_.tap(find::text("Outcome"));
  t_.pumpAndSettle();
  // Switching back to a choice type brings the input back into view. Finding it empty proves that
  // the save discarded the choices and did not merely hide them.
  chooseType("Pick one");
  EXPECT_EQ(text("field-choices"), "");
  t_.tap(find::byKey(ValueKey("field-cancel")));
  t_.pumpAndSettle();

  // Removing a field frees its key for the next one.
  t_.tap(find::byKey(ValueKey("form-field-delete/reading")));
  t_.tap(find::byKey(ValueKey("form-add-field")));
  t_.pumpAndSettle();
  // The deleted field was titled "Meter reading" but still held the key "reading". Had that key
  // stayed reserved, this field would have become "reading_2".
  t_.enterText(find::byKey(ValueKey("field-question")), "Reading");
  saveDialog();
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("form-field/reading"))));
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(JobFormScreensTest, DraggingTheFirstOfThreeFieldsToTheEnd) {
  show();
  openStarter("Customer sign-off");
  auto top = [&](const char* key) {
    return laidOutRect(t_.findOne(find::byKey(ValueKey(std::string("form-field/") + key)).first()))
        ->top;
  };
  // Drags by the distance between the first and last rows plus 40, enough to carry the row past
  // the top of the last one. With tops at 100 and 220, for example, the pointer moves down 160.
  t_.drag(find::byKey(ValueKey("form-field-handle/walkthrough")),
          Offset(0, top("follow_up") - top("walkthrough") + 40));
  t_.pumpAndSettle();
  const double a = top("satisfaction");
  const double b = top("follow_up");
  const double c = top("walkthrough");
  // Only the relative order is compared, so the test does not depend on exact row heights.
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_TRUE(t_.takeErrors().empty());
}

}  // namespace
}  // namespace app
