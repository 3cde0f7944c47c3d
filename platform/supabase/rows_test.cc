// Pages of rows read in place: the same values as the tree reader gives for the same text, and
// answers that are not a list of rows failing the read, through every way of reading a list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_loop.h"
#include "platform/http/testing/local_server.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/supabase_client.h"

namespace supabase {
namespace {

using base::Json;
using http::testing::LocalServer;

// Nested objects and arrays, escapes, integers at and past the 64-bit edges, reals, nulls, a key
// given twice, rows lacking columns and a row that is not an object.
constexpr char kPage[] = R"([
  {"id": 1, "title": "Boiler \"swap\"\n\ttab \u00e9\u4e2d \ud83d\ude00 \\ /", "n": null,
   "nested": {"a": [1, 2.5, "x", null, true, {"deep": []}], "b": {}},
   "big": 9223372036854775807, "small": -9223372036854775808, "unsigned": 18446744073709551615,
   "huge": 18446744073709551616, "bigger": -9223372036854775809, "real": 1.5e300,
   "tiny": 5e-324, "whole": 3.0, "zero": 0, "neg": -12, "empty": "", "dup": 1, "dup": 2},
  {"id": 2},
  {},
  [1, 2],
  "text"
])";

TEST(RowsTest, APageReadsAsTheTreeReaderReadsTheSameText) {
  const Rows rows = parseRows(kPage);
  const Json tree = Json::parse(kPage);
  ASSERT_EQ(rows.size(), tree.size());
  // dump() tells integers from reals (3 from 3.0), which == does not.
  EXPECT_EQ(rows.toJson().dump(), tree.dump());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].toJson().dump(), tree[i].dump()) << i;
    EXPECT_EQ(rows[i].isObject(), tree[i].is_object()) << i;
    if (!tree[i].is_object()) continue;
    for (const auto& [key, value] : tree[i].items()) {
      auto v = rows[i].find(key);
      ASSERT_TRUE(v) << key;
      EXPECT_EQ(v->typeName(), std::string(value.type_name())) << key;
      EXPECT_EQ(v->isInteger(), value.is_number_integer()) << key;
      EXPECT_EQ(v->toJson().dump(), value.dump()) << key;
    }
  }
  const Row& first = rows[0];
  EXPECT_EQ(first.find("title")->string(), "Boiler \"swap\"\n\ttab é中 😀 \\ /");
  EXPECT_EQ(first.find("big")->integer(), INT64_MAX);
  EXPECT_EQ(first.find("small")->integer(), INT64_MIN);
  EXPECT_EQ(first.find("unsigned")->kind(), JsonView::Kind::kUnsigned);
  EXPECT_EQ(first.find("huge")->kind(), JsonView::Kind::kReal);
  EXPECT_EQ(first.find("whole")->kind(), JsonView::Kind::kReal);
  EXPECT_EQ(first.find("dup")->integer(), 2);
  EXPECT_TRUE(first.find("n")->isNull());
  EXPECT_FALSE(first.find("missing"));
  EXPECT_FALSE(rows[1].find("title"));
  EXPECT_FALSE(rows[3].find("id"));
}

// Each typed read of a member gives what base::json::optional gives for the same text, a wrong
// kind failing alike, read from the object or from its members laid out; a row that is not an
// object has no members.
TEST(RowsTest, TypedMembersFollowTheTreeReadersRules) {
  const Rows rows = parseRows(kPage);
  const Json tree = Json::parse(kPage);
  auto same = [](auto readView, auto readTree, const std::string& key) {
    std::optional<decltype(readTree())> fromTree;
    std::optional<decltype(readView())> fromView;
    try {
      fromTree = readTree();
    } catch (const base::JsonTypeError&) {
    }
    try {
      fromView = readView();
    } catch (const base::JsonTypeError&) {
    }
    EXPECT_EQ(fromView.has_value(), fromTree.has_value()) << key << ": one of them threw";
    if (fromView && fromTree) EXPECT_EQ(*fromView, *fromTree) << key;
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> keys = {"missing"};
    if (tree[i].is_object())
      for (const auto& item : tree[i].items()) keys.push_back(item.key());
    for (const std::string& key : keys) {
      const JsonView v = rows[i].value();
      const MemberTable laidOut(v);
      const Json& t = tree[i];
      same([&] { return optionalMember<bool>(v, key); },
           [&] { return base::json::optional<bool>(t, key); }, key);
      same([&] { return optionalColumn<std::int64_t>(rows[i], key); },
           [&] { return base::json::optional<std::int64_t>(t, key); }, key);
      same([&] { return optionalMember<int>(v, key); },
           [&] { return base::json::optional<int>(t, key); }, key);
      same([&] { return optionalMember<double>(v, key); },
           [&] { return base::json::optional<double>(t, key); }, key);
      same([&] { return optionalMember<std::string>(v, key); },
           [&] { return base::json::optional<std::string>(t, key); }, key);
      same([&] { return laidOut.get<std::int64_t>(key); },
           [&] { return base::json::optional<std::int64_t>(t, key); }, key);
      same([&] { return laidOut.get<std::string>(key); },
           [&] { return base::json::optional<std::string>(t, key); }, key);
      same([&] { return laidOut.get<double>(key); },
           [&] { return base::json::optional<double>(t, key); }, key);
    }
  }
  EXPECT_EQ(optionalColumn<std::int64_t>(rows[0], "dup"), 2);
  EXPECT_EQ(optionalColumn<std::string>(rows[0], "n"), std::nullopt);
  EXPECT_THROW(optionalColumn<std::int64_t>(rows[0], "whole"), base::JsonTypeError);
  EXPECT_EQ(optionalColumn<double>(rows[0], "neg"), -12.0);
  EXPECT_EQ(MemberTable(rows[0].value()).get<int>("dup"), 2);
}

TEST(RowsTest, RowsKeepTheirPageAfterTheListIsGone) {
  Row kept;
  {
    Rows rows = parseRows(R"([{"name": "Ann"}, {"name": "Bob"}])");
    kept = rows[1];
  }
  EXPECT_EQ(kept.find("name")->string(), "Bob");
  EXPECT_EQ(Row::fromJson(Json{{"a", Json::array({1, 2.0})}}).toJson().dump(), R"({"a":[1,2.0]})");
}

// A fake backend whose answer to every read is the body given.
class BadAnswerTest : public ::testing::Test {
 protected:
  BadAnswerTest()
      : server_([this](SoupServerMessage* msg, const std::string&) {
          const std::string& body = asked_++ == 0 && !first_.empty() ? first_ : body_;
          LocalServer::respond(msg, 200, "application/json; charset=utf-8", body);
        }),
        client_(SupabaseClient::create(server_.url("/"), "anon-key")) {}
  ~BadAnswerTest() override { client_->dispose(); }

  // What each way of reading a list fails with (empty: it did not fail).
  std::vector<std::string> failures() {
    auto q = [&] { return client_->from("jobs").select("*"); };
    std::vector<std::string> out;
    auto note = [&](auto future) {
      try {
        base::runUntil(future);
        out.push_back("");
      } catch (const std::exception& e) {
        out.push_back(e.what());
      }
    };
    note(q().list());
    note(q().listAll());
    note(q().listByKeys({"id"}));
    handled_ = 0;
    note(q().forEachPageByKeys({"id"}, [this](Rows) {
      ++handled_;
      return base::readyFuture();
    }));
    return out;
  }

  std::string body_;
  std::string first_;  // the first answer, when set
  int asked_ = 0;
  int handled_ = 0;
  LocalServer server_;
  std::shared_ptr<SupabaseClient> client_;
};

TEST_F(BadAnswerTest, AnswersThatAreNotAListOfRowsFailTheRead) {
  struct Case {
    const char* name;
    std::string body;
    const char* error;
  };
  const Case cases[] = {
      {"truncated", R"([{"id": 1, "title": "Boil)", "The answer is not JSON"},
      {"invalid UTF-8", "[{\"id\": 1, \"title\": \"Bo\xff\xfeiler\"}]", "The answer is not JSON"},
      {"an object", R"({"id": 1})", "The answer is not a list of rows"},
      {"a number", "42", "The answer is not a list of rows"},
      {"50 MB", "[" + std::string(50u << 20, ' ') + "]", "Body longer than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    body_ = c.body;
    for (const std::string& failure : failures())
      EXPECT_NE(failure.find(c.error), std::string::npos) << failure;
    EXPECT_EQ(handled_, 0);
  }
  // A good page whose last row names the next page: the bad one after it is not handed on.
  first_ = R"([{"id": 1}])";
  body_ = R"([{"id": 2},)";
  asked_ = 0;
  int pages = 0;
  auto read = client_->from("jobs").select("*").forEachPageByKeys(
      {"id"},
      [&](Rows page) {
        ++pages;
        EXPECT_EQ(page.size(), 1u);
        return base::readyFuture();
      },
      1);
  EXPECT_THROW(base::runUntil(read), PostgrestException);
  EXPECT_EQ(pages, 1);
}

}  // namespace
}  // namespace supabase
