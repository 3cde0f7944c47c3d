// What the estimate detail screen's own services do against the local backend: the text note after
// marking sent for each kind of client, with the portal link of the estimate and what reaches the
// text outbox; marking sent; signing a declined estimate; and reading the linked job, gone or there.
#include <gtest/gtest.h>

#include <string>

#include "app/estimates/estimate_detail_services.h"
#include "app/estimates/estimate_detail_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/notify/notify_test_fixture.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {
namespace {

using supabase::testing::wait;

class EstimateDetailBackendTest : public testing::NotifyBackendTest {
 protected:
  EstimatesRow newEstimate(std::optional<std::int64_t> clientId, const std::string& number) {
    const std::string id = sqlValue(
        "insert into public.estimates (organization_id, client_id, amount, estimate_number, "
        "status) values ($1::uuid, nullif($2, '')::bigint, 420, $3, 'draft') returning id::text",
        {orgId_, clientId ? std::to_string(*clientId) : "", number});
    const auto row = wait(EstimateDetailServices::app().getEstimate(std::stoll(id)));
    EXPECT_TRUE(row);
    return *row;
  }
};

TEST_F(EstimateDetailBackendTest, TheTextNoteAfterMarkingSent) {
  struct Case {
    const char* what;
    bool client;
    ClientFields fields;
    bool textsOn;
    std::string note;
    bool texted;
  } cases[] = {
      {"no client", false, {}, true, "SMS skipped (not enabled).", false},
      {"texts off", true, {}, false, "SMS skipped (not enabled).", false},
      {"no phone", true, {.phone = ""}, true, "SMS skipped (client has no phone).", false},
      {"sent", true, {}, true, "SMS sent.", true},
      {"the gateway refuses", true, {.phone = "12"}, true,
       "SMS failed: The number is not a valid phone number.", false},
      {"opted out", true, {.smsOptOut = true}, true, "SMS skipped (client prefers no texts).",
       false},
      {"prefers e-mail", true, {.method = "email"}, true, "SMS skipped (client prefers no texts).",
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setSmsEnabled(c.textsOn);
    std::optional<std::int64_t> clientId;
    if (c.client) clientId = newClient(c.fields);
    const EstimatesRow estimate = newEstimate(clientId, "EST-D-" + std::to_string(++n));
    const auto before = outbox().size();
    wait(EstimateDetailServices::app().markSent(estimate.id()));
    EXPECT_EQ(sqlValue("select status from public.estimates where id = $1::bigint",
                       {std::to_string(estimate.id())}),
              "sent");
    const SentTextNote note = wait(EstimateDetailServices::app().textAfterSent(estimate));
    EXPECT_EQ(note.note, c.note);
    EXPECT_EQ(note.portalLink.has_value(), c.client);
    if (note.portalLink) {
      EXPECT_NE(note.portalLink->find("/portal/"), std::string::npos) << *note.portalLink;
      EXPECT_TRUE(note.portalLink->ends_with("?estimate=" + std::to_string(estimate.id())))
          << *note.portalLink;
    }
    const auto texts = outbox();
    ASSERT_EQ(texts.size() - before, c.texted ? 1u : 0u);
    if (c.texted) {
      EXPECT_EQ(texts.back().at("to_phone"), "555-010-2000");
      const std::string body = texts.back().at("body").get<std::string>();
      EXPECT_NE(body.find("View: " + *note.portalLink), std::string::npos) << body;
    }
  }
}

TEST_F(EstimateDetailBackendTest, SigningADeclinedEstimateAcceptsIt) {
  const EstimatesRow estimate = newEstimate(std::nullopt, "EST-D-S");
  sql("update public.estimates set status = 'declined' where id = $1::bigint",
      {std::to_string(estimate.id())});
  const auto job =
      wait(EstimateDetailServices::app().acceptAndConvert(estimate.id(), std::nullopt, "Dana"));
  EXPECT_FALSE(job) << "no client, no job";
  EXPECT_EQ(sqlValue("select status || ' ' || signature_name from public.estimates where id = "
                     "$1::bigint",
                     {std::to_string(estimate.id())}),
            "accepted Dana");
}

TEST_F(EstimateDetailBackendTest, TheLinkedJobIsReadFromTheBackendAndAGoneOneIsNone) {
  const auto client = newClient({});
  const auto job = newJob(client, "null", "accepted", "Hitch install");
  const auto read = wait(EstimateDetailServices::app().readJob(job));
  ASSERT_TRUE(read);
  const base::DateTime now = base::DateTime::local(2026, 4, 2, 10, 17, 42);
  const DispatchBoardEntry entry = scheduleEntryForJob(*read, now);
  EXPECT_EQ(entry.supabaseJobId, job);
  EXPECT_EQ(entry.title, "Hitch install");
  EXPECT_EQ(entry.status, "accepted");
  EXPECT_EQ(entry.scheduledAt, base::DateTime::local(2026, 4, 2, 11, 17, 42));
  sql("delete from public.jobs where id = $1::bigint", {std::to_string(job)});
  EXPECT_FALSE(wait(EstimateDetailServices::app().readJob(job)));
}

// The rounds of requests between opening the screen and its summary showing, for an estimate
// without a job and for one whose job was linked on an earlier opening: a request added in series
// shows here. The row, its items and its linked job are shown in one update; the row and items are
// read beside the making sure of the linked job, whose answer names all the local copy of the job
// needs, and which numbers a new job on the backend.
TEST_F(EstimateDetailBackendTest, ItsFirstContentTakesOneRoundOfRequests) {
  const auto client = newClient({});
  // The rounds heard when the number first shows: the photos of the linked job, asked for once
  // the screen shows it, come after.
  auto openUntilShown = [&](const EstimatesRow& estimate) {
    http::testing::ClientRounds rounds;
    ui::WidgetTester t;
    t.pumpWidget(ui::App({.localizationsDelegates = AppLocalizations::delegates(),
                          .home = ui::make<EstimateDetailWidget>(estimate.id())}));
    int atFirstContent = 0;
    t.pumpUntil(
        [&] {
          atFirstContent = rounds.rounds();
          return t.exists(ui::find::text(estimate.estimateNumber()));
        },
        "the estimate's number");
    return atFirstContent;
  };
  int n = 0;
  const int unlinked = http::testing::fewestRounds(3, [&] {
    const EstimatesRow estimate = newEstimate(client, "EST-D-R" + std::to_string(++n));
    const int rounds = openUntilShown(estimate);
    EXPECT_NE(sqlValue("select coalesce(job_id::text, 'none') from public.estimates where id = "
                       "$1::bigint",
                       {std::to_string(estimate.id())}),
              "none")
        << "the first opening links a job";
    return rounds;
  });
  EXPECT_EQ(unlinked, 1) << "an estimate without a job";
  const EstimatesRow linked = newEstimate(client, "EST-D-L");
  openUntilShown(linked);
  EXPECT_EQ(http::testing::fewestRounds(3, [&] { return openUntilShown(linked); }), 1)
      << "an estimate with its job";
}

}  // namespace
}  // namespace app
