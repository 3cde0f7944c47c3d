// The client sign-off card against the local backend, the sign-off written into the job's three
// completion columns as the portal records it: which card each job shows, a signature that is no
// image, a job the backend does not have, a first read that fails, and another job passed in.
#include "app/widgets/job_completion_signoff_card.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <optional>
#include <string>

#include "app/widgets/job_cards_backend_fixture.h"
#include "app/widgets/signature_pad.h"
#include "engine/core/builders.h"
#include "engine/testing/sample_images.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"

namespace app {
namespace {

using namespace ui;

class SignoffCardTest : public testing::JobCardsBackendTest {
 protected:
  // Returns once the first read has ended, so a test can check the result straight away.
  void open(WidgetTester& t, const std::string& jobId) {
    show(t, jobCompletionSignoffCard({.key = ValueKey("card"), .jobId = jobId}));
    waitLoaded(t);
  }
  // Waits for the progress bar to go, which happens on success and on failure alike.
  void waitLoaded(WidgetTester& t) {
    t.pumpUntil([&] { return !t.exists(find::byKey(ValueKey("signoff-loading"))); },
                "the sign-off card's read");
  }
  // The job's sign-off as the portal stores it.
  static std::string signedColumns() {
    // Values passed along with this list have to follow the same order.
    return "status, completion_signed_at, completion_signature_name, completion_signature_data";
  }
};

// A real picture, so the preview has something to decode and an Image appears in the tree.
std::string pngUrl() {
  return pngDataUrl(ui::testing::onePixelPng());
}

// Writes one job per case straight into the table and checks the card's key, title, icon, text and
// picture, so that the status, the signature time and the image are varied independently.
TEST_F(SignoffCardTest, EachJobShowsWhereItStandsWithTheCustomer) {
  enum class Shows { nothing, awaiting, received };
  struct Case {
    const char* what;
    std::string status;
    // An absent value is stored as null, which for the image is a different case from empty text.
    std::optional<std::string> signedAt, name, image;
    Shows shows;
    std::string line;  // the "Signed by" line, or the awaiting text
    // Whether an Image is expected; the signed card appears even when its picture cannot be shown.
    bool picture;
  };
  const std::string at = "2024-03-05 15:07:00+00";
  const std::string signedLine = "Signed by Dana Lee on Mar 5, 2024 3:07\u202fPM";
  const Case cases[] = {
      {"complete in other letters, not signed",
       "Completed",
       {},
       {},
       {},
       Shows::awaiting,
       kSignoffAwaitingBody,
       false},
      {"signed while not complete", "in_progress", at, "Dana Lee", pngUrl(), Shows::received,
       signedLine, true},
      {"signed without a stored name",
       "complete",
       at,
       {},
       pngUrl(),
       Shows::received,
       "Signed by client on Mar 5, 2024 3:07\u202fPM",
       true},
      {"signed with an empty image", "complete", at, "Dana Lee", "", Shows::received, signedLine,
       false},
      {"signed with an image that is not Base64", "complete", at, "Dana Lee",
       "data:image/png;base64,!!not an image!!", Shows::received, signedLine, false},
      {"signed with Base64 that is no picture", "complete", at, "Dana Lee",
       "data:image/png;base64,aGVsbG8gd29ybGQ=", Shows::received, signedLine, false},
      {"another status, not signed", "scheduled", {}, {}, {}, Shows::nothing, "", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own id, SIGN-1 onwards, so the rows of earlier cases do not interfere.
    const std::string jobId = "SIGN-" + std::to_string(++n);
    // Parameters travel as text, and nullif turns a placeholder back into null. The time uses
    // empty text for that, but name and image use "-", because an empty image has to reach the
    // column as it is.
    sql("insert into public.jobs (organization_id, job_id, title, status, completion_signed_at, "
        "completion_signature_name, completion_signature_data) values ($1::uuid, $2, 'Boiler', "
        "$3, nullif($4, '')::timestamptz, nullif($5, '-'), nullif($6, '-'))",
        {org_, jobId, c.status, c.signedAt.value_or(""), c.name.value_or("-"),
         c.image.value_or("-")});
    WidgetTester t;
    open(t, jobId);
    // Both keys are checked in every case, so the wrong card showing up fails as well.
    EXPECT_EQ(t.exists(find::byKey(ValueKey("signoff-received"))), c.shows == Shows::received);
    EXPECT_EQ(t.exists(find::byKey(ValueKey("signoff-awaiting"))), c.shows == Shows::awaiting);
    if (c.shows == Shows::received) {
      EXPECT_TRUE(t.exists(find::text(kSignoffReceived)));
      EXPECT_TRUE(t.exists(find::icon(Icons::verified.codePoint)));
    }
    if (c.shows == Shows::awaiting) {
      EXPECT_TRUE(t.exists(find::text(kSignoffAwaiting)));
      EXPECT_TRUE(t.exists(find::icon(Icons::pending_actions.codePoint)));
    }
    if (!c.line.empty()) EXPECT_TRUE(t.exists(find::text(c.line))) << c.line;
    EXPECT_EQ(t.exists(find::byKind("Image")), c.picture);
    if (c.shows == Shows::nothing) {
      // The widget itself is still in the tree under its key; what counts is that it takes no
      // height.
      const Rect card = *laidOutRect(t.findOne(find::byKey(ValueKey("card"))));
      EXPECT_EQ(card.height, 0);
    }
    // An image that cannot be decoded must not surface as a framework error either.
    EXPECT_TRUE(t.takeErrors().empty());
  }
}

TEST_F(SignoffCardTest, AJobTheBackendDoesNotHaveTakesNoSpace) {
  // The first id has no row in the backend; the empty one is what a page without a business id
  // passes.
  for (const std::string jobId : {"ONLY-ON-THIS-DEVICE", ""}) {
    SCOPED_TRACE(jobId);
    WidgetTester t;
    open(t, jobId);
    const Rect card = *laidOutRect(t.findOne(find::byKey(ValueKey("card"))));
    // With no row the card collapses without showing an error, unlike a read that fails.
    EXPECT_EQ(card.height, 0);
    EXPECT_FALSE(t.exists(find::byKind("Card")));
  }
}

TEST_F(SignoffCardTest, AFailedFirstReadShowsTheErrorWithRetry) {
  // A complete, unsigned job, so a successful read has a known result: the awaiting card.
  backendJob("SIGN-RETRY", "status", "'complete'");
  // The id lookup reads jobs by job_id; the card's own read is by id.
  refuse("&id=eq.");
  WidgetTester t;
  open(t, "SIGN-RETRY");
  EXPECT_TRUE(t.exists(find::textContaining("Could not load the client sign-off: ")));
  // The failed read must not be taken for a job without a signature.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("signoff-awaiting"))));
  // Requests pass again from here on, so the retry can succeed.
  forwardAll();
  // The tap calls load() again, which clears the error and brings back the progress bar that
  // waitLoaded watches.
  t.tap(find::byKey(ValueKey("signoff-retry")));
  waitLoaded(t);
  EXPECT_FALSE(t.exists(find::textContaining("Could not load")));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("signoff-awaiting"))));
}

// Switches the id while the card stays in place, which exercises didUpdateWidget instead of a
// fresh initState.
TEST_F(SignoffCardTest, AnotherJobPassedInIsReadAgain) {
  backendJob("SIGN-A", "status", "'complete'");
  // The values follow the column order of signedColumns().
  backendJob("SIGN-B", signedColumns(),
             "'complete', '2024-03-05 15:07:00+00', 'Dana Lee', '" + pngUrl() + "'");
  WidgetTester t;
  // Shared between the button's callback and the builder, so the rebuild reads the id the tap has
  // just written. The card's key stays "card", which lets its state carry over to the new id.
  auto jobId = std::make_shared<std::string>("SIGN-A");
  show(t, StatefulBuilder({.builder = [jobId](BuildContext&, const StateSetter& setState) {
         return Column(
             {.children = {
                  TextButton(
                      {.key = ValueKey("switch"),
                       .onPressed = [jobId, setState] { setState([jobId] { *jobId = "SIGN-B"; }); },
                       .child = Text("switch")}),
                  jobCompletionSignoffCard({.key = ValueKey("card"), .jobId = *jobId}),
              }});
       }}));
  waitLoaded(t);
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("signoff-awaiting"))));
  t.tap(find::byKey(ValueKey("switch")));
  waitLoaded(t);
  // Nothing of SIGN-A may remain after the second read.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("signoff-awaiting"))));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("signoff-received"))));
  // The awaiting card has no picture, so this one comes from SIGN-B's row.
  EXPECT_TRUE(t.exists(find::byKind("Image")));
}

}  // namespace
}  // namespace app
