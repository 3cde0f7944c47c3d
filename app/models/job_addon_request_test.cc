// Reading add-on request rows as the office and the portal see them, and the sentences they give.
#include "app/models/job_addon_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace app {
namespace {

using base::Json;

// A rich row and a bare one cover both ends: values that are read or cut to fit, and values that
// fall back. The last checks cover the rows that are refused.
TEST(JobAddonRequest, ReadsRowsLenientlyWithTheirFallbacks) {
  const auto full = JobAddonRequest::fromJson(Json::parse(R"({
    "id": 7.9, "organization_id": "org-1", "job_id": 12, "client_id": 3.2,
    "recurrence_id": "rec-1", "source": "portal", "request_text": "Clean the \"gutters\" 🍂",
    "status": "approved", "price": 85, "price_note": "incl. haul-away",
    "created_at": "2027-03-05T15:30:00Z", "quoted_at": "2027-03-06T10:00:00+00:00",
    "decided_at": "not a date", "decided_via": "portal", "invoice_id": 40,
    "jobs": {"title": "Spring visit", "scheduled_date": "2027-03-10T14:00:00Z"}})"));
  // 7.9 and 3.2 in the row are cut, not rounded, so the id is 7 and the client 3.
  EXPECT_EQ(full.id, 7);
  EXPECT_EQ(full.clientId, 3);
  EXPECT_EQ(full.jobId, 12);
  EXPECT_EQ(full.requestText, "Clean the \"gutters\" 🍂");
  EXPECT_EQ(full.status, AddonRequestStatus::approved);
  EXPECT_EQ(full.source, AddonRequestSource::portal);
  EXPECT_EQ(full.price, 85.0);
  // Compared as instants, because fromJson converts to local time while the expected text is in
  // UTC.
  EXPECT_EQ(full.createdAt.microsecondsSinceEpoch(),
            base::DateTime::parse("2027-03-05T15:30:00Z").microsecondsSinceEpoch());
  EXPECT_FALSE(full.createdAt.isUtc());
  EXPECT_TRUE(full.quotedAt);
  // "not a date" is present but unreadable, and reads as absent without failing the row.
  EXPECT_FALSE(full.decidedAt);
  EXPECT_EQ(full.invoiceId, 40);
  EXPECT_EQ(full.jobTitle, "Spring visit");
  EXPECT_TRUE(full.jobScheduledDate);
  EXPECT_FALSE(full.clientName);

  // Taken before the read, so the fallback time can only be equal or later as long as the clock is
  // not set back.
  const auto before = base::DateTime::now().microsecondsSinceEpoch();
  // An unknown status, text where the job object belongs and a price held as text are each passed
  // over; none of them throws.
  const auto bare = JobAddonRequest::fromJson(
      Json{{"id", 1}, {"status", "pending"}, {"jobs", "Spring visit"}, {"price", "12"}});
  EXPECT_EQ(bare.status, AddonRequestStatus::isNew);
  EXPECT_EQ(bare.source, AddonRequestSource::staff);
  EXPECT_EQ(bare.requestText, "");
  EXPECT_GE(bare.createdAt.microsecondsSinceEpoch(), before) << "no created_at reads as now";
  EXPECT_FALSE(bare.jobTitle);
  EXPECT_FALSE(bare.price);

  // The three ways to lack an id: no such key, a number written as text, and a row that is an
  // array.
  EXPECT_THROW(JobAddonRequest::fromJson(Json{{"status", "new"}}), base::JsonTypeError);
  EXPECT_THROW(JobAddonRequest::fromJson(Json{{"id", "7"}}), base::JsonTypeError);
  EXPECT_THROW(JobAddonRequest::fromJson(Json::array()), base::JsonTypeError);
}

// "Quoted" and "SMS" differ from real keys only in case, which is enough to land on the fallback.
TEST(JobAddonRequest, KeysAreExactAndEveryValueHasItsLabel) {
  EXPECT_EQ(addonRequestStatusFromKey("Quoted"), AddonRequestStatus::isNew);
  EXPECT_EQ(addonRequestStatusFromKey(std::nullopt), AddonRequestStatus::isNew);
  EXPECT_EQ(addonRequestSourceFromKey("SMS"), AddonRequestSource::staff);
  // The round trip proves that no two statuses share a key, but it would also pass with two table
  // entries swapped. What ties each key to its own status is DescribesWhereItStands, which goes
  // from the key text to the sentence for that status.
  for (auto s :
       {AddonRequestStatus::isNew, AddonRequestStatus::quoted, AddonRequestStatus::approved,
        AddonRequestStatus::declined, AddonRequestStatus::invoiced, AddonRequestStatus::cancelled})
    EXPECT_EQ(addonRequestStatusFromKey(std::string(addonRequestStatusKey(s))), s);
  for (auto s : {AddonRequestSource::sms, AddonRequestSource::portal, AddonRequestSource::email,
                 AddonRequestSource::staff})
    EXPECT_EQ(addonRequestSourceFromKey(std::string(addonRequestSourceKey(s))), s);
  // The labels differ from the keys: "cancelled" is shown as "Dismissed" and "new" as "Needs a
  // price".
  EXPECT_EQ(addonRequestStatusLabel(AddonRequestStatus::cancelled), "Dismissed");
  EXPECT_EQ(addonRequestStatusLabel(AddonRequestStatus::isNew), "Needs a price");
  EXPECT_EQ(addonRequestSourceLabel(AddonRequestSource::staff), "Added by staff");
}

TEST(JobAddonRequest, DescribesWhereItStands) {
  // The columns are Json so that a case can hold null, a number or text just as a decoded row
  // would. The "email" case shows that a channel without a phrase adds nothing, and the empty
  // reason that no dash is left hanging. A quoted request without a price puts the words of
  // priceLabel inside the sentence.
  struct Case {
    const char* status;
    Json price;
    Json via;
    Json reason;
    const char* text;
  } cases[] = {
      {"new", nullptr, nullptr, nullptr, "Needs a price before the customer can agree to it"},
      {"quoted", 1250.5, nullptr, nullptr, "Quoted $1,250.50 — waiting for the customer to answer"},
      {"quoted", nullptr, nullptr, nullptr,
       "Quoted No price yet — waiting for the customer to answer"},
      {"approved", 85, "sms", nullptr, "Approved by text at $85.00"},
      {"approved", 85, "portal", nullptr, "Approved in the portal at $85.00"},
      {"approved", 85, "staff", nullptr, "Approved by your team at $85.00"},
      {"approved", 85, "email", nullptr, "Approved at $85.00"},
      {"declined", 85, "portal", "Too dear", "Declined in the portal — Too dear"},
      {"declined", 85, nullptr, "", "Declined"},
      {"invoiced", 85, "sms", nullptr, "Invoiced at $85.00"},
      {"cancelled", nullptr, nullptr, nullptr, "Dismissed"},
  };
  // Each case goes through fromJson, so the row's keys and the null handling are tested along with
  // the wording.
  for (const auto& c : cases) {
    const auto r = JobAddonRequest::fromJson(Json{{"id", 1},
                                                  {"status", c.status},
                                                  {"price", c.price},
                                                  {"decided_via", c.via},
                                                  {"decline_reason", c.reason}});
    EXPECT_EQ(r.describeState(), c.text) << c.status;
  }
}

TEST(PortalAddonRequest, KeepsTheStatusTextAndDerivesItsFlags) {
  // The flags compare the raw text: "Approved" with a capital is kept as it came but does not
  // count as approved, while "invoiced" does. The two quoted cases differ only in the price, which
  // alone decides whether an answer is needed.
  struct Case {
    Json element;
    std::string status;
    bool approved, needsAnswer;
  } cases[] = {
      {Json{{"id", 1}}, "new", false, false},
      {Json{{"id", 1}, {"status", "quoted"}}, "quoted", false, false},
      {Json{{"id", 1}, {"status", "quoted"}, {"price", 40}}, "quoted", false, true},
      {Json{{"id", 1}, {"status", "approved"}, {"price", 40}}, "approved", true, false},
      {Json{{"id", 1}, {"status", "invoiced"}}, "invoiced", true, false},
      {Json{{"id", 1}, {"status", "Approved"}}, "Approved", false, false},
  };
  for (const auto& c : cases) {
    const auto r = PortalAddonRequest::fromJson(c.element);
    EXPECT_EQ(r.status, c.status) << c.element.dump();
    EXPECT_EQ(r.isApproved(), c.approved) << c.element.dump();
    EXPECT_EQ(r.needsAnswer(), c.needsAnswer) << c.element.dump();
  }
  // Shows that the portal's view shares the office's reading rules: 9.5 is cut to 9, quotes and
  // emoji survive, and the title comes from the nested job.
  const auto r = PortalAddonRequest::fromJson(
      Json{{"id", 9.5}, {"request_text", "Wash the \"van\" 🚐"}, {"jobs", {{"title", "Visit"}}}});
  EXPECT_EQ(r.id, 9);
  EXPECT_EQ(r.requestText, "Wash the \"van\" 🚐");
  EXPECT_EQ(r.jobTitle, "Visit");
  EXPECT_THROW(PortalAddonRequest::fromJson(Json{{"status", "new"}}), base::JsonTypeError);
}

TEST(PortalPrepRequest, AsksForTheInstructionsOrForTheSiteToBeReady) {
  // The third case holds a no-break space, which trimming only ASCII blanks would leave behind;
  // the general ask then would not appear.
  struct Case {
    Json instructions;
    const char* ask;
  } cases[] = {
      {nullptr, "the site is ready for us"},
      {"  ", "the site is ready for us"},
      {" \u00a0\n", "the site is ready for us"},
      {"  the dog is inside ", "the dog is inside"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PortalPrepRequest::fromJson(Json{{"instructions", c.instructions}}).ask(), c.ask);
  // This row has no "id" and is still accepted. An unreadable deadline is dropped without touching
  // the scheduled date beside it.
  const auto visit = PortalPrepRequest::fromJson(Json{{"job_id", 42},
                                                      {"title", "Pool service"},
                                                      {"scheduled_date", "2027-03-10T14:00:00Z"},
                                                      {"deadline", "soon"}});
  EXPECT_EQ(visit.jobId, 42);
  EXPECT_EQ(visit.title, "Pool service");
  EXPECT_TRUE(visit.scheduledDate);
  EXPECT_FALSE(visit.deadline);
}

}  // namespace
}  // namespace app
