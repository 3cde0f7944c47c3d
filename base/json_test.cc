/*
 * Checks how the json helpers read numbers, object fields and deeply nested text. One test
 * compares number types and dumped text, one reads a table of keys both as integer and as string,
 * and one builds nested text and checks which of it the limited parse accepts. The tests share no
 * state, and the table rows are traced by key or text so that a failure names its row.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(JsonTest, IntegersAndRealsStayDistinct) {
  auto j = Json::parse(R"({"a": 3, "b": 3.0, "c": 12345678901234})");
  EXPECT_TRUE(json::isInteger(j["a"]));
  EXPECT_TRUE(json::isReal(j["b"]));
  // A real with a whole value must dump as 3.0, or parsing the text again would turn it into an
  // integer.
  EXPECT_EQ(j.dump(), R"({"a":3,"b":3.0,"c":12345678901234})");
  EXPECT_EQ(json::as<std::int64_t>(j["c"]), 12345678901234);
  EXPECT_FALSE(json::as<int>(j["c"]).has_value());  // does not fit
}

TEST(JsonTest, FieldReadsTellAbsentNullAndWrongTypeApart) {
  auto obj = Json::parse(R"({"n": 1, "x": 1.5, "s": "t", "z": null, "b": true})");
  struct Case {
    const char* key;
    FieldStatus asInt;
    FieldStatus asString;
  };
  // There is no silent conversion: 1.5 is not cut to 1, true is not read as 1, and an integer is
  // not turned into text.
  const Case cases[] = {
      {"n", FieldStatus::kOk, FieldStatus::kWrongType},
      {"x", FieldStatus::kWrongType, FieldStatus::kWrongType},
      {"s", FieldStatus::kWrongType, FieldStatus::kOk},
      {"z", FieldStatus::kNull, FieldStatus::kNull},
      {"b", FieldStatus::kWrongType, FieldStatus::kWrongType},
      {"missing", FieldStatus::kAbsent, FieldStatus::kAbsent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(json::field<std::int64_t>(obj, c.key).status, c.asInt);
    EXPECT_EQ(json::field<std::string>(obj, c.key).status, c.asString);
  }
  EXPECT_EQ(json::field<double>(obj, "n").value, 1.0);  // a real accepts an integer
  EXPECT_EQ(json::optional<std::string>(obj, "missing"), std::nullopt);
  // A wrong type throws where an absent key gives nullopt, so bad data cannot pass for a missing
  // field.
  EXPECT_THROW(json::optional<std::string>(obj, "n"), JsonTypeError);
  EXPECT_FALSE(json::tryParse("{bad").has_value());
}

// Client JSON nested past the limit is refused before the parser sees it; brackets inside
// strings (with escaped quotes) do not count.
TEST(JsonTest, LimitedParseRefusesDeepNesting) {
  // Depth counts the opening marks: nested(2, "[", "]") gives "[[]]".
  auto nested = [](int depth, const std::string& open, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  struct Case {
    std::string text;
    bool parses;
  };
  // The limit itself still parses and one more level does not, for arrays and objects alike. The
  // last row is shallow and fails only because a bracket is left open.
  const Case cases[] = {
      {nested(3, "[", "]"), true},
      {nested(json::kMaxClientDepth, "[", "]"), true},
      {nested(json::kMaxClientDepth + 1, "[", "]"), false},
      {"{\"data\":{\"x\":" + nested(100000, "[", "]") + "}}", false},
      {nested(json::kMaxClientDepth + 1, "{\"a\":", "}"), false},
      {"[\"" + nested(1000, "[", "]") + "\"]", true},
      {"[\"\\\"" + nested(1000, "[", "]") + "\"]", true},
      {"[[1]", false},
  };
  for (const auto& c : cases) {
    // Cut short because one row is over 200000 characters long.
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(json::tryParseLimited(c.text).has_value(), c.parses);
  }
  EXPECT_TRUE(json::tryParseLimited(nested(5, "[", "]"), 5).has_value());
  EXPECT_FALSE(json::tryParseLimited(nested(6, "[", "]"), 5).has_value());
}

}  // namespace
}  // namespace base
