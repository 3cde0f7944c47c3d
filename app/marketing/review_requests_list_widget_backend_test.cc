// The review request activity page headless against the local backend: each state's line and icon,
// the empty page, a failed read with its retry. Pictures in light and dark go to the build folder.
#include "app/marketing/review_requests_list_widget.h"

#include <gtest/gtest.h>

#include "app/marketing/marketing_screen_test.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;
using testing::keyed;

// Seeds clients and requests directly in the database and opens the page on its own route, so what
// the tests check has passed through the real service read.
class ReviewRequestsListTest : public testing::MarketingScreenTest {
 protected:
  ReviewRequestsListTest()
      : MarketingScreenTest({.tag = "mk-reviews", .organization = "Reviews Co"}) {}

  // Returns once the spinner has gone, so a test can look at the rows, the hint or the failure
  // straight away.
  void open(WidgetTester& t, Brightness b = Brightness::light) {
    show(t,
         {{"ReviewRequests", "/review-requests",
           [](BuildContext&, const RouterState&) { return make<ReviewRequestsListWidget>(); }}},
         "/review-requests", b);
    t.pump();
    gone(t, "review-requests-loading");
  }
  // Empty names are stored as null, and the new id is returned as text for use in request() and in
  // the "Client #" fallback.
  std::string client(const std::string& first, const std::string& last) {
    return value(
        "insert into public.clients (organization_id, client_id, first_name, last_name) values "
        "($1::uuid, gen_random_uuid()::text, nullif($2, ''), nullif($3, '')) returning id::text",
        {org_, first, last});
  }
  // The empty string stands for null in via, sendAfter and error. The creation time is given by
  // the caller, which makes the newest-first order predictable.
  void request(const std::string& client, const std::string& status, const std::string& via,
               const std::string& created, const std::string& sendAfter = "",
               const std::string& error = "") {
    sql("insert into public.review_requests (organization_id, client_id, status, sent_via, "
        "review_url, created_at, send_after, error_message) values ($1::uuid, $2::bigint, $3, "
        "nullif($4, ''), 'https://g.page/r/x', $5::timestamptz, nullif($6, '')::timestamptz, "
        "nullif($7, ''))",
        {org_, client, status, via, created, sendAfter, error});
  }
  // The organization id has hyphens, which an unquoted SQL name cannot contain, so "1a-2b" becomes
  // "1a_2b". Having the id in the name also keeps policies of different organizations apart on the
  // one table.
  std::string policyTag() {
    std::string tag = org_;
    std::replace(tag.begin(), tag.end(), '-', '_');
    return tag;
  }
  // Formats the expected time in the machine's own zone, as the page does, so the checks hold in
  // whichever zone they run.
  static std::string local(const char* pattern, const char* utc) {
    return intl::formatDate(pattern, base::DateTime::parse(utc).toLocal());
  }
};

// The three requests cover the optional parts of the line: a channel, a planned time and an error.
// They are inserted oldest first, so the failed one from 17:00 has to come out as row 0.
TEST_F(ReviewRequestsListTest, EachRequestReadsItsStateChannelAndTimes) {
  const std::string dana = client("Dana", "Reyes");
  const std::string nameless = client("", "");
  request(dana, "sent", "sms", "2025-01-05T15:04:00Z");
  request(dana, "pending", "", "2025-01-05T16:00:00Z", "2025-01-06T09:00:00Z");
  request(nameless, "failed", "", "2025-01-05T17:00:00Z", "", "Invalid number");

  WidgetTester t({.size = {800, 700}});
  open(t);
  // Newest first.
  EXPECT_TRUE(t.exists(find::descendant(keyed("review-request-0"), find::text("Client #" + nameless))));
  EXPECT_TRUE(t.exists(find::text("failed · " + local("MMM d, y h:mm a", "2025-01-05T17:00:00Z") +
                                  " · Invalid number")));
  EXPECT_TRUE(t.exists(find::text("pending · " +
                                  local("MMM d, y h:mm a", "2025-01-05T16:00:00Z") + " · sends " +
                                  local("MMM d h:mm a", "2025-01-06T09:00:00Z"))));
  EXPECT_TRUE(t.exists(find::text("sent · via sms · " +
                                  local("MMM d, y h:mm a", "2025-01-05T15:04:00Z"))));
  EXPECT_TRUE(t.exists(find::text("Dana Reyes")));
  picture(t, "review-requests-light");
  open(t, Brightness::dark);
  picture(t, "review-requests-dark");
}

TEST_F(ReviewRequestsListTest, EmptyAndFailedReadsSaySo) {
  WidgetTester t({.size = {800, 600}});
  open(t);
  EXPECT_TRUE(t.exists(keyed("review-requests-empty")));

  // The failure below needs this row: the policy's expression is evaluated per row, and with an
  // empty table the read would succeed. For a row of this organization, 0 times the length is 0,
  // and dividing 1 by it raises an error.
  request(client("Lee", ""), "sent", "share_sheet", "2025-02-01T10:00:00Z");
  // Reads of this organization's requests fail; the column keeps the planner from folding it.
  sql("create policy rr_fail_" + policyTag() + " on public.review_requests as restrictive for "
      "select to authenticated using (case when organization_id = '" + org_ +
      "'::uuid and public.is_org_member('" + org_ +
      "'::uuid) then 1 / (0 * length(review_url)) = 1 else true end)");
  tap(t, "review-requests-refresh");
  gone(t, "review-requests-loading");
  EXPECT_TRUE(t.exists(keyed("review-requests-retry")));
  // The policy has to go before the retry, or the second read would fail in the same way.
  sql("drop policy rr_fail_" + policyTag() + " on public.review_requests");
  tap(t, "review-requests-retry");
  gone(t, "review-requests-loading");
  // With no last name stored, the title is the first name alone, without a trailing space.
  EXPECT_TRUE(t.exists(find::text("Lee")));
}

}  // namespace
}  // namespace app
