// What SmsService puts in a send request and how it reads the answer, with the backend played by
// a local server: the message texts, the switch that must stop a send before any request, and
// the answers that count as a refusal to show or as a failed send.
#include "app/services/notify/sms_service.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <functional>
#include <string>
#include <vector>

#include "app/services/testing/fake_backend_test.h"
#include "platform/http/testing/local_server.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using http::testing::LocalServer;
using supabase::testing::wait;
using Send = std::function<base::Future<std::optional<std::string>>(SmsService&)>;

// Plays the backend for both requests of a send: the switch read and the function call. A test
// sets the answer fields, runs a send and then looks at sent_. With the values set here, texts are
// on and the function accepts the message.
class SmsServiceTest : public testing::FakeBackendTest {
 protected:
  void handle(SoupServerMessage* msg, const std::string& path) override {
    if (path == "/rest/v1/organizations") {
      LocalServer::respondJson(msg, organizationsStatus_, organizations_);
    } else if (path == "/functions/v1/send-sms") {
      // Recorded before the answer goes out, so a send that the function refuses is counted too.
      sent_.push_back(base::Json::parse(LocalServer::body(msg)));
      LocalServer::respond(msg, sendStatus_, sendType_.c_str(), sendAnswer_);
    } else {
      LocalServer::respondJson(msg, 404, R"({"message":"no such path"})");
    }
  }

  // The organization read answers this; the function answers status, type and body.
  std::string organizations_ = R"([{"sms_enabled":true}])";
  int organizationsStatus_ = 200;
  int sendStatus_ = 200;
  std::string sendType_ = "application/json";
  std::string sendAnswer_ = R"({"status":"queued"})";
  std::vector<base::Json> sent_;
};

// Compares the whole request for each kind of text, so an id that was not given must still be
// there as null, and an extra key would fail.
TEST_F(SmsServiceTest, EachKindOfTextIsSentWithItsTypeAndIds) {
  struct Case {
    const char* name;
    Send send;
    std::string body, phone, type;
    base::Json clientId, invoiceId, estimateId;
  };
  // The first case shows that quotes, an emoji and the spaces around the phone number go out
  // unchanged.
  const Case cases[] = {
      {"typed text, nothing named",
       [](SmsService& s) { return s.sendSms("Running late, \"10 min\" 🚐", " 555 010-2000 "); },
       "Running late, \"10 min\" 🚐", " 555 010-2000 ", "general", nullptr, nullptr, nullptr},
      {"another type with a client",
       [](SmsService& s) {
         return s.sendSms("Your visit is tomorrow", "+15550102000",
                          {.messageType = "job_reminder", .clientId = 12});
       },
       "Your visit is tomorrow", "+15550102000", "job_reminder", 12, nullptr, nullptr},
      {"estimate sent",
       [](SmsService& s) {
         return s.sendEstimateSent("5550102000", 41, "EST-1001",
                                   "View: https://app.example.com/portal/abc");
       },
       "Your estimate EST-1001 is ready for review. View: https://app.example.com/portal/abc",
       "5550102000", "estimate_sent", nullptr, nullptr, 41},
      {"reminder, no payment address",
       [](SmsService& s) {
         return s.sendInvoiceReminder("5550102000", 17, "INV-17", std::nullopt,
                                      Money::fromDouble(250.5));
       },
       "Reminder: Invoice INV-17 balance $250.50 is due. View and pay via your client portal "
       "link.",
       "5550102000", "invoice_reminder", nullptr, 17, nullptr},
      {"reminder, empty payment address, whole balance",
       [](SmsService& s) {
         // An empty address gives the same ending as none, and the whole amount 7 is written as
         // 7.00.
         return s.sendInvoiceReminder("5550102000", 18, "INV-18", "", Money::fromInt(7));
       },
       "Reminder: Invoice INV-18 balance $7.00 is due. View and pay via your client portal link.",
       "5550102000", "invoice_reminder", nullptr, 18, nullptr},
      {"reminder with a payment address, no grouping, cents rounded",
       [](SmsService& s) {
         // The half cent is rounded up, so 1234567.895 becomes 1234567.90, and no thousands
         // separators are added.
         return s.sendInvoiceReminder("5550102000", 19, "INV-19", "https://pay.example.com/i/19",
                                      *Money::parse("1234567.895"));
       },
       "Reminder: Invoice INV-19 balance $1234567.90 is due. Pay online: "
       "https://pay.example.com/i/19",
       "5550102000", "invoice_reminder", nullptr, 19, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that the count below covers this case only.
    sent_.clear();
    EXPECT_EQ(wait(c.send(SmsService::instance())), std::nullopt);
    // Stops the test here when nothing was sent, because the next check reads the first element.
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0], (base::Json{{"organization_id", kOrganizationId},
                                    {"to_phone", c.phone},
                                    {"body", c.body},
                                    {"message_type", c.type},
                                    {"client_id", c.clientId},
                                    {"invoice_id", c.invoiceId},
                                    {"estimate_id", c.estimateId}}));
  }
}

TEST_F(SmsServiceTest, OnlyASuccessObjectCountsAndItsErrorIsShownAsItIs) {
  // Held as a string so that results are compared by content.
  const std::string failed = SmsService::kSendFailed;
  // A success status is not enough: the body must be a JSON object whose error is absent, null or
  // text. A numeric error, an array, an empty body and plain text all end in the fixed sentence.
  // So does an error status, even when its body carries a readable error, as in the 400 row.
  struct Case {
    int status;
    std::string type, answer;
    std::optional<std::string> result;
  } cases[] = {
      {200, "application/json", R"({"status":"queued","message_id":5})", std::nullopt},
      {200, "application/json", R"({"error":null})", std::nullopt},
      {201, "application/json", R"({})", std::nullopt},
      {200, "application/json", R"({"error":"Twilio: the number is unreachable"})",
       "Twilio: the number is unreachable"},
      {200, "application/json", R"({"error":21610})", failed},
      {200, "application/json", R"(["queued"])", failed},
      {200, "application/json", "", failed},
      {200, "text/plain", "queued", failed},
      {400, "application/json", R"({"error":"to_phone is required"})", failed},
      {500, "application/json", R"({"error":"Function crashed"})", failed},
      {404, "text/plain", "Function not found", failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.answer);
    sendStatus_ = c.status;
    sendType_ = c.type;
    sendAnswer_ = c.answer;
    // Lines left by an earlier case would spoil the count below.
    console_.clear();
    // A refusal the function worded itself comes back unchanged and leaves nothing on the console,
    // because the send as such worked.
    EXPECT_EQ(wait(SmsService::instance().sendSms("Hi", "5550102000")), c.result);
    // Only a failed send leaves its cause on the debug console.
    ASSERT_EQ(console_.size(), c.result == failed ? 1u : 0u);
    if (!console_.empty()) EXPECT_EQ(console_[0].rfind("SmsService.sendSms: ", 0), 0u);
  }
}

// Goes through the ways in which texts can be off, and expects the same sentence from every
// sender.
TEST_F(SmsServiceTest, TextsOffStopEverySendBeforeTheFunction) {
  struct Case {
    const char* name;
    std::string organizations;
    // When false, the test runs with no current organization. The row in that case says texts are
    // on, so only the missing organization can stop the send.
    bool organization;
  } cases[] = {
      {"switched off", R"([{"sms_enabled":false}])", true},
      {"never set", R"([{"sms_enabled":null}])", true},
      {"not a boolean", R"([{"sms_enabled":"true"}])", true},
      {"no organization row", "[]", true},
      {"no current organization", R"([{"sms_enabled":true}])", false},
  };
  // All three senders are tried, since the two with fixed wording rely on sendSms to check the
  // switch.
  const std::vector<Send> sends = {
      [](SmsService& s) { return s.sendSms("Hi", "5550102000"); },
      [](SmsService& s) { return s.sendEstimateSent("5550102000", 1, "EST-1", "View: x"); },
      [](SmsService& s) {
        return s.sendInvoiceReminder("5550102000", 1, "INV-1", std::nullopt, Money::fromInt(5));
      },
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    organizations_ = c.organizations;
    if (!c.organization) setOrganization(std::nullopt);
    EXPECT_FALSE(wait(SmsService::instance().isEnabled()));
    for (const auto& send : sends)
      EXPECT_EQ(wait(send(SmsService::instance())), std::string(SmsService::kNotEnabled));
    // Puts the organization back, so the case that removes it does not affect one that follows.
    setOrganization(kOrganizationId);
  }
  // Checked once for all 15 sends, five cases by three senders.
  EXPECT_TRUE(sent_.empty());
}

TEST_F(SmsServiceTest, AFailedSwitchReadReachesTheCaller) {
  organizationsStatus_ = 500;
  organizations_ = R"({"message":"database unavailable"})";
  EXPECT_THROW(wait(SmsService::instance().isEnabled()), std::exception);
  // The switch is read outside the part of sendSms that turns failures into a sentence, so the
  // caller gets the exception itself and not kSendFailed.
  EXPECT_THROW(wait(SmsService::instance().sendSms("Hi", "5550102000")), std::exception);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(SmsServiceTest, RecentMessagesWithoutAnOrganizationAsksNothing) {
  setOrganization(std::nullopt);
  EXPECT_TRUE(wait(SmsService::instance().recentMessages()).empty());
  // Not even the switch is read: the list comes back empty before any request is made.
  EXPECT_TRUE(paths_.empty());
}

}  // namespace
}  // namespace app
