// What the booking calls send and how they read what comes back, with the backend played by a
// local server: answer shapes, refusals, failures and the diagnostics they leave.
#include "app/services/booking/booking_availability_service.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "app/services/testing/fake_backend_test.h"
#include "platform/http/testing/local_server.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::DateTime;
using base::Json;
using http::testing::LocalServer;
using supabase::testing::wait;

BookingAvailabilityService& service() { return BookingAvailabilityService::instance(); }

// Plays the backend with one canned reply: a test sets answer_ and status_, and each request gets
// them until they change. Request bodies are kept in order, so a test can check what was sent
// after the call has finished.
class BookingAnswersTest : public testing::FakeBackendTest {
 protected:
  void handle(SoupServerMessage* msg, const std::string&) override {
    // Exceptions are turned off for this parse, so a body that is not JSON is stored as a
    // discarded value instead of throwing inside the server's handler.
    bodies_.push_back(Json::parse(LocalServer::body(msg), nullptr, false));
    LocalServer::respondJson(msg, status_, answer_);
  }
  // Valid only after at least one request, since back() on an empty vector is undefined.
  const Json& sent() const { return bodies_.back(); }

  std::string answer_ = "[]";
  int status_ = 200;
  std::vector<Json> bodies_;
};

TEST_F(BookingAnswersTest, PreviewReadsOnlyArraysOfSlotObjects) {
  struct Case {
    std::string answer;
    int status;
    std::size_t slots;
    bool logged;
  };
  // Entries that are not objects are skipped without a log line, but an object with a missing or
  // unreadable end makes the whole preview fail, so it comes back empty and logged. An answer that
  // is not an array is empty without a log.
  const std::vector<Case> cases = {
      {R"({"slot_start": "2026-03-06T14:00:00Z", "slot_end": "2026-03-06T15:00:00Z"})", 200, 0,
       false},
      {R"([3, {"slot_start": "2026-03-06T14:00:00Z", "slot_end": "2026-03-06T15:00:00Z",
               "seats_open": 2.5}])",
       200, 1, false},
      {R"([{"slot_start": "2026-03-06T14:00:00Z"}])", 200, 0, true},
      {R"([{"slot_start": "2026-03-06T14:00:00Z", "slot_end": "x"}])", 200, 0, true},
      {R"({"code": "42501", "message": "Not a member of this organization."})", 403, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    answer_ = c.answer;
    status_ = c.status;
    console_.clear();
    // The range starts at 23:30 local time, so a conversion to UTC could move the first day; the
    // body checked below must still say 5 March.
    const auto slots =
        wait(service().previewSlots(DateTime::local(2026, 3, 5, 23, 30), DateTime::local(2026, 3, 19)));
    EXPECT_EQ(slots.size(), c.slots);
    if (c.slots == 1) EXPECT_EQ(slots[0].seats, 2);
    // Asserted rather than expected because the next line reads console_[0]. The console is
    // cleared for each case, so the count belongs to this call alone.
    ASSERT_EQ(console_.size(), c.logged ? 1u : 0u);
    if (c.logged) EXPECT_EQ(console_[0].rfind("BookingAvailabilityService.previewSlots: ", 0), 0u);
  }
  EXPECT_EQ(sent(), Json::parse(R"({"p_org": "org-1", "p_from": "2026-03-05",
                                    "p_to": "2026-03-19", "p_duration_minutes": null})"));
  EXPECT_EQ(paths_.back(), "/rest/v1/rpc/booking_slots");

  // Without an organization nothing is asked.
  setOrganization(std::nullopt);
  const auto asked = paths_.size();
  EXPECT_TRUE(wait(service().previewSlots(DateTime::now(), DateTime::now())).empty());
  EXPECT_EQ(paths_.size(), asked);
}

TEST_F(BookingAnswersTest, AvailabilityIsReadOnlyFromAnOkObject) {
  struct Case {
    std::string answer;
    bool read;
    bool logged;
  };
  // An array holding a single object is read like the object itself, but one with a number in
  // front is not. The services value "none" is no list and still does not fail the read, whereas
  // an unreadable slot time does.
  const std::vector<Case> cases = {
      {R"({"ok": true, "slots": [], "services": ["Visit"], "duration_minutes": 60})", true, false},
      {R"([{"ok": true, "slots": [], "services": "none"}])", true, false},
      {R"([])", false, false},
      {R"([1, {"ok": true}])", false, false},
      {R"({"ok": "true", "slots": []})", false, false},
      {R"({"ok": false, "error": "Online booking is not available."})", false, false},
      {R"({"ok": true, "slots": [{"start": "soon", "end": "later"}]})", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    answer_ = c.answer;
    console_.clear();
    EXPECT_EQ(wait(service().publicAvailability(" acme ", " Tune-up ")).has_value(), c.read);
    ASSERT_EQ(console_.size(), c.logged ? 1u : 0u);
    if (c.logged)
      EXPECT_EQ(console_[0].rfind("BookingAvailabilityService.publicAvailability: ", 0), 0u);
  }
  // The slug is trimmed; the service goes as typed.
  EXPECT_EQ(sent(), Json::parse(R"({"p_slug": "acme", "p_service": " Tune-up ", "p_days": null})"));

  answer_ = R"({"ok": true, "slots": [], "services": []})";
  ASSERT_TRUE(wait(service().portalAvailability(" tok ")));
  EXPECT_EQ(sent(), Json::parse(R"({"p_access_token": " tok ", "p_service": null, "p_days": null})"));
  // answer_ still holds the ok object, so the status alone must cause the failure.
  status_ = 500;
  console_.clear();
  EXPECT_FALSE(wait(service().portalAvailability("tok")));
  ASSERT_EQ(console_.size(), 1u);
  EXPECT_EQ(console_[0].rfind("BookingAvailabilityService.portalAvailability: ", 0), 0u);
}

TEST_F(BookingAnswersTest, BookingsNeverFailAndPassRefusalsOn) {
  const DateTime start = DateTime::utc(2026, 3, 6, 14);
  struct Case {
    std::string answer;
    int status;
    bool ok;
    std::optional<std::string> error;
  };
  // The third and fourth cases reach the backend but get no object back, so their text differs
  // from the 500 case. The first also shows that an id written as 17.0 is accepted.
  const std::vector<Case> cases = {
      {R"({"ok": true, "confirmed": true, "request_id": 17.0, "job_id": 4})", 200, true,
       std::nullopt},
      {R"([{"ok": false, "error": "That time is no longer available. Please pick another."}])",
       200, false, "That time is no longer available. Please pick another."},
      {R"([])", 200, false, "Booking unavailable."},
      {R"("ok")", 200, false, "Booking unavailable."},
      {R"({"message": "boom"})", 500, false, "Could not reach the booking service."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    answer_ = c.answer;
    status_ = c.status;
    const auto r = wait(service().bookPublicSlot(" acme ", start, " Ann Lee ", " Tune-up ",
                                                 " 555 ", std::nullopt, " 1 Main ", " Gate "));
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.error, c.error);
  }
  // The last case's request: the slug, name and service lose their outer blanks, while phone,
  // address and notes keep theirs.
  EXPECT_EQ(sent(), Json::parse(R"({"p_slug": "acme", "p_slot_start": "2026-03-06T14:00:00.000Z",
      "p_customer_name": "Ann Lee", "p_service": "Tune-up", "p_customer_phone": " 555 ",
      "p_customer_email": null, "p_customer_address": " 1 Main ", "p_notes": " Gate "})"));
  // The 500 case runs last, so its log entry is the newest one.
  EXPECT_EQ(console_.back().rfind("BookingAvailabilityService.bookPublicSlot: ", 0), 0u);

  status_ = 200;
  // A request that is accepted but not yet confirmed still counts as ok, and a null slot_start
  // reads as no time.
  answer_ = R"({"ok": true, "confirmed": false, "slot_start": null})";
  const auto held = wait(service().bookPortalSlot("tok", std::nullopt, " Visit ", start));
  EXPECT_TRUE(held.ok);
  EXPECT_FALSE(held.slotStart);
  EXPECT_EQ(sent(), Json::parse(R"({"p_access_token": "tok", "p_slot_start":
      "2026-03-06T14:00:00.000Z", "p_service": "Visit", "p_notes": null})"));
}

TEST_F(BookingAnswersTest, BadInputIsRefusedBeforeAnyRequest) {
  EXPECT_THROW(wait(service().addRule({17, 0}, {8, 0}, 1)), std::invalid_argument);
  // Start and end are the same moment, the boundary case: a closure must have some length.
  EXPECT_THROW(wait(service().addTimeOff(DateTime::utc(2026, 12, 25), DateTime::utc(2026, 12, 25),
                                         std::nullopt)),
               std::invalid_argument);
  // Has to come before the settings read below, which does send a request.
  EXPECT_TRUE(paths_.empty());
  // A failed settings read is logged and gives none.
  status_ = 500;
  answer_ = R"({"message": "down"})";
  EXPECT_FALSE(wait(service().loadSettings()));
  ASSERT_FALSE(console_.empty());
  EXPECT_EQ(console_.back().rfind("BookingAvailabilityService.loadSettings: ", 0), 0u);
}

}  // namespace
}  // namespace app
