/*
 * Checks the mapping from a notification's type and data to the place its entry opens, without a
 * backend or any widgets. Each row of a table is parsed, passed to inboxDestination, flattened to
 * one line of text by describe and compared with the expected line.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/communications/notifications_inbox_screen.h"

namespace app {
namespace {

// Puts the kind first, so that a pushed path and a named route with the same target still differ.
// For example, a named target with extra data gives: named EstimateDetail {"estimateId":42}.
std::string describe(const InboxDestination& d) {
  switch (d.kind) {
    case InboxDestination::Kind::none:
      return "nothing";
    case InboxDestination::Kind::location:
      return "push " + d.target;
    case InboxDestination::Kind::named:
      return "named " + d.target + (d.extra.is_null() ? "" : " " + d.extra.dump());
    case InboxDestination::Kind::document: {
      std::string out = "document " + d.target;
      for (const auto& [k, v] : d.params) out += " " + k + "=" + v.dump();
      return out;
    }
  }
  // Reached only if kind holds none of the listed values, since each case above returns.
  return "";
}

// An id may come as a number or as text, but it has to be a whole positive number: "42" and 7
// pass, while "0", "x", "42x" and -3 fall back to the dispatch board.
TEST(InboxDestination, EachTypeLeadsWhereItsDataSays) {
  struct Case {
    const char* type;
    const char* data;  // JSON, or null for no data
    const char* expected;
  } cases[] = {
      {"quote_accepted", R"({"estimate_id":"42"})", R"(named EstimateDetail {"estimateId":42})"},
      {"quote_declined", R"({"estimate_id":7})", R"(named EstimateDetail {"estimateId":7})"},
      {"quote_accepted", R"({"estimate_id":"0"})", "push /dispatch"},
      {"quote_accepted", nullptr, "push /dispatch"},
      {"quote_accepted", R"({"estimate_id":"x"})", "push /dispatch"},
      {"quote_accepted", R"({"estimate_id":"42x"})", "push /dispatch"},
      {"quote_declined", R"({"estimate_id":-3})", "push /dispatch"},
      {"job_signoff", R"({"estimate_id":9})", "push /dispatch"},
      {"sms_inbound", nullptr, "named SmsInbox"},
      {"org_message", R"({"conversation_id":"team/one two"})", "push /messages/team%2Fone%20two"},
      {"org_message", R"({"conversation_id":""})", "push /messages"},
      {"org_message", nullptr, "push /messages"},
      {"stale_lead", nullptr, "named QuoteRequests"},
      {"cycle_count_ready", R"({"session_id":"15"})", "document /cycle-count sessionId=15"},
      {"cycle_count_variance", R"({"session_id":15})", "document /cycle-count sessionId=15"},
      {"cycle_count_ready", nullptr, "document /cycle-count"},
      {"cycle_count_variance", R"({"session_id":"soon"})", "document /cycle-count"},
      {"invoice_paid", R"({"estimate_id":42})", "nothing"},
  };
  for (const auto& c : cases) {
    std::optional<JsonMap> data;
    // Without data the optional stays empty, which is a different input from an empty JSON object.
    if (c.data) data = base::Json::parse(c.data).get<JsonMap>();
    EXPECT_EQ(describe(inboxDestination(c.type, data)), c.expected)
        << c.type << " " << (c.data ? c.data : "no data");
  }
}

}  // namespace
}  // namespace app
