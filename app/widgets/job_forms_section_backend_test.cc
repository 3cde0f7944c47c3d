// The forms card and its fill screen headless against the local backend: every kind of answer
// reaches the stored form as the fill screen writes it, a draft saves unchecked, a submission
// missing a required field lists the backend's problems, another organization's job is refused,
// and a save that fails keeps every answer on the screen.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/forms/job_form_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_forms_section.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using supabase::testing::wait;
using testing::Device;

// Key and label are given separately because they surface in different places: stored answers go
// by the key, while the backend's problems name the label. The field keyed "tech" is reported as
// "Technician is required."
JobFormField field(std::string key, std::string label, JobFormFieldType type, bool required = false,
                   std::vector<std::string> options = {}) {
  JobFormField f;
  f.key = std::move(key);
  f.label = std::move(label);
  f.type = type;
  f.required = required;
  f.options = std::move(options);
  return f;
}

// Runs the card against a real JobFormService that acts as the owner's device. The service hooks
// are process-wide and capture this fixture, so they have to be cleared before it is destroyed.
class JobFormsSectionBackendTest : public testing::DeviceBackendTest {
 protected:
  // The second organization is requested for the refusal test, which inserts a job under
  // otherOrg_.
  JobFormsSectionBackendTest()
      : DeviceBackendTest(
            {.tag = "formcard-owner", .organization = "North Card", .otherOrganization = true}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns only from that function, so it has to
    // be checked here before a device is asked for.
    if (IsSkipped() || HasFatalFailure()) return;
    owner_ = ownerDevice();
    service_ = std::make_unique<JobFormService>(
        [this] { return base::Future<SyncContext>::ready(owner_->ctx()); });

    // All four hooks are filled, so nothing the card or fill screen reads or writes in these tests
    // falls back to the app's own services.
    auto& s = JobFormsServices::overrides();
    s.templatesForJob = [this](std::optional<std::string> type) {
      return service_->fetchTemplatesForJob(type);
    };
    s.submissionsForJob = [this](std::int64_t id) { return service_->fetchSubmissionsForJob(id); };
    // The return type is spelled out because a coroutine lambda cannot deduce it. An override set
    // by the test wins; otherwise the business id is resolved through the owner's context, as for
    // a real card.
    s.supabaseJobId = [this](std::string id) -> base::Future<std::optional<std::int64_t>> {
      if (jobIdOverride_) co_return jobIdOverride_;
      co_return co_await JobIdResolver::supabaseJobIdFromLocalJobId(owner_->ctx(), id);
    };
    s.save = [this](std::int64_t job, std::string tmpl, Json responses, bool submit,
                    std::optional<std::string> name, std::optional<std::string> data) {
      return service_->save(job, tmpl, responses, submit, name, data);
    };
  }
  // The hooks hold a pointer to this fixture, so leaving them in place would let a later test call
  // into a destroyed object.
  void TearDown() override { JobFormsServices::overrides() = {}; }

  // Inserts the job straight into the table and returns its numeric row id, the one submissions
  // refer to. The text job_id, such as "JOB100", is what the card is given. The id arrives as a
  // string and is parsed.
  std::int64_t backendJob(const std::string& org, const std::string& jobId) {
    return std::stoll(sql("insert into public.jobs (organization_id, job_id, title, job_type) "
                          "values ($1, $2, 'Boiler', 'Repair') returning id",
                          {org, jobId})[0]["id"]
                          .get<std::string>());
  }
  // Every kind of question, two of them required.
  std::string inspectionForm() {
    // Three number questions are asked so that a whole number, a fraction and a text that is no
    // number can each be followed into storage.
    JobFormTemplate t;
    t.name = "Boiler inspection";
    t.description = "Yearly safety check";
    t.fields = {
        field("tech", "Technician", JobFormFieldType::text, true),
        field("notes", "Notes", JobFormFieldType::textarea),
        field("pressure", "Pressure", JobFormFieldType::number),
        field("psi", "Relief valve", JobFormFieldType::number),
        field("unit", "Unit tag", JobFormFieldType::number),
        field("visit", "Visit date", JobFormFieldType::date),
        field("arrived", "Arrived at", JobFormFieldType::time),
        field("outcome", "Outcome", JobFormFieldType::select, true, {"Passed", "Failed"}),
        field("checked", "Checked", JobFormFieldType::multiselect, false,
              {"Flue", "Valve", "Pump"}),
        field("safe", "Left safe", JobFormFieldType::checkbox),
        field("sig", "Customer signature", JobFormFieldType::signature),
        field("pics", "Photos", JobFormFieldType::photo),
    };
    return wait(service_->createTemplate(t)).value();
  }
  // Gives the answers and status of the job's stored form, or a null Json when there is no row,
  // which is how a test sees that nothing was saved. Only the first row is read and no order is
  // set, so it suits jobs with a single submission.
  Json storedAnswers(std::int64_t job) {
    auto rows = sql(
        "select responses::text as r, status from public.job_form_submissions where job_id = $1",
        {std::to_string(job)});
    if (rows.empty()) return Json();
    return {{"responses", Json::parse(rows[0]["r"].get<std::string>())},
            {"status", rows[0]["status"]}};
  }

  // Waits for the card's heading instead of just settling, because the templates come from the
  // backend and may arrive after the first frames.
  void show(WidgetTester& t, const std::string& jobId) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .home = Scaffold({.body = SingleChildScrollView(
                                            {.padding = EdgeInsets::all(16),
                                             .child = jobFormsSection(jobId, "repair")})})}));
    t.pumpUntil([&] { return t.exists(find::text("Forms")); }, "the forms card");
  }
  // The template's description serves as the sign that the fill screen is open; the tests look for
  // the same text again to tell whether a save closed it or left it open.
  void openForm(WidgetTester& t) {
    t.tap(find::text("Boiler inspection"));
    t.pumpAndSettle();
    ASSERT_TRUE(t.exists(find::text("Yearly safety check")));
  }
  // Takes the bare field key and adds the "form-field:" prefix. The new text replaces the old,
  // which is why typing blanks later counts as clearing an answer.
  void type(WidgetTester& t, const std::string& key, const std::string& text) {
    t.ensureVisible(find::byKey(ValueKey("form-field:" + key)));
    t.enterText(find::byKey(ValueKey("form-field:" + key)), text);
  }
  // Expects the whole widget key, since chips ("form-chip:...") and buttons ("form-submit") do not
  // share the field prefix. Scrolling first matters because a tap needs its target on screen.
  void tapKey(WidgetTester& t, const std::string& key) {
    t.ensureVisible(find::byKey(ValueKey(key)));
    t.tap(find::byKey(ValueKey(key)));
    t.pumpAndSettle();
  }
  std::string fieldText(WidgetTester& t, const std::string& key) {
    return t.props<EditableTextProps>(find::byKey(ValueKey("form-field:" + key))).text;
  }
  // Enters an answer for each question that takes input on this screen. Some are deliberately
  // untidy, such as the blanks around "Sam" and "08:30", so the tests can tell the text on screen
  // from the value that is stored.
  void fillEveryKind(WidgetTester& t) {
    type(t, "tech", "  Sam  ");
    type(t, "notes", "Flue clear.\nValve tested.");
    type(t, "pressure", "12");
    type(t, "psi", "12.5");
    // Text that is not a number in a number field; it is expected to be stored as the string "B-7"
    // and not dropped.
    type(t, "unit", "B-7");
    type(t, "arrived", " 08:30 ");
    tapKey(t, "form-field:visit");
    // Every month has a 15th, so the pick works whatever month the picker opens on.
    t.tap(find::text("15"));
    t.tap(find::text("OK"));
    t.pumpAndSettle();
    tapKey(t, "form-field:outcome");
    // The option's text can be found more than once while the menu is open, so the last match is
    // tapped.
    t.tap(find::text("Passed").last());
    t.pumpAndSettle();
    // Valve is tapped before Flue although the template lists Flue first, which shows that the
    // stored list keeps the order of tapping.
    tapKey(t, "form-chip:checked:Valve");
    tapKey(t, "form-chip:checked:Flue");
    tapKey(t, "form-field:safe");
  }
  // Returns once the save has been answered. The card reloads separately after that, so a test
  // that checks the card has to wait for its new text as well.
  void press(WidgetTester& t, const std::string& key) {
    tapKey(t, key);
    t.pumpUntil([&] { return !t.exists(find::text("Saving…")); }, "the save");
  }

  // Declared before the service, whose context callback reads it; members are destroyed in reverse
  // order, so the device outlives the service.
  std::unique_ptr<Device> owner_;
  std::unique_ptr<JobFormService> service_;
  // When set, it is handed to the card in place of the resolved id, whatever job the card was
  // opened for.
  std::optional<std::int64_t> jobIdOverride_;
};

TEST_F(JobFormsSectionBackendTest, EveryKindOfAnswerIsStoredAsTheScreenWritesIt) {
  const std::string form = inspectionForm();
  const std::int64_t job = backendJob(org_, "JOB100");
  WidgetTester t({.size = {900, 2400}});
  show(t, "JOB100");
  // The count takes in the signature and photo rows, although they store no answer: twelve fields,
  // but ten keys in the expected responses.
  EXPECT_TRUE(t.exists(find::text("12 fields")));
  openForm(t);
  EXPECT_TRUE(t.exists(find::text("Signed at the bottom of this form.")));
  EXPECT_TRUE(
      t.exists(find::text("Attach photos to the job below; they are filed with this form.")));
  EXPECT_FALSE(t.exists(find::text("Signed by")));  // the template asks for no signature
  fillEveryKind(t);

  press(t, "form-save-draft");
  EXPECT_FALSE(t.exists(find::text("Yearly safety check"))) << "a saved draft closes the screen";
  t.pumpUntil([&] { return t.exists(find::text("Draft saved")); }, "the card's reload");
  // The picker was left on the current month, so the expected date is its 15th; in March 2024 that
  // would be "2024-03-15". The ten characters and the terminator fit the buffer.
  const base::DateTime today = base::DateTime::now();
  char day[16];
  std::snprintf(day, sizeof day, "%04d-%02d-15", today.year(), today.month());
  const Json expected = {{"tech", "Sam"},
                         {"notes", "Flue clear.\nValve tested."},
                         {"pressure", 12},
                         {"psi", 12.5},
                         {"unit", "B-7"},
                         {"visit", day},
                         {"arrived", "08:30"},
                         {"outcome", "Passed"},
                         {"checked", {"Valve", "Flue"}},
                         {"safe", true}};
  Json stored = storedAnswers(job);
  EXPECT_EQ(stored["status"], "draft");
  EXPECT_EQ(stored["responses"], expected);
  // Checks the kind as well as the value: "12" has to be stored as an integer, not as 12.0.
  EXPECT_TRUE(stored["responses"]["pressure"].is_number_integer());

  // Opened again it starts from the stored answers; clearing and unticking write what they say.
  openForm(t);
  // The field now shows the trimmed name, because it was filled from the stored answer and not
  // from what was typed before.
  EXPECT_EQ(fieldText(t, "tech"), "Sam");
  EXPECT_EQ(fieldText(t, "psi"), "12.5");
  EXPECT_TRUE(t.exists(find::text(day)));
  type(t, "notes", "   ");
  tapKey(t, "form-chip:checked:Valve");
  tapKey(t, "form-chip:checked:Flue");
  tapKey(t, "form-field:safe");
  press(t, "form-submit");
  t.pumpUntil([&] { return t.exists(find::textContaining("Submitted ")); }, "the card's reload");
  // Being empty is written in three ways: a blank text loses its key, a multiselect with nothing
  // chosen stays as an empty array, and an unticked checkbox is stored as false. The submission
  // passes because both required answers are still there.
  Json after = expected;
  after.erase("notes");
  after["checked"] = Json::array();
  after["safe"] = false;
  stored = storedAnswers(job);
  EXPECT_EQ(stored["status"], "submitted");
  EXPECT_EQ(stored["responses"], after);
}

TEST_F(JobFormsSectionBackendTest, ASubmissionMissingARequiredFieldListsTheProblems) {
  inspectionForm();
  const std::int64_t job = backendJob(org_, "JOB101");
  WidgetTester t({.size = {900, 2400}});
  show(t, "JOB101");
  openForm(t);
  // Only an optional field is filled, so both required ones, Technician and Outcome, have to
  // appear in the list of problems.
  type(t, "notes", "Started");
  press(t, "form-submit");
  ASSERT_TRUE(t.exists(find::byKey(ValueKey("form-problems"))));
  EXPECT_TRUE(t.exists(find::text("Before this can be submitted")));
  EXPECT_TRUE(t.exists(find::text("• Technician is required.")));
  EXPECT_TRUE(t.exists(find::text("• Outcome is required.")));
  EXPECT_EQ(fieldText(t, "notes"), "Started");
  EXPECT_TRUE(storedAnswers(job).is_null()) << "a refused submission stores nothing";

  // The draft of the same answers is stored unchecked; the panel goes with the next save.
  press(t, "form-save-draft");
  t.pumpUntil([&] { return t.exists(find::text("Draft saved")); }, "the card's reload");
  // The extra parentheses keep the comma inside the braces from being read as a separator of macro
  // arguments.
  EXPECT_EQ(storedAnswers(job)["responses"], (Json{{"notes", "Started"}}));
}

TEST_F(JobFormsSectionBackendTest, AnotherOrganizationsJobIsRefusedAndTheAnswersStay) {
  inspectionForm();
  // Both organizations get a job with the same business id, so only the numeric row id tells them
  // apart.
  backendJob(org_, "JOB102");
  const std::int64_t theirs = backendJob(otherOrg_, "JOB102");
  jobIdOverride_ = theirs;  // a card that somehow holds another organization's job
  WidgetTester t({.size = {900, 2400}});
  show(t, "JOB102");
  openForm(t);
  fillEveryKind(t);
  // A draft is used because its answers are not checked; what gets refused here can only be the
  // job itself.
  press(t, "form-save-draft");
  EXPECT_TRUE(t.exists(find::text("This job was not found.")));
  EXPECT_TRUE(t.exists(find::text("Yearly safety check"))) << "the screen stays open";
  // The blanks are still there: trimming applies to the answers sent to the save and leaves the
  // text in the field as typed.
  EXPECT_EQ(fieldText(t, "tech"), "  Sam  ");
  EXPECT_EQ(fieldText(t, "psi"), "12.5");
  EXPECT_TRUE(t.exists(find::textContaining("-15")));
  // Counts rows for the other organization's job directly, since a message on the screen alone
  // would not prove that nothing was written. The count is cast to text, hence the comparison with
  // "0".
  EXPECT_EQ(sql("select count(*)::text as n from public.job_form_submissions where job_id = $1",
                {std::to_string(theirs)})[0]["n"],
            "0");
}

}  // namespace
}  // namespace app
