// The forms card and the fill screen headless over fake services: what the card shows of each
// form, a failed first load with Retry, a job not on the backend, and the fill screen's answers
// and signature as they are handed to the save.
#include "app/widgets/job_forms_section.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/signature_pad.h"
#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Stands for a signature saved earlier. The tests compare against this exact string to tell a
// stored image that was passed on from a newly drawn one.
const std::string kStoredPng = pngDataUrl(ui::testing::onePixelPng());

// The arguments of one call to the save hook, recorded as the fill screen handed them over.
struct SaveCall {
  std::int64_t jobId;
  std::string templateId;
  Json responses;
  bool submit;
  std::optional<std::string> signatureName, signatureData;
};

// The key doubles as the label, so a test can look a row up and read its text by one name.
JobFormField field(std::string key, JobFormFieldType type, std::vector<std::string> options = {}) {
  JobFormField f;
  f.key = key;
  f.label = key;
  f.type = type;
  f.options = std::move(options);
  return f;
}

// Responses are taken over only when they are an object. The default argument is null, and then
// the submission keeps the value it was constructed with.
JobFormSubmission submission(std::string templateId, std::string status, Json responses = {},
                             std::optional<base::DateTime> at = std::nullopt) {
  JobFormSubmission s;
  s.templateId = std::move(templateId);
  s.status = std::move(status);
  if (responses.is_object()) s.responses = std::move(responses);
  s.submittedAt = at;
  return s;
}

// Replaces the four services with fakes that read the members below at the moment they are called.
// A test can therefore change reply_ between two presses, but the forms and submissions have to be
// set before show, which triggers the first load.
class JobFormsSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = JobFormsServices::overrides();
    s.templatesForJob =
        [this](std::optional<std::string> type) -> base::Future<std::vector<JobFormTemplate>> {
      // Noted before the failure check, so attempts that fail are recorded too.
      askedTypes_.push_back(type);
      // Counts down one failure per load: with 1, the first load fails and a retry succeeds. As
      // the lambda is a coroutine, the exception reaches the card through the future and is not
      // thrown at the call.
      if (failTemplates_ > 0) {
        --failTemplates_;
        throw std::runtime_error("connection refused");
      }
      co_return templates_;
    };
    s.submissionsForJob = [this](std::int64_t) {
      return base::Future<std::vector<JobFormSubmission>>::ready(submissions_);
    };
    s.supabaseJobId = [this](std::string) {
      return base::Future<std::optional<std::int64_t>>::ready(backendId_);
    };
    s.save = [this](std::int64_t job, std::string tmpl, Json responses, bool submit,
                    std::optional<std::string> name, std::optional<std::string> data) {
      // The call is recorded before any answer is given, so a save that is still waiting already
      // counts.
      saves_.push_back({job, tmpl, responses, submit, name, data});
      // With a completer set, the save stays open until the test completes it; otherwise it is
      // answered at once with reply_.
      if (pending_) return pending_->future();
      return base::Future<JobFormSaveResult>::ready(reply_);
    };
  }
  void TearDown() override { JobFormsServices::overrides() = {}; }

  // Settling is enough here because the load hooks answer without a backend.
  void show(WidgetTester& t) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .home = Scaffold({.body = SingleChildScrollView(
                                            {.child = jobFormsSection("JOB7", "Repair")})})}));
    t.pumpAndSettle();
  }
  void openFirst(WidgetTester& t, const std::string& name) {
    t.tap(find::text(name));
    t.pumpAndSettle();
  }
  void press(WidgetTester& t, const char* key) {
    t.ensureVisible(find::byKey(ValueKey(key)));
    t.tap(find::byKey(ValueKey(key)));
    t.pumpAndSettle();
  }
  // Joins the texts found inside the snack bar. An empty result means that none is showing, and
  // the failure cases rely on that.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // Has no questions, only the template's own signature requirement, so whatever is sent comes
  // from the signature part of the screen.
  JobFormTemplate signedForm() {
    JobFormTemplate t;
    t.id = "sig";
    t.name = "Sign-off";
    t.requireSignature = true;
    return t;
  }
  // Drives the pad's state directly with one stroke from (20, 20) to (120, 60). The pad has to be
  // on screen, so with a stored signature "Sign again" must be pressed first.
  void drawOnPad(WidgetTester& t) {
    auto& pad = t.state<SignaturePadState>(find::byType<SignaturePad>());
    pad.startStroke({20, 20});
    pad.extendStroke({120, 60});
    pad.endStroke();
    t.pumpAndSettle();
  }

  std::vector<JobFormTemplate> templates_;
  std::vector<JobFormSubmission> submissions_;
  // The numeric job id the card works with; it comes back as the jobId of a recorded save. Nullopt
  // stands for a job that is not on the backend.
  std::optional<std::int64_t> backendId_ = 41;
  int failTemplates_ = 0;
  std::vector<std::optional<std::string>> askedTypes_;
  JobFormSaveResult reply_{.ok = true};
  std::vector<SaveCall> saves_;
  // Null in most tests, which lets reply_ answer; set only to hold a save open.
  std::shared_ptr<base::Completer<JobFormSaveResult>> pending_;
};

TEST_F(JobFormsSectionTest, EachFormShowsItsStateOnTheJob) {
  JobFormTemplate a, b, c;
  a.id = "a", a.name = "Safety walk";
  b.id = "b", b.name = "Service record";
  c.id = "c", c.name = "Handover", c.fields = {field("x", JobFormFieldType::text)};
  // One form for each state: "a" has a draft row followed by a submitted one, "b" has only a
  // draft, and "c" has no submission and so shows its number of fields.
  templates_ = {a, b, c};
  submissions_ = {submission("a", "draft"),
                  submission("a", "submitted", {}, base::DateTime::local(2024, 3, 5, 9)),
                  submission("b", "draft")};
  WidgetTester t;
  show(t);
  // Comparing the whole list proves two things: the templates were asked for exactly once, and the
  // job type arrived unchanged.
  EXPECT_EQ(askedTypes_, (std::vector<std::optional<std::string>>{"Repair"}));
  EXPECT_TRUE(t.exists(find::text("Forms")));
  EXPECT_TRUE(t.exists(find::text("Submitted Mar 5, 2024")));  // the later row of "a"
  EXPECT_TRUE(t.exists(find::text("Draft saved")));
  EXPECT_TRUE(t.exists(find::text("1 fields")));
  EXPECT_TRUE(t.exists(find::icon(Icons::check_circle.codePoint)));
}

TEST_F(JobFormsSectionTest, NoFormsTakeNoSpaceAndAFailedFirstLoadOffersRetry) {
  {
    // The inner scope ends the first tester before the second is built. The list of templates is
    // still empty here, so even the card's heading must be missing.
    WidgetTester t;
    show(t);
    EXPECT_FALSE(t.exists(find::text("Forms")));
  }
  JobFormTemplate a;
  a.id = "a", a.name = "Safety walk";
  templates_ = {a};
  failTemplates_ = 1;
  WidgetTester t;
  show(t);
  // The text after the colon is the message of the exception thrown by the fake.
  EXPECT_TRUE(t.exists(find::text("Could not load forms: connection refused")));
  // A failed load must also end the progress indicator, or the card would look busy beside its
  // Retry button.
  EXPECT_FALSE(t.exists(find::byKind("Progress")));
  t.tap(find::text("Retry"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Safety walk")));
  EXPECT_FALSE(t.exists(find::text("Retry")));
}

TEST_F(JobFormsSectionTest, AJobNotOnTheBackendListsItsFormsButOpensNone) {
  JobFormTemplate a;
  a.id = "a", a.name = "Safety walk";
  templates_ = {a};
  // The forms are still listed, since the templates are chosen by job type; it is saving that
  // needs the numeric id.
  backendId_ = std::nullopt;
  WidgetTester t;
  show(t);
  openFirst(t, "Safety walk");
  EXPECT_EQ(snackText(t), "Sync this job to the cloud before filling in forms.");
  // The "Save draft" button belongs to the fill screen, so its absence shows that the tap opened
  // nothing.
  EXPECT_FALSE(t.exists(find::text("Save draft")));
}

// The signature and photo questions take no input here: each row says where its answer is given,
// the photos in the job page's photo panel under the card.
TEST_F(JobFormsSectionTest, SignatureAndPhotoRowsSayWhereTheyAreAnswered) {
  JobFormTemplate form;
  form.id = "f", form.name = "Service record";
  form.fields = {field("signed", JobFormFieldType::signature),
                 field("shots", JobFormFieldType::photo)};
  templates_ = {form};
  WidgetTester t;
  show(t);
  openFirst(t, "Service record");
  // The whole list of texts in each row is compared, in order, so an additional or missing line
  // fails as well.
  const std::pair<const char*, std::vector<std::string>> rows[] = {
      {"form-field:signed", {"signed", "Signed at the bottom of this form."}},
      {"form-field:shots",
       {"shots", "Attach photos to the job below; they are filed with this form."}},
  };
  for (const auto& [key, lines] : rows) {
    SCOPED_TRACE(key);
    std::vector<std::string> shown;
    for (Element* e : t.findAll(find::descendant(find::byKey(ValueKey(key)), find::byKind("Text"))))
      shown.push_back(static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text);
    EXPECT_EQ(shown, lines);
  }
}

TEST_F(JobFormsSectionTest, StoredAnswersTheScreenCannotShowStayInTheAnswers) {
  JobFormTemplate form;
  form.id = "f", form.name = "Service record";
  form.fields = {field("outcome", JobFormFieldType::select, {"Fixed", "Needs parts"}),
                 field("count", JobFormFieldType::number), field("tag", JobFormFieldType::number)};
  templates_ = {form};
  // Holds two answers the screen cannot show: an option the template does not list, and a key that
  // has no field.
  submissions_ = {submission("f", "submitted", {{"outcome", "Retired option"}, {"extra", 3}})};
  WidgetTester t;
  show(t);
  openFirst(t, "Service record");
  // The stored option is not among the choices, so the dropdown shows no selection, yet the value
  // must survive the save below.
  EXPECT_FALSE(t.props<DropdownProps>(find::byKind("Dropdown")).value);
  t.enterText(find::byKey(ValueKey("form-field:count")), "-4");
  // Begins with a number but is not one as a whole, so it has to stay the string "12 b" and not
  // become 12.
  t.enterText(find::byKey(ValueKey("form-field:tag")), "12 b");
  press(t, "form-save-draft");
  ASSERT_EQ(saves_.size(), 1u);
  EXPECT_EQ(saves_[0].jobId, 41);
  EXPECT_FALSE(saves_[0].submit);
  // The new answers are merged over the stored ones: both unshown values are kept, and "-4" is
  // sent as a number.
  EXPECT_EQ(saves_[0].responses,
            (Json{{"outcome", "Retired option"}, {"extra", 3}, {"count", -4}, {"tag", "12 b"}}));
  EXPECT_FALSE(t.exists(find::text("Save draft"))) << "a saved form closes the screen";
}

TEST_F(JobFormsSectionTest, AFailedSaveKeepsTheScreenAndSaysWhy) {
  JobFormTemplate form;
  form.id = "f", form.name = "Service record";
  form.fields = {field("note", JobFormFieldType::text)};
  templates_ = {form};
  WidgetTester t;
  show(t);
  openFirst(t, "Service record");
  t.enterText(find::byKey(ValueKey("form-field:note")), "Half done");
  // The three ways a save can fail: with an error, which is shown in the snack bar; with no
  // reason, which gets a general message; and with problems, which open the panel and show no
  // snack bar. The panel case comes last, so the earlier ones can expect no panel.
  const struct {
    JobFormSaveResult reply;
    std::string snack;
    bool panel;
  } cases[] = {
      {{.ok = false, .error = "Connection reset"}, "Connection reset", false},
      {{.ok = false}, "Could not save this form.", false},
      {{.ok = false, .problems = {"note is required."}}, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.message());
    reply_ = c.reply;
    press(t, "form-submit");
    EXPECT_EQ(snackText(t), c.snack);
    EXPECT_EQ(t.exists(find::text("• note is required.")), c.panel);
    EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("form-field:note"))).text,
              "Half done");
    EXPECT_TRUE(t.exists(find::text("Submit")));  // saving is over, the buttons are back
    // Removes this case's message, so the next round cannot read it as its own.
    ScaffoldMessenger::of(t.findOne(find::byKey(ValueKey("form-submit")))).hideCurrentSnackBar();
    t.pumpAndSettle();
  }
}

TEST_F(JobFormsSectionTest, OnlyADrawingMadeBeforeSubmitReplacesTheStoredSignature) {
  templates_ = {signedForm()};
  auto stored = submission("sig", "submitted");
  stored.signatureName = "Ana Ruiz";
  stored.signatureData = kStoredPng;
  // Submitted earlier with both a name and an image, so the screen opens on the preview and the
  // pad appears only after "Sign again".
  submissions_ = {stored};
  WidgetTester t;
  show(t);
  openFirst(t, "Sign-off");
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("form-signature-preview"))));
  EXPECT_FALSE(t.exists(find::byType<SignaturePad>()));
  EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("form-signed-by"))).text, "Ana Ruiz");

  // A draft sends what is stored and the typed name, never the pad.
  press(t, "form-sign-again");
  drawOnPad(t);
  t.enterText(find::byKey(ValueKey("form-signed-by")), "  Ana M. Ruiz ");
  // The draft is made to fail so that the screen stays open with the drawing on the pad, ready for
  // the submit that follows.
  reply_ = {.ok = false, .error = "offline"};
  press(t, "form-save-draft");
  ASSERT_EQ(saves_.size(), 1u);
  EXPECT_EQ(saves_[0].signatureName, "Ana M. Ruiz");
  EXPECT_EQ(saves_[0].signatureData, std::nullopt) << "Sign again dropped the stored image";

  // Submitting takes the drawing.
  press(t, "form-submit");
  ASSERT_EQ(saves_.size(), 2u);
  ASSERT_TRUE(saves_[1].signatureData.has_value());
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(saves_[1].signatureData->rfind("data:image/png;base64,", 0), 0u);
  // The prefix is the same for both images, so this is what shows that the new drawing was sent
  // and not the stored one.
  EXPECT_NE(*saves_[1].signatureData, kStoredPng);
}

TEST_F(JobFormsSectionTest, ASubmitWithoutADrawingSendsTheStoredSignature) {
  JobFormTemplate form = signedForm();
  form.fields = {field("sig-field", JobFormFieldType::signature)};
  // An image without a name. "Sign again" is not pressed in this test, so the stored image is
  // still held when the form is submitted.
  auto stored = submission("sig", "draft");
  stored.signatureData = kStoredPng;
  templates_ = {form};
  submissions_ = {stored};
  WidgetTester t;
  show(t);
  openFirst(t, "Sign-off");
  press(t, "form-submit");
  ASSERT_EQ(saves_.size(), 1u);
  EXPECT_TRUE(saves_[0].submit);
  EXPECT_EQ(saves_[0].signatureData, kStoredPng);
  EXPECT_EQ(saves_[0].signatureName, std::nullopt);  // nobody typed a name
  EXPECT_EQ(saves_[0].responses, Json::object());    // a signature field holds no answer
}

TEST_F(JobFormsSectionTest, WhileASaveRunsNeitherButtonStartsAnother) {
  JobFormTemplate form;
  form.id = "f", form.name = "Service record";
  templates_ = {form};
  // Left uncompleted, it keeps the screen in its saving state for as long as the test needs.
  pending_ = std::make_shared<base::Completer<JobFormSaveResult>>();
  WidgetTester t;
  show(t);
  openFirst(t, "Service record");
  press(t, "form-submit");
  EXPECT_TRUE(t.exists(find::text("Saving…")));
  // Each button is both checked as disabled and tapped, so a button that only looks disabled but
  // still saves would be caught by the count below.
  for (const char* key : {"form-save-draft", "form-submit"}) {
    EXPECT_FALSE(t.props<ButtonProps>(find::byKey(ValueKey(key))).enabled) << key;
    t.tap(find::byKey(ValueKey(key)));
    t.pumpAndSettle();
  }
  EXPECT_EQ(saves_.size(), 1u);
  pending_->complete({.ok = true});
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Saving…")));
  EXPECT_FALSE(t.exists(find::text("Save draft"))) << "the saved form closed";
  // The form's name on the card is visible again, so closing the fill screen led back to the job
  // page.
  EXPECT_TRUE(t.exists(find::text("Service record")));
}

}  // namespace
}  // namespace app
