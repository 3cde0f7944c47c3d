// Job forms against the local backend: templates stay in their organization and come back in
// the order the card shows them, a draft is stored unchecked, a submission is checked for its
// required fields and signature, and a job or template of another organization is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/forms/job_form_service.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;

// Options stay empty, so a select field needs its choices added afterwards, as serviceRecord does.
JobFormField field(std::string key, std::string label, JobFormFieldType type,
                   bool required = false) {
  JobFormField f;
  f.key = std::move(key);
  f.label = std::move(label);
  f.type = type;
  f.required = required;
  return f;
}

// Gives each test two devices in different organizations on the same backend, so that isolation is
// tested with real sign-ins on both sides. Tests build their services from these devices with
// serviceOf.
class JobFormServiceBackendTest : public testing::DeviceBackendTest {
 protected:
  // Asking for the other organization is what provides the second e-mail and organization that
  // SetUp uses for other_.
  JobFormServiceBackendTest()
      : DeviceBackendTest(
            {.tag = "forms-owner", .organization = "North Forms", .otherOrganization = true}) {}

  void SetUp() override {
    // Far from UTC, so a time written without its zone lands hours off.
    savedTz_ = std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
    setenv("TZ", "Asia/Tokyo", 1);
    // The C library picks up the changed TZ here, before the base SetUp runs. Tokyo is nine hours
    // ahead of UTC, so a local time stored as UTC would miss by 32,400 seconds, far outside the
    // 120-second window checked below.
    tzset();
    DeviceBackendTest::SetUp();
    // A skip or fatal failure in the base only returns from the base's own SetUp, so it must be
    // tested here before the devices are built.
    if (IsSkipped() || HasFatalFailure()) return;
    owner_ = ownerDevice();
    other_ = std::make_unique<Device>(env_, otherEmail_, otherOrg_);
  }
  void TearDown() override {
    // A TZ that was unset has to be removed again, because an empty TZ means UTC and not the
    // system's zone. GoogleTest calls TearDown after a skipped SetUp too, so the zone does not
    // leak into later tests.
    if (savedTz_)
      setenv("TZ", savedTz_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  // Holds the device by reference, so the device must outlive the service. The context is taken on
  // every call, so a later change of organization on the device is seen.
  static std::unique_ptr<JobFormService> serviceOf(Device& d) {
    return std::make_unique<JobFormService>(
        [&d] { return base::Future<SyncContext>::ready(d.ctx()); });
  }
  // Inserts the job by SQL, without the app's job services. The number returned is the row's id,
  // which save expects, not the "JOB001" text; the query helper gives columns as text, hence the
  // conversion.
  std::int64_t backendJob(const std::string& org, const std::string& jobId) {
    return std::stoll(sql("insert into public.jobs (organization_id, job_id, title) "
                          "values ($1, $2, 'Boiler') returning id",
                          {org, jobId})[0]["id"]
                          .get<std::string>());
  }
  // Uses EXPECT because GoogleTest's ASSERT macros work only in functions returning void. On
  // failure the test goes on with an empty id.
  std::string create(JobFormService& svc, JobFormTemplate t) {
    auto id = wait(svc.createTemplate(std::move(t)));
    EXPECT_TRUE(id.has_value());
    return id.value_or("");
  }
  // By default a template is active, has sort order 0 and is not tied to any job type.
  static JobFormTemplate named(std::string name, std::int64_t sortOrder = 0,
                               std::vector<std::string> jobTypes = {}, bool active = true) {
    JobFormTemplate t;
    t.name = std::move(name);
    t.sortOrder = sortOrder;
    t.jobTypes = std::move(jobTypes);
    t.active = active;
    return t;
  }
  // Comparing the resulting vectors checks order and count at once, so an extra or missing
  // template fails as well.
  static std::vector<std::string> names(const std::vector<JobFormTemplate>& list) {
    std::vector<std::string> out;
    for (const auto& t : list) out.push_back(t.name);
    return out;
  }
  // The service check form: a required text, a required choice, a required tick and a photo.
  JobFormTemplate serviceRecord() {
    JobFormTemplate t = named("Service record");
    t.fields = {field("reading", "Meter reading", JobFormFieldType::number, true),
                field("outcome", "Outcome", JobFormFieldType::select, true),
                field("safe", "Area left safe", JobFormFieldType::checkbox, true),
                field("notes", "Notes", JobFormFieldType::textarea),
                field("pics", "Photos", JobFormFieldType::photo, true)};
    // Index 1 is the "outcome" field above; keep the two in step when fields are added or moved.
    t.fields[1].options = {"Fixed", "Needs parts"};
    return t;
  }

  // None means TZ was not set before the test, which TearDown treats differently from an empty
  // value.
  std::optional<std::string> savedTz_;
  std::unique_ptr<Device> owner_, other_;
};

TEST_F(JobFormServiceBackendTest, TemplatesComeBackInTheirOrganizationAndOrder) {
  auto svc = serviceOf(*owner_);
  // Alpha and Bravo share sort order 1, so only the name can separate them. Creation runs opposite
  // to the expected order, so a list returned as inserted would fail.
  create(*svc, named("Alpha", 1));
  create(*svc, named("Bravo", 1, {"Repair"}));
  create(*svc, named("Zulu", 5, {"installation"}));
  // Its sort order of 9 puts the inactive template at the head of the full list, so a missing
  // active filter shows at once.
  create(*svc, named("Old", 9, {}, false));
  // With sort order 3 this would land between Zulu and Bravo if it leaked from the other
  // organization.
  create(*serviceOf(*other_), named("Theirs", 3));

  // Descending sort order, then descending name.
  EXPECT_EQ(names(wait(svc->listTemplates())),
            (std::vector<std::string>{"Old", "Zulu", "Bravo", "Alpha"}));
  EXPECT_EQ(names(wait(svc->listTemplates(true))),
            (std::vector<std::string>{"Zulu", "Bravo", "Alpha"}));

  // Alpha names no job types and is offered on every job, even one without a type. Case is ignored
  // on both sides: "REPAIR" finds "Repair", and "Installation" finds "installation". "Old" has no
  // types either but stays out because it is inactive.
  struct Case {
    std::optional<std::string> jobType;
    std::vector<std::string> offered;
  } cases[] = {
      {std::nullopt, {"Alpha"}},      {"Repair", {"Bravo", "Alpha"}},
      {"REPAIR", {"Bravo", "Alpha"}}, {"Installation", {"Zulu", "Alpha"}},
      {"General", {"Alpha"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names(wait(svc->templatesForJob(c.jobType))), c.offered)
        << c.jobType.value_or("(none)");
}

// Follows one template through create, update, a foreign organization's attempts and removal,
// checking authorship and times in the database itself.
TEST_F(JobFormServiceBackendTest, TemplateWritesStayInTheOrganizationAndWriteUtcTimes) {
  auto svc = serviceOf(*owner_);
  JobFormTemplate t = serviceRecord();
  // The surrounding spaces are expected to be gone when the template is read back.
  t.description = "  Yearly check  ";
  const std::string id = create(*svc, t);
  auto read = wait(svc->listTemplates());
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].id, id);
  EXPECT_EQ(read[0].description, "Yearly check");
  EXPECT_EQ(read[0].fields, t.fields);
  // Compares the stored author with the account behind the device's e-mail, since the model read
  // back is not asked for it. The boolean is cast to text because results are compared as strings.
  auto creator = sql(
      "select (t.created_by = u.id)::text as mine from public.job_form_templates t, auth.users u "
      "where t.id = $1 and u.email = $2",
      {id, email_});
  EXPECT_EQ(creator[0]["mine"], "true");

  read[0].name = "Service record v2";
  wait(svc->updateTemplate(read[0]));
  // The absolute difference catches a time too far ahead as well as one too old, measured against
  // the database's own clock.
  auto age =
      sql("select name, (abs(extract(epoch from now() - updated_at)) < 120)::text as fresh "
          "from public.job_form_templates where id = $1",
          {id});
  EXPECT_EQ(age[0]["name"], "Service record v2");
  EXPECT_EQ(age[0]["fresh"], "true");

  // Another organization can neither change nor remove it.
  auto theirs = serviceOf(*other_);
  // The copy keeps the real id, so only the organization filter stands between this update and the
  // row.
  JobFormTemplate hijack = read[0];
  hijack.name = "Taken";
  // Neither call is expected to throw: the filters match nothing, and the proof is the unchanged
  // list that follows.
  wait(theirs->updateTemplate(hijack));
  wait(theirs->deleteTemplate(id));
  EXPECT_EQ(names(wait(svc->listTemplates())), std::vector<std::string>{"Service record v2"});

  // Removing a template leaves its filled forms.
  const std::int64_t job = backendJob(org_, "JOB001");
  // An empty draft is accepted although the template has required fields, since those are checked
  // on submission only.
  ASSERT_TRUE(wait(svc->save(job, id, Json::object(), false, std::nullopt, std::nullopt)).ok);
  wait(svc->deleteTemplate(id));
  EXPECT_TRUE(wait(svc->listTemplates()).empty());
  EXPECT_EQ(wait(svc->submissionsForJob(job)).size(), 1u);
}

// The steps build on one stored row: a draft is saved, refused submissions leave it alone, and a
// complete submission then replaces it.
TEST_F(JobFormServiceBackendTest, ADraftIsStoredUncheckedAndASubmissionIsChecked) {
  auto svc = serviceOf(*owner_);
  const std::string id = create(*svc, serviceRecord());
  const std::int64_t job = backendJob(org_, "JOB001");

  // Lacks the reading and the outcome and has the box unticked, so it would fail as a submission
  // but must be stored as a draft exactly as given.
  const Json partial = {{"notes", "Replaced filter"}, {"safe", false}};
  auto draft = wait(svc->save(job, id, partial, false, std::nullopt, std::nullopt));
  EXPECT_TRUE(draft.ok) << draft.message();
  auto stored = wait(svc->submissionsForJob(job));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].templateId, id);
  EXPECT_EQ(stored[0].responses, partial);
  EXPECT_FALSE(stored[0].isSubmitted());
  EXPECT_FALSE(stored[0].submittedAt.has_value());

  // Problems are expected in the order of the template's fields. In the second case the number 12
  // satisfies the reading, while a text of spaces and an unticked box count as unanswered. The
  // required photo field is not among the problems expected in either case.
  struct Case {
    const char* what;
    Json responses;
    std::vector<std::string> problems;
  } cases[] = {
      {"nothing answered",
       Json::object(),
       {"Meter reading is required.", "Outcome is required.", "Area left safe is required."}},
      {"blank text and an unticked box",
       {{"reading", 12}, {"outcome", "  "}, {"safe", false}},
       {"Outcome is required.", "Area left safe is required."}},
  };
  for (const auto& c : cases) {
    auto refused = wait(svc->save(job, id, c.responses, true, std::nullopt, std::nullopt));
    EXPECT_FALSE(refused.ok) << c.what;
    EXPECT_EQ(refused.problems, c.problems) << c.what;
    // A refusal over the answers fills problems and leaves error empty, so a screen can tell it
    // from a call that failed.
    EXPECT_FALSE(refused.error.has_value()) << c.what;
  }
  // The refused submissions left the draft as it was.
  EXPECT_EQ(wait(svc->submissionsForJob(job))[0].responses, partial);

  // Carries no photos and is still accepted, in line with the cases above.
  const Json full = {{"reading", 12.5}, {"outcome", "Fixed"}, {"safe", true}};
  auto submitted = wait(svc->save(job, id, full, true, std::nullopt, std::nullopt));
  EXPECT_TRUE(submitted.ok) << submitted.message();
  stored = wait(svc->submissionsForJob(job));
  ASSERT_EQ(stored.size(), 1u);  // one row per job and template
  EXPECT_TRUE(stored[0].isSubmitted());
  // The answers are replaced, not merged: the draft's "notes" is absent from the submission and
  // must be gone from the row.
  EXPECT_EQ(stored[0].responses, full);
  ASSERT_TRUE(stored[0].submittedAt.has_value());
  EXPECT_LT(std::abs(base::DateTime::now().difference(*stored[0].submittedAt).count()),
            120'000'000);
}

// The template has no fields, so the signature rules alone decide the outcome.
TEST_F(JobFormServiceBackendTest, ASignedTemplateNeedsTheSignerAndTheDrawing) {
  auto svc = serviceOf(*owner_);
  JobFormTemplate t = named("Customer sign-off");
  t.requireSignature = true;
  const std::string id = create(*svc, t);
  const std::int64_t job = backendJob(org_, "JOB002");
  const std::string png = "data:image/png;base64,iVBORw0KGgo=";

  // A signer of spaces counts as missing, and both problems are reported together, the name before
  // the drawing.
  auto refused = wait(svc->save(job, id, Json::object(), true, "  ", std::nullopt));
  EXPECT_EQ(refused.problems, (std::vector<std::string>{"Enter the name of the person signing.",
                                                        "A signature is required."}));
  auto signedOff = wait(svc->save(job, id, Json::object(), true, "Ana Ruiz", png));
  EXPECT_TRUE(signedOff.ok) << signedOff.message();
  auto stored = wait(svc->submissionsForJob(job));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].signatureName, "Ana Ruiz");
  EXPECT_EQ(stored[0].signatureData, png);
}

TEST_F(JobFormServiceBackendTest, AnotherOrganizationsJobOrTemplateIsRefused) {
  auto mine = serviceOf(*owner_);
  auto theirs = serviceOf(*other_);
  const std::string myForm = create(*mine, serviceRecord());
  const std::string theirForm = create(*theirs, named("Theirs"));
  const std::int64_t myJob = backendJob(org_, "JOB001");
  // Both organizations use the text "JOB001", so the two jobs differ only by row id and
  // organization.
  const std::int64_t theirJob = backendJob(otherOrg_, "JOB001");

  // A job that does not exist gets the same sentence as one belonging to someone else, so the
  // answer does not reveal that the other job exists. In the second case the job is valid, which
  // isolates the check on the form.
  struct Case {
    const char* what;
    std::int64_t job;
    std::string form;
    std::string error;
  } cases[] = {
      {"their job", theirJob, myForm, "This job was not found."},
      {"their form on my job", myJob, theirForm, "This form was not found."},
      {"a job that does not exist", theirJob + 1000, myForm, "This job was not found."},
  };
  for (const auto& c : cases) {
    auto r = wait(mine->save(c.job, c.form, Json::object(), false, std::nullopt, std::nullopt));
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.message(), c.error) << c.what;
  }
  // Counts in the table directly, across both organizations, since the service's own reads are
  // filtered and could miss a stray row.
  EXPECT_EQ(sql("select count(*)::text as n from public.job_form_submissions "
                "where job_id in ($1, $2)",
                {std::to_string(myJob), std::to_string(theirJob)})[0]["n"],
            "0");
  // Nor are their forms readable.
  ASSERT_TRUE(
      wait(theirs->save(theirJob, theirForm, Json::object(), false, std::nullopt, std::nullopt))
          .ok);
  // A form has just been stored on that job, so an empty list here shows the filter at work and
  // not merely an empty table.
  EXPECT_TRUE(wait(mine->submissionsForJob(theirJob)).empty());
  // Writing a filled form past the procedure is refused.
  EXPECT_ANY_THROW(wait(owner_->ctx()
                            .client->from("job_form_submissions")
                            .insert({{"organization_id", org_},
                                     {"job_id", myJob},
                                     {"template_id", myForm},
                                     {"status", "submitted"}})
                            .execute()));
}

// An empty organization text is treated like none: reads give empty lists and createTemplate gives
// no id, all without throwing.
TEST_F(JobFormServiceBackendTest, WithoutAnOrganizationNothingIsAsked) {
  owner_->switchOrganization("");
  auto svc = serviceOf(*owner_);
  EXPECT_TRUE(wait(svc->listTemplates()).empty());
  EXPECT_TRUE(wait(svc->submissionsForJob(1)).empty());
  EXPECT_EQ(wait(svc->createTemplate(named("Nowhere"))), std::nullopt);
  // Searches by name in all organizations, so a template stored under the wrong one would be found
  // too.
  EXPECT_EQ(sql("select count(*)::text as n from public.job_form_templates "
                "where name = 'Nowhere'")[0]["n"],
            "0");
}

}  // namespace
}  // namespace app
