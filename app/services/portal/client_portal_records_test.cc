// The portal's pure parts: new tokens from given bytes, and the records read from the backend's
// answers with their defaults, groupings and the one type rule.
#include "app/services/portal/client_portal_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/services/portal/client_portal_service.h"
#include "app/services/portal/portal_payment_row.h"
#include "base/secure_random.h"

namespace app {
namespace {

using base::Json;

// Hands out the given bytes in turn, then zeros; counts how many were asked for.
struct ByteQueue {
  std::deque<std::uint8_t> bytes;
  // Advances with the loop index and adds up over calls; the zeros handed out after the queue runs
  // dry count too.
  std::size_t taken = 0;
  // The returned function holds a pointer to this queue, so the queue must stay alive and in place
  // while the function is in use.
  ClientPortalService::RandomBytes source() {
    return [this](void* data, std::size_t size) {
      auto* out = static_cast<std::uint8_t*>(data);
      for (std::size_t i = 0; i < size; ++i, ++taken) {
        out[i] = bytes.empty() ? 0 : bytes.front();
        // Guarded because pop_front on an empty deque is undefined.
        if (!bytes.empty()) bytes.pop_front();
      }
    };
  }
};

// Checks the token in two ways: scripted bytes pin the exact text and the number of bytes drawn,
// then real random bytes check the general shape.
TEST(PortalToken, IsAUuidWithoutDashesAndASuffixBelowTheBound) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> suffixDraws;  // after the 16 bytes of the UUID
    const char* suffix;
    std::size_t bytesTaken;
  };
  // The suffix takes three bytes and must stay below ffffff; a draw equal to that bound is thrown
  // away whole. One draw makes 16 + 3 = 19 bytes, one redraw 22 and two redraws 25.
  const std::vector<Case> cases = {
      {"zeros are allowed", {0, 0, 0}, "000000", 19},
      {"just below the bound", {0xff, 0xff, 0xfe}, "fffffe", 19},
      {"the bound is drawn again", {0xff, 0xff, 0xff, 0x12, 0x34, 0x56}, "123456", 22},
      {"twice", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x0a}, "00000a", 25},
  };
  for (const auto& c : cases) {
    ByteQueue queue;
    // Sixteen rising bytes, a0 to af, make each one's place visible in the token. The seventh, a6,
    // comes out as 46 because its high half becomes the version; the ninth, a8, already has the
    // variant bits and stays the same.
    for (int i = 0; i < 16; ++i) queue.bytes.push_back(static_cast<std::uint8_t>(0xa0 + i));
    queue.bytes.insert(queue.bytes.end(), c.suffixDraws.begin(), c.suffixDraws.end());
    const std::string token = ClientPortalService::newPortalToken(queue.source());
    // Version 4 and the variant bits are set in the UUID's bytes.
    EXPECT_EQ(token, std::string("a0a1a2a3a4a546a7a8a9aaabacadaeaf") + c.suffix) << c.name;
    // The byte count shows that a rejected suffix costs three more bytes and leaves the UUID part
    // undrawn a second time.
    EXPECT_EQ(queue.taken, c.bytesTaken) << c.name;
  }

  // 32 hex digits of UUID and 6 of suffix, lower case and without dashes.
  const std::regex shape("[0-9a-f]{38}");
  // A random suffix hits the bound about once in 16.7 million draws, so these rounds mainly check
  // the shape; the scripted cases above are what exercise the redraw.
  for (int i = 0; i < 2000; ++i) {
    const std::string token = ClientPortalService::newPortalToken(base::secureRandomBytes);
    ASSERT_TRUE(std::regex_match(token, shape)) << token;
    // Position 32 is where the UUID ends, so this is the suffix alone.
    ASSERT_NE(token.substr(32), "ffffff");
  }
}

// Reduces a group to its ids, so one comparison covers both its members and their order.
std::vector<std::int64_t> idsOf(const std::vector<PortalJob>& jobs) {
  std::vector<std::int64_t> out;
  for (const auto& job : jobs) out.push_back(job.id());
  return out;
}

// Runs a table of answers through ClientPortalBundle::fromAnswer. Each case expects one of three
// outcomes: a bundle that its check inspects, no bundle at all, or an exception.
TEST(ClientPortalBundle, ReadsTheResolveAnswer) {
  struct Case {
    const char* name;
    const char* answer;
    // Not called when the answer gives no bundle; "throws" cases give none either.
    std::function<void(const ClientPortalBundle&)> check;
    // Defaults to `bundle`, so only the cases without a check need to name an outcome.
    enum { bundle, none, fails } outcome = bundle;
  };
  const std::vector<Case> cases = {
      {"ok as text", R"({"ok": "true", "session": {}})", nullptr, Case::none},
      {"no ok", R"({"session": {}})", nullptr, Case::none},
      {"ok false", R"({"ok": false, "error": "This portal link is invalid or has expired."})",
       nullptr, Case::none},
      {"not an object", R"([{"ok": true}])", nullptr, Case::none},
      {"bare ok", R"({"ok": true})",
       [](const ClientPortalBundle& b) {
         // With nothing but "ok" in the answer, the absent session is read as an empty object and
         // the absent lists as empty ones.
         EXPECT_FALSE(b.session.organizationName);
         EXPECT_FALSE(b.session.paymentLinkUrl);
         EXPECT_FALSE(b.session.portalWhiteLabel);
         EXPECT_FALSE(b.session.client.getField<std::string>("first_name"));
         EXPECT_TRUE(b.invoices.empty() && b.estimates.empty() && b.jobs.empty());
         EXPECT_TRUE(b.pendingAgreements.empty());
       }},
      {"session",
       R"({"ok": true, "session": {"token_id": "41", "organization_id": "o-1", "client_id": 9,
           "client": {"id": 9, "first_name": "Ann"}, "organization_name": "Acme",
           "payment_link_url": "https://pay.example/acme", "portal_white_label": true}})",
       [](const ClientPortalBundle& b) {
         EXPECT_EQ(b.session.client.id(), 9);
         EXPECT_EQ(b.session.client.getField<std::string>("first_name"), "Ann");
         EXPECT_EQ(b.session.organizationName, "Acme");
         EXPECT_EQ(b.session.paymentLinkUrl, "https://pay.example/acme");
         EXPECT_TRUE(b.session.portalWhiteLabel);
       }},
      {"white label as text", R"({"ok": true, "session": {"portal_white_label": "yes"}})", nullptr,
       Case::fails},
      {"token id as a number", R"({"ok": true, "session": {"token_id": 41}})", nullptr,
       Case::fails},
      {"invoices and balances",
       R"({"ok": true, "invoices": [{"id": 7, "invoice_number": "INV-7", "amount": 100,
           "balance": 12.5}, "junk", {"id": 8, "amount": 40}]})",
       [](const ClientPortalBundle& b) {
         // The text "junk" is skipped rather than failing the load, so three entries give two
         // invoices. ASSERT stops here on a wrong count, before the indexing below.
         ASSERT_EQ(b.invoices.size(), 2u);
         EXPECT_EQ(b.invoices[0].id(), 7);
         EXPECT_EQ(b.invoices[1].id(), 8);
         // Invoice 8 carries no balance and gets zero; its amount of 40 is not used in its place.
         EXPECT_EQ(b.balances,
                   (std::map<std::int64_t, Money>{{7, *Money::parse("12.5")}, {8, Money()}}));
       }},
      {"an invoice without an id", R"({"ok": true, "invoices": [{"id": 7}, {"balance": 3}]})",
       nullptr, Case::fails},
      {"a balance as text", R"({"ok": true, "invoices": [{"id": 7, "balance": "3"}]})", nullptr,
       Case::fails},
      {"invoices not a list", R"({"ok": true, "invoices": {"id": 7}})", nullptr, Case::fails},
      {"estimates and agreements",
       R"({"ok": true, "estimates": [{"id": 3, "status": "sent"}, 4],
           "agreements_pending": [{"id": 5, "title": "Care plan"}, null]})",
       [](const ClientPortalBundle& b) {
         // The bare 4 among the estimates and the null among the agreements are skipped in the
         // same way as other entries that are not objects.
         ASSERT_EQ(b.estimates.size(), 1u);
         EXPECT_EQ(b.estimates[0].status(), "sent");
         ASSERT_EQ(b.pendingAgreements.size(), 1u);
         EXPECT_EQ(b.pendingAgreements[0].at("title"), "Care plan");
       }},
      {"jobs in three groups",
       R"({"ok": true, "jobs": [{"id": 1, "status": "Completed"}, {"id": 2, "status": "in_progress"},
           {"id": 3, "status": "scheduled", "completion_signed_at": "2026-01-01T00:00:00Z"},
           {"id": 4, "status": "COMPLETE"}, {"id": 5},
           {"id": 6, "status": "completed", "completion_signed_at": "2026-01-02T00:00:00Z"}]})",
       [](const ClientPortalBundle& b) {
         // A signature outranks the status: job 3 is still "scheduled" and job 6 is "completed",
         // yet both belong here.
         EXPECT_EQ(idsOf(b.signedOffJobs()), (std::vector<std::int64_t>{3, 6}));
         // "Completed" and "COMPLETE" both match once lowered.
         EXPECT_EQ(idsOf(b.jobsAwaitingSignOff()), (std::vector<std::int64_t>{1, 4}));
         // Job 5 has no status at all and still lands in a group, so no job is lost.
         EXPECT_EQ(idsOf(b.jobsInProgress()), (std::vector<std::int64_t>{2, 5}));
       }},
      {"a job without an id", R"({"ok": true, "jobs": [{"status": "scheduled"}]})", nullptr,
       Case::fails},
      {"photos without a file are dropped",
       R"({"ok": true, "jobs": [{"id": 1, "photos": [{"id": 4, "file_url": "https://f/4.jpg",
           "file_name": "4.jpg", "caption": "Done", "uploaded_at": "2026-02-03T04:05:06Z"},
           {"id": 5, "file_url": ""}, {"id": 6}, "https://f/7.jpg",
           {"file_url": "https://f/8.jpg", "uploaded_at": "yesterday"}]}]})",
       [](const ClientPortalBundle& b) {
         const auto& photos = b.jobs.at(0).photos;
         // Five entries leave two: photo 5 has an empty address, photo 6 has none, and the bare
         // text is not an object.
         ASSERT_EQ(photos.size(), 2u);
         EXPECT_EQ(photos[0].id, 4);
         EXPECT_EQ(photos[0].fileName, "4.jpg");
         EXPECT_EQ(photos[0].caption, "Done");
         EXPECT_EQ(photos[0].uploadedAt, base::DateTime::utc(2026, 2, 3, 4, 5, 6));
         EXPECT_EQ(photos[1].fileUrl, "https://f/8.jpg");
         // Only the address decides whether a photo stays; this one has no id and a date that
         // cannot be read, and both are simply left empty.
         EXPECT_FALSE(photos[1].id);
         EXPECT_FALSE(photos[1].uploadedAt);
       }},
      {"progress defaults",
       R"({"ok": true, "jobs": [{"id": 1}, {"id": 2, "progress": {"tasks_total": 0}},
           {"id": 3, "progress": {"percent": 42.9, "phase": "Rough-in", "tasks_total": 7.0,
           "tasks_done": 3}}]})",
       [](const ClientPortalBundle& b) {
         // Job 1 sends no "progress", so these values come from the struct's own defaults.
         const auto& none = b.jobs.at(0).progress;
         EXPECT_EQ(none.percent, 0);
         EXPECT_EQ(none.phase, "Scheduled");
         EXPECT_FALSE(none.taskSummary());
         // Here the object is present but its total is 0, which also gives no summary.
         EXPECT_FALSE(b.jobs.at(1).progress.taskSummary());
         const auto& some = b.jobs.at(2).progress;
         // The fraction of 42.9 is dropped, not rounded up; the total sent as 7.0 is accepted as
         // 7.
         EXPECT_EQ(some.percent, 42);
         EXPECT_EQ(some.phase, "Rough-in");
         EXPECT_EQ(some.taskSummary(), "3 of 7 steps done");
         // The row is built from the whole job object, so the nested progress stays readable there
         // beside the typed copy.
         EXPECT_EQ(b.jobs.at(2).row.getField<base::Json>("progress")->at("phase"), "Rough-in");
       }},
      {"progress as text", R"({"ok": true, "jobs": [{"id": 1, "progress": {"percent": "40"}}]})",
       nullptr, Case::fails},
      {"a status as a number", R"({"ok": true, "jobs": [{"id": 1, "status": 3}]})", nullptr,
       Case::fails},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsed outside the throw check, so that check covers fromAnswer alone.
    const Json answer = Json::parse(c.answer);
    if (c.outcome == Case::fails) {
      // Accepts any exception type, because a malformed answer may fail in the row layer as well
      // as with base::JsonTypeError.
      EXPECT_ANY_THROW(ClientPortalBundle::fromAnswer(answer));
      continue;
    }
    const auto bundle = ClientPortalBundle::fromAnswer(answer);
    // ASSERT leaves the test on a mismatch, so an unexpected bundle never reaches the empty check
    // of a `none` case.
    ASSERT_EQ(bundle.has_value(), c.outcome == Case::bundle);
    if (bundle) c.check(*bundle);
  }
}

// Works like the bundle test but needs no outcome field: PortalQuote::fromAnswer either returns a
// quote or throws, so an empty check is enough to mark a failing case.
TEST(PortalQuote, ReadsItemsTotalsAndTiers) {
  struct Case {
    const char* name;
    const char* answer;
    std::function<void(const PortalQuote&)> check;  // none: the answer fails
  };
  const std::vector<Case> cases = {
      {"empty", R"({"ok": true})",
       [](const PortalQuote& q) {
         // An absent "estimate" leaves an empty row, whereas one sent as a list fails in the last
         // case of this table.
         EXPECT_FALSE(q.estimate.getField<std::int64_t>("id"));
         EXPECT_TRUE(q.items.empty());
         EXPECT_TRUE(q.tiers().empty());
         EXPECT_EQ(q.totals.total, Money());
         EXPECT_FALSE(q.totals.tier);
       }},
      {"item defaults",
       R"({"ok": true, "estimate": {"id": 12, "estimate_number": "Q-12"},
           "items": [{}, {"id": 3.0, "description": "Filter", "quantity": 2, "unit_price": 4.5,
           "line_total": 9, "is_optional": true, "is_selected": false, "option_group": "extras"},
           "x"]})",
       [](const PortalQuote& q) {
         EXPECT_EQ(q.estimate.id(), 12);
         // The empty object still counts as an item and takes the defaults; the text "x" is
         // skipped.
         ASSERT_EQ(q.items.size(), 2u);
         const auto& bare = q.items[0];
         EXPECT_EQ(bare.id, 0);
         EXPECT_EQ(bare.description, "");
         EXPECT_EQ(bare.quantity, Money());
         EXPECT_FALSE(bare.isOptional);
         // A line is selected unless the backend says otherwise, while isOptional defaults the
         // other way.
         EXPECT_TRUE(bare.isSelected);
         EXPECT_FALSE(bare.optionGroup);
         const auto& full = q.items[1];
         EXPECT_EQ(full.id, 3);
         EXPECT_EQ(full.unitPrice, *Money::parse("4.5"));
         EXPECT_EQ(full.lineTotal, Money::fromInt(9));
         EXPECT_FALSE(full.isSelected);
         EXPECT_EQ(full.optionGroup, "extras");
         // The bare item counts as required because it has no "is_optional", which leaves "Filter"
         // as the one optional line.
         ASSERT_EQ(q.requiredItems().size(), 1u);
         ASSERT_EQ(q.optionalItems().size(), 1u);
         EXPECT_EQ(q.optionalItems()[0].description, "Filter");
       }},
      {"tiers in their order",
       R"({"ok": true, "items": [{"tier_key": "best"}, {"tier_key": "premium"},
           {"tier_key": "good"}, {"tier_key": "best"}, {}]})",
       [](const PortalQuote& q) {
         // "best" comes first and twice in the items but last and once here; "premium" is not a
         // known tier and the item without a key adds none.
         EXPECT_EQ(q.tiers(), (std::vector<std::string>{"good", "best"}));
       }},
      {"totals",
       R"({"ok": true, "totals": {"subtotal": 100, "tax": 8.25, "total": 108.25,
           "deposit_due": 25, "balance_after_deposit": 83.25, "tier": "better",
           "optional_available": 2, "has_tiers": true}})",
       [](const PortalQuote& q) {
         // The amounts are read as sent and not computed. The sample adds up all the same: 100 +
         // 8.25 = 108.25, and less the deposit of 25 that is 83.25.
         EXPECT_EQ(q.totals.subtotal, Money::fromInt(100));
         EXPECT_EQ(q.totals.tax, *Money::parse("8.25"));
         EXPECT_EQ(q.totals.total, *Money::parse("108.25"));
         EXPECT_EQ(q.totals.depositDue, Money::fromInt(25));
         EXPECT_EQ(q.totals.balanceAfterDeposit, *Money::parse("83.25"));
         EXPECT_EQ(q.totals.tier, "better");
       }},
      {"has_tiers as text", R"({"ok": true, "totals": {"has_tiers": "yes"}})", nullptr},
      {"optional_available as text", R"({"ok": true, "totals": {"optional_available": "2"}})",
       nullptr},
      {"a quantity as text", R"({"ok": true, "items": [{"quantity": "2"}]})", nullptr},
      {"a selection as a number", R"({"ok": true, "items": [{"is_selected": 1}]})", nullptr},
      {"an estimate as a list", R"({"ok": true, "estimate": []})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json answer = Json::parse(c.answer);
    // Must come before the call below, since invoking an empty std::function throws.
    if (!c.check) {
      EXPECT_ANY_THROW(PortalQuote::fromAnswer(answer));
      continue;
    }
    c.check(PortalQuote::fromAnswer(answer));
  }
}

TEST(PortalPaymentRow, ReadsOnePayment) {
  // Fixes the zone before any date is read, as the bare-date case compares with local time.
  // Chicago is six hours behind UTC on 5 March 2026, so local midnight is 06:00 UTC and cannot be
  // mistaken for UTC midnight. The setting lasts for the rest of the process.
  setenv("TZ", "America/Chicago", 1);
  // Makes the C library take up the changed TZ.
  tzset();
  struct Case {
    const char* name;
    const char* object;
    std::function<void(const PortalPaymentRow&)> check;  // none: the object fails
  };
  const std::vector<Case> cases = {
      {"an integer amount", R"({"amount": 50})",
       [](const PortalPaymentRow& p) {
         // A JSON integer is accepted as an amount and equals the same value written with
         // decimals.
         EXPECT_EQ(p.amount, *Money::parse("50.0"));
         EXPECT_EQ(p.invoiceId, 0);
         EXPECT_FALSE(p.invoiceNumber);
         EXPECT_FALSE(p.method);
         EXPECT_FALSE(p.paymentDate);
         EXPECT_FALSE(p.createdAt);
       }},
      {"every field",
       R"({"id": 4, "invoice_id": 9, "invoice_number": "INV-9", "amount": 12.34, "method": "card",
           "notes": "thanks", "payment_date": "2026-03-05T10:00:00Z",
           "created_at": "2026-03-05T10:00:01+02:00"})",
       [](const PortalPaymentRow& p) {
         EXPECT_EQ(p.invoiceId, 9);
         EXPECT_EQ(p.invoiceNumber, "INV-9");
         EXPECT_EQ(p.amount, *Money::parse("12.34"));
         EXPECT_EQ(p.method, "card");
         EXPECT_EQ(p.paymentDate, base::DateTime::utc(2026, 3, 5, 10));
         // The offset is applied: 10:00:01 at +02:00 is 08:00:01 UTC.
         EXPECT_EQ(p.createdAt, base::DateTime::utc(2026, 3, 5, 8, 0, 1));
       }},
      {"no payment date",
       R"({"amount": 5, "payment_date": null, "created_at": "2026-03-05T10:00:00Z"})",
       [](const PortalPaymentRow& p) {
         // A null date reads as absent, and createdAt is not put in its place.
         EXPECT_FALSE(p.paymentDate);
         EXPECT_EQ(p.createdAt, base::DateTime::utc(2026, 3, 5, 10));
       }},
      {"a bare date is local midnight",
       R"({"payment_date": "2026-03-05", "created_at": "2026-03-05T10:00:00"})",
       [](const PortalPaymentRow& p) {
         // Neither text names a zone, so both the bare date and the date with a time are taken as
         // local.
         EXPECT_EQ(p.paymentDate, base::DateTime::local(2026, 3, 5));
         EXPECT_EQ(p.createdAt, base::DateTime::local(2026, 3, 5, 10));
       }},
      {"text that is no date", R"({"payment_date": "last Tuesday"})",
       [](const PortalPaymentRow& p) { EXPECT_FALSE(p.paymentDate); }},
      {"amount as text", R"({"amount": "50"})", nullptr},
      {"invoice id as text", R"({"invoice_id": "9"})", nullptr},
      {"invoice id with a fraction", R"({"invoice_id": 9.5})", nullptr},
      {"id as text", R"({"id": "4"})", nullptr},
      {"notes as a number", R"({"notes": 7})", nullptr},
      {"method as a list", R"({"method": ["card"]})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json object = Json::parse(c.object);
    if (!c.check) {
      // Stricter than the loops above, which accept any exception: here each wrong type must raise
      // base::JsonTypeError. That includes the invoice id 9.5, whose fraction is refused rather
      // than dropped as it is for a job's percent.
      EXPECT_THROW(PortalPaymentRow::fromJson(object), base::JsonTypeError);
      continue;
    }
    c.check(PortalPaymentRow::fromJson(object));
  }
}

}  // namespace
}  // namespace app
