// The plan queue's trust rules, document tests, e-mail drafts, status labels and settings rows,
// without a backend.
#include <gtest/gtest.h>

#include "app/services/identity/auth_service.h"
#include "app/services/plan/plan_document_send_service.h"
#include "app/services/plan/plan_labels.h"
#include "app/services/plan/plan_models.h"

namespace app {
namespace {

// Expected wherever the setting is off, even for a complete invoice or a capacity item, because
// that rule is tested before the kind.
constexpr const char* kConfirmOn =
    "Confirm is on. Turn on \xE2\x80\x9CSend trusted picks without confirm\xE2\x80\x9D in Plan "
    "settings if the recommendations are accurate.";

// The rows follow the order of the rules in canBypass. Each one gets past the earlier rules and
// stops at the rule whose reason it expects, so moving a rule shows up here as a changed reason.
TEST(PlanTrustPolicyTest, FirstMatchingRuleDecides) {
  PlanSettingsSnapshot on;
  on.bypassConfirmWhenTrusted = true;
  // Left at its defaults, where the bypass is off.
  const PlanSettingsSnapshot off;
  using L = PlanCapacityLever;
  using Q = PlanQuotePickKind;
  struct Case {
    const char* kind;
    // Options a row does not name keep their defaults. That is why the NDA row with a controlled
    // attachment passes without an accepted NDA: controlledHeldForNda stays true. The RFQ rows set
    // it to false to reach the NDA rule.
    PlanQueueOptions options;
    // Handed straight to canBypass, without a payload. The capacity rows leave it false to show
    // that they need no address.
    bool email;
    const PlanSettingsSnapshot* settings;
    bool bypass;
    const char* reason;
  } cases[] = {
      {"invoice", {.documentTrusted = true}, true, &off, false, kConfirmOn},
      {"ot", {}, false, &off, false, kConfirmOn},
      {"rfq", {}, false, &on, false, "No supplier email \xE2\x80\x94 still needs a person."},
      {"invoice",
       {.documentTrusted = true},
       false,
       &on,
       false,
       "No supplier email \xE2\x80\x94 still needs a person."},
      {"rfq",
       {.controlledHeldForNda = false, .hasControlledAttachment = true},
       true,
       &on,
       false,
       "Controlled documents require an accepted NDA before send."},
      {"rfq",
       {.controlledHeldForNda = false, .hasControlledAttachment = true, .ndaAccepted = true},
       true,
       &on,
       true,
       "Trusted: template send with a complete recipient."},
      {"nda",
       {.hasControlledAttachment = true},
       true,
       &on,
       true,
       "Trusted: template send with a complete recipient."},
      {"po",
       {},
       true,
       &on,
       false,
       "Quote does not hit the need-by date \xE2\x80\x94 confirm the send."},
      {"po",
       {.quotePick = Q::cannotHitDate},
       true,
       &on,
       false,
       "Quote does not hit the need-by date \xE2\x80\x94 confirm the send."},
      {"po",
       {.quotePick = Q::cheapestOnTime},
       true,
       &on,
       true,
       "Trusted: on-time landed-cost (or preferred-in-band) pick."},
      {"ot",
       {.capacityLever = L::slip},
       false,
       &on,
       false,
       "Hire / slip is a judgment call \xE2\x80\x94 leave it on Confirm."},
      {"ot",
       {.capacityLever = L::hire},
       false,
       &on,
       false,
       "Hire / slip is a judgment call \xE2\x80\x94 leave it on Confirm."},
      {"ot",
       {.capacityLever = L::overtime},
       false,
       &on,
       true,
       "Trusted: straight time or OT from the capacity engine."},
      {"ot", {}, false, &on, true, "Trusted: straight time or OT from the capacity engine."},
      {"Invoice",
       {.documentTrusted = true},
       true,
       &on,
       false,
       "Unknown action still needs confirm."},
      {"invoice",
       {},
       true,
       &on,
       false,
       "Invoice or quote is incomplete \xE2\x80\x94 confirm the send."},
      {"invoice",
       {.documentTrusted = true},
       true,
       &on,
       true,
       "Trusted: complete invoice with a client email."},
      {"estimate",
       {.documentTrusted = true},
       true,
       &on,
       true,
       "Trusted: complete quote with a client email."},
  };
  const PlanTrustPolicy policy;
  for (const auto& c : cases) {
    // The kind is matched exactly: "Invoice" with a capital ends as an unknown action although its
    // other values would pass.
    const auto d = policy.canBypass(c.kind, c.options, c.email, *c.settings);
    // The reason is printed too, as several rows share a kind.
    EXPECT_EQ(d.trustedBypass, c.bypass) << c.kind << " " << c.reason;
    EXPECT_EQ(d.trustReason, c.reason) << c.kind;
  }
}

TEST(PlanSendErrorTest, AMissingFunctionIsToldInWords) {
  const std::string missing =
      "Email function is not deployed yet. The item is approved \xE2\x80\x94 deploy "
      "plan-send-email to deliver.";
  // Both the sentence in the HTTP error and the bare code NOT_FOUND count as a missing function.
  EXPECT_EQ(
      PlanConfirmationService::_friendlySendError("HTTP 404 Requested function was not found"),
      missing);
  EXPECT_EQ(PlanConfirmationService::_friendlySendError("NOT_FOUND"), missing);
  // Other errors pass through unchanged, so the reader still sees the actual cause.
  EXPECT_EQ(PlanConfirmationService::_friendlySendError("Mailbox full"), "Mailbox full");
}

TEST(PlanDocumentTrustTest, CompletenessOfQuotesAndInvoices) {
  const PlanDocumentTrust trust;
  struct Case {
    bool invoice;
    std::optional<std::string> email;
    int lines;
    // Compared without regard to case or outer blanks, as " Accepted " and "PAID" show. A quote
    // with no status at all can still be trusted.
    std::optional<std::string> status;
    // The total of a quote or the balance of an invoice. It must be above zero: 0.01 is enough,
    // while -5 gets the same reason as 0.
    double amount;
    bool trusted;
    const char* reason;
  } cases[] = {
      {false, "a@b.co", 2, " Accepted ", 10, false, "Quote is already accepted."},
      {false, "a@b.co", 2, "declined", 10, false, "Quote was declined and should not be sent."},
      {false, "a@b", 2, "draft", 10, false, "No client email \xE2\x80\x94 still needs a person."},
      {false, std::nullopt, 2, "draft", 10, false,
       "No client email \xE2\x80\x94 still needs a person."},
      {false, " a@b.co ", 0, std::nullopt, 10, false,
       "No line items \xE2\x80\x94 confirm before sending an empty quote."},
      {false, "a@b.co", 1, "sent", 0, false, "Amount is $0 \xE2\x80\x94 confirm before sending."},
      {false, "a@b.co", 1, std::nullopt, 0.01, true,
       "Trusted: quote has a client email, line items, and a total."},
      {true, "a@b.co", 2, "PAID", 10, false, "Invoice is already paid."},
      {true, "a@b.co", 2, "void", 10, false, "Invoice is void and should not be sent."},
      {true, "a@b.co", 2, "canceled", 10, false, "Invoice is void and should not be sent."},
      {true, "a@b.co", 2, "cancelled", 10, false, "Invoice is void and should not be sent."},
      {true, "ab.co", 2, "sent", 10, false, "No client email \xE2\x80\x94 still needs a person."},
      {true, "a@b.co", 0, "sent", 10, false,
       "No line items \xE2\x80\x94 confirm before sending an empty invoice."},
      {true, "a@b.co", 1, "draft", -5, false, "Amount is $0 \xE2\x80\x94 confirm before sending."},
      {true, "a@b.co", 1, "partial", 5, true,
       "Trusted: invoice has a client email, line items, and a balance."},
  };
  for (const auto& c : cases) {
    // The two calls order their arguments differently: the invoice takes the line count before the
    // e-mail, the quote the e-mail before the line count.
    const auto r = c.invoice ? trust.evaluateInvoice(c.lines, c.email, c.status, c.amount)
                             : trust.evaluateEstimate(c.email, c.lines, c.status, c.amount);
    EXPECT_EQ(r.trusted, c.trusted) << c.reason;
    EXPECT_EQ(r.reason, c.reason);
  }
}

TEST(PlanEmailDraftsTest, BodiesFollowOneFrame) {
  const PlanEmailDrafts drafts;
  // The time of day is there to show that the bodies print only the date, 2025-03-07.
  const auto march7 = base::DateTime::local(2025, 3, 7, 15, 30);
  EXPECT_EQ(drafts.estimateSubject("EST-2025-3"), "Quote EST-2025-3");
  EXPECT_EQ(drafts.invoiceSubject("INV-9"), "Invoice INV-9");
  struct Case {
    // A client name is trimmed, and a blank or missing one becomes "there". Amounts have two
    // decimals and no thousands separators: 9.5 prints as $9.50 and 1234567.891 as $1234567.89.
    // Without a link the paragraph that holds it gives way to an offer to reply, and without a
    // date its line is left out. The date stands second in invoiceBody but next to last in
    // estimateBody.
    std::string body, want;
  } cases[] = {
      {drafts.estimateBody("  Acme Co ", "EST-1", "https://x.example/portal/t?estimate=4", "Shop",
                           march7, 1250),
       "Hello Acme Co,\n\nQuote EST-1 from Shop is ready. Total: $1250.00.\nValid until: "
       "2025-03-07.\n\nReview and accept:\nhttps://x.example/portal/t?estimate=4\n\nThank "
       "you,\nShop\n"},
      {drafts.estimateBody("   ", "EST-1", std::nullopt, "Baltrune", std::nullopt, 9.5),
       "Hello there,\n\nQuote EST-1 from Baltrune is ready. Total: $9.50.\n\nReply to this email "
       "if you need a PDF copy.\n\nThank you,\nBaltrune\n"},
      {drafts.invoiceBody("Ann", march7, "INV-9", "https://x.example/portal/t", "Shop",
                          1234567.891),
       "Hello Ann,\n\nInvoice INV-9 from Shop is ready. Amount due: $1234567.89.\nDue: "
       "2025-03-07.\n\nView and pay:\nhttps://x.example/portal/t\n\nThank you,\nShop\n"},
      {drafts.invoiceBody(std::nullopt, std::nullopt, "INV-9", std::nullopt, "Shop", 0),
       "Hello there,\n\nInvoice INV-9 from Shop is ready. Amount due: $0.00.\n\nReply to this "
       "email if you need a PDF or a payment link.\n\nThank you,\nShop\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.body, c.want);
}

TEST(PlanStatusLabelTest, KnownStatusesAndTitleCase) {
  struct Case {
    // Known statuses are recognized whatever their case and outer blanks. An unknown one has its
    // underscores turned into blanks and its first letter raised while the rest stays as written,
    // so "ON_HOLD" keeps its capitals and "pending_signature" becomes "Pending signature".
    std::optional<std::string> status;
    const char* want;
  } cases[] = {
      {std::nullopt, "Draft"},
      {"", "Draft"},
      {"   ", "Draft"},
      {" SENT ", "Sent"},
      {"accepted", "Accepted"},
      {"Declined", "Declined"},
      {"expired", "Expired"},
      {"draft", "Draft"},
      {"pending_signature", "Pending signature"},
      {"ON_HOLD", "ON HOLD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(estimateStatusLabel(c.status), c.want) << c.status.value_or("(none)");
  EXPECT_EQ(titleCaseStatus("on_hold"), "On hold");
  // The second argument replaces "Draft" as the answer for a blank status.
  EXPECT_EQ(titleCaseStatus("  ", "Pending"), "Pending");
  EXPECT_EQ(titleCaseStatus(std::nullopt), "Draft");
}

TEST(PlanSettingsRowTest, NullsTakeDefaultsAndScalesChangeOnlyForTheWinRate) {
  // Four columns are null and the others are absent; both must end in the defaults. The hourly
  // rate is the exception and takes the 120 passed in.
  const auto allNull = PlanSettingsSnapshot::fromRow({{"default_win_percent", nullptr},
                                                      {"hourly_rate", nullptr},
                                                      {"auto_po_enabled", nullptr},
                                                      {"bypass_confirm_when_trusted", nullptr}},
                                                     120.0);
  PlanSettingsSnapshot want;
  want.hourlyRate = 120.0;
  // Compares every field exactly, so the default win rate must come through 0.35 * 100 / 100
  // unchanged.
  EXPECT_EQ(allNull, want);

  const auto row = PlanSettingsSnapshot::fromRow({{"default_win_percent", 42},
                                                  {"crew_count", 2.6},
                                                  {"safety_days", 7.9},
                                                  {"hourly_rate", 95},
                                                  {"bypass_confirm_when_trusted", true},
                                                  {"quote_quiet_months", -2}},
                                                 120.0);
  EXPECT_DOUBLE_EQ(row.defaultWinRate, 0.42);
  // Cut off, not rounded: 2.6 would round to 3, and the 7.9 safety days to 8.
  EXPECT_EQ(row.crewCount, 2);
  EXPECT_EQ(row.safetyDays, 7);
  // The row's own rate wins over the fallback of 120.
  EXPECT_DOUBLE_EQ(row.hourlyRate, 95.0);
  EXPECT_TRUE(row.bypassConfirmWhenTrusted);
  EXPECT_EQ(row.quoteQuietMonths, -2) << "kept as read";

  // A value of the wrong kind is not converted: the text "7" is no number, and the number 1 is no
  // boolean. Falling back to a default here would hide a broken row.
  EXPECT_THROW(PlanSettingsSnapshot::fromRow({{"safety_days", "7"}}, 85), std::exception);
  EXPECT_THROW(PlanSettingsSnapshot::fromRow({{"auto_po_enabled", 1}}, 85), std::exception);

  // The way back: the fraction 0.42 is written as 42 percent, and 0 quiet months are raised to 1.
  // That limit applies on writing only, as the -2 kept above shows.
  PlanSettingsSnapshot saved;
  saved.defaultWinRate = 0.42;
  saved.quoteQuietMonths = 0;
  const auto written = saved.toRow();
  EXPECT_DOUBLE_EQ(written["default_win_percent"].get<double>(), 42.0);
  EXPECT_EQ(written["quote_quiet_months"], 1);
}

TEST(PlanRecipientEmailTest, OneAddressWithAnAtSignIsEnough) {
  // Takes raw JSON values instead of strings so that a row can also hold a null or a number as its
  // e-mail.
  const auto to = [](std::initializer_list<base::Json> emails) {
    base::Json recipients = base::Json::array();
    for (const auto& e : emails) recipients.push_back({{"email", e}, {"subject", "s"}});
    return base::Json{{"recipients", recipients}};
  };
  struct Case {
    const char* kind;
    // Recipients given as a plain string count as no list, even if the string is an address.
    // Entries with a null or numeric e-mail are skipped without an error, and one good address
    // after a bad one is enough. "OT" is refused because only the exact lower-case kind is excused
    // from having a recipient.
    base::Json payload;
    bool want;
  } cases[] = {
      {"ot", base::Json::object(), true},
      {"rfq", base::Json::object(), false},
      {"rfq", {{"recipients", "a@b.co"}}, false},
      {"rfq", to({"", "sales"}), false},
      {"rfq", to({nullptr, 7}), false},
      {"rfq", to({"sales", "a@b"}), true},
      {"invoice", to({"ann@example.com"}), true},
      {"OT", base::Json::object(), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(planHasRecipientEmail(c.kind, c.payload), c.want) << c.kind << " " << c.payload;
}

TEST(PlanLabelsTest, KindsStatusesAndTheFirstRecipient) {
  // Labels are more lenient than the trust rules: " NDA " is recognized despite its blanks and
  // capitals. An unknown kind is made readable from its own text, and a blank one becomes "Item".
  const std::pair<const char*, const char*> kinds[] = {
      {"rfq", "RFQ"},         {" NDA ", "NDA"},     {"po", "Purchase order"},
      {"ot", "Capacity"},     {"invoice", "Invoice"}, {"estimate", "Quote"},
      {"rework_order", "Rework order"}, {"  ", "Item"},
  };
  for (const auto& [kind, want] : kinds) EXPECT_EQ(planConfirmationKindLabel(kind), want);
  // An empty status reads like a pending one, and an unknown status is spelled out from its own
  // text.
  const std::pair<const char*, const char*> statuses[] = {
      {"pending", "Needs review"}, {"FAILED", "Send failed"}, {"approved", "Approved"},
      {"sent", "Sent"},            {"rejected", "Rejected"},  {"on_hold", "On hold"},
      {"", "Needs review"},
  };
  for (const auto& [status, want] : statuses) EXPECT_EQ(planConfirmationStatusLabel(status), want);

  const auto first = [](base::Json recipient) {
    return base::Json{{"recipients", base::Json::array({recipient, {{"email", "b@x.co"}}})}};
  };
  struct Case {
    base::Json payload;
    // Address and subject are trimmed and joined by a middle dot. If one is missing, the other
    // stands alone without the dot, and "To" appears only with an address. A first entry that is a
    // bare string gives no preview.
    std::optional<std::string> want;
  } previews[] = {
      {first({{"email", " a@x.co "}, {"subject", " RFQ-2025-0007 "}}),
       "To a@x.co \xC2\xB7 RFQ-2025-0007"},
      {first({{"email", "a@x.co"}}), "To a@x.co"},
      {first({{"subject", "Quote 7"}, {"email", nullptr}}), "Quote 7"},
      {first({{"email", " "}, {"subject", ""}}), std::nullopt},
      {{{"recipients", base::Json::array({"a@x.co"})}}, std::nullopt},
      {{{"recipients", base::Json::array()}}, std::nullopt},
      {base::Json::object(), std::nullopt},
  };
  for (const auto& c : previews) EXPECT_EQ(planRecipientPreview(c.payload), c.want) << c.payload;
}

TEST(PlanKindsTest, NamesTextFormsAndStoredNdaStatuses) {
  // planTextForm puts the type's name before the value, while planName gives the value alone; the
  // two are not interchangeable as text.
  EXPECT_EQ(planTextForm(PlanCapacityLever::overtime), "PlanCapacityLever.overtime");
  EXPECT_EQ(planName(PlanCapacityLever::overtime), "overtime");
  EXPECT_EQ(planTextForm(PlanQuotePickKind::cheapestOnTime), "PlanQuotePickKind.cheapestOnTime");
  EXPECT_EQ(planTextForm(PlanDemandKind::buildOrder), "PlanDemandKind.buildOrder");
  EXPECT_EQ(planTextForm(PlanNdaStatus::declined), "PlanNdaStatus.declined");
  // Stored statuses must match exactly, unlike the labels above: "Accepted" with a capital reads
  // as none, so it does not count as an accepted NDA. Unknown, empty and missing texts also end as
  // none.
  const std::pair<std::optional<std::string>, PlanNdaStatus> stored[] = {
      {"draft", PlanNdaStatus::draft},       {"sent", PlanNdaStatus::sent},
      {"accepted", PlanNdaStatus::accepted}, {"expired", PlanNdaStatus::expired},
      {"declined", PlanNdaStatus::declined}, {"Accepted", PlanNdaStatus::none},
      {"none", PlanNdaStatus::none},         {"", PlanNdaStatus::none},
      {std::nullopt, PlanNdaStatus::none},
  };
  for (const auto& [text, want] : stored)
    EXPECT_EQ(planNdaStatusFromText(text), want) << text.value_or("(none)");
}

// Signed out there is nothing to read: the defaults, without reaching for a backend.
TEST(PlanSettingsLoadTest, SignedOutGivesTheDefaults) {
  // The context belongs to the process-wide AuthService, so it is cleared here instead of relying
  // on what earlier tests left behind.
  AuthService::instance().setOrganizationContext(std::nullopt);
  const auto loaded = PlanSettingsService::instance().load();
  // load returns before its first co_await when there is no organization, so the result is ready
  // without any event loop running. A future still pending here would mean that it had gone on to
  // the backend.
  ASSERT_TRUE(loaded.isReady());
  const PlanSettingsSnapshot s = loaded.get();
  EXPECT_EQ(s, PlanSettingsSnapshot{});
  // The literal values are checked as well, because the comparison with a default snapshot would
  // still hold if a default were changed.
  EXPECT_DOUBLE_EQ(s.hourlyRate, 85.0);
  EXPECT_DOUBLE_EQ(s.defaultWinRate, 0.35);
  EXPECT_EQ(s.quoteQuietMonths, 6);
}

}  // namespace
}  // namespace app
