#include "base/json.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(JsonTest, IntegersAndRealsStayDistinct) {
  auto j = Json::parse(R"({"a": 3, "b": 3.0, "c": 12345678901234})");
  EXPECT_TRUE(json::isInteger(j["a"]));
  EXPECT_TRUE(json::isReal(j["b"]));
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
  EXPECT_THROW(json::optional<std::string>(obj, "n"), JsonTypeError);
  EXPECT_FALSE(json::tryParse("{bad").has_value());
}

}  // namespace
}  // namespace base
