/*
 * Runs a table of parameter lists through urlSafeExtra and compares the results as ordered lists,
 * so a wrong position fails just as a wrong text does.
 */
#include "app/services/workspace/url_safe_extra.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(UrlSafeExtraTest, KeepsWhatALinkCanCarryInOrder) {
  struct Case {
    const char* name;
    NavParams params;
    TextParams want;
  } cases[] = {
      {"mixed kinds",
       {{"a", ""}, {"b", nullptr}, {"c", 3}, {"d", true}, {"e", {1, 2}}, {"f", "x"}},
       {{"c", "3"}, {"d", "true"}, {"f", "x"}}},
      {"numbers and false",
       {{"n", -42}, {"r", 1.5}, {"w", 2.0}, {"u", 18446744073709551615u}, {"no", false}},
       {{"n", "-42"}, {"r", "1.5"}, {"w", "2.0"}, {"u", "18446744073709551615"}, {"no", "false"}}},
      {"objects and blanks",
       {{"m", {{"k", 1}}}, {"s", " "}, {"o", base::Json::object()}},
       {{"s", " "}}},
      {"a repeated key keeps its place and its last value",
       {{"id", 1}, {"q", "x"}, {"id", 2}, {"q", nullptr}},
       {{"id", "2"}}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    // The cases share one expectation, so the trace is what tells which of them failed. EXPECT_EQ
    // lets the remaining cases run after a failure.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(urlSafeExtra(c.params), c.want);
  }
}

}  // namespace
}  // namespace app
