/*
 * Checks the helpers that decide how a call is handled: query decoding, route matching,
 * credentials from headers or query, and the HTTP status for an SQL error state.
 */
#include <gtest/gtest.h>

#include "backend/server/core/caller.h"
#include "backend/server/core/http.h"
#include "backend/server/core/router.h"

namespace backend {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Decoding must come after the split at & and =: in "eq.a%3Db" the %3D becomes a = inside the
// value and starts no new pair. A name without = gets an empty value, and the empty piece in &&
// gives no pair.
TEST(QueryString, DecodesInOrderKeepingRepeats) {
  EXPECT_EQ(parseQueryString("a=1&b=x+y&a=%2C%28q%29&flag&&c="),
            (Pairs{{"a", "1"}, {"b", "x y"}, {"a", ",(q)"}, {"flag", ""}, {"c", ""}}));
  EXPECT_EQ(parseQueryString("name=eq.a%3Db"), (Pairs{{"name", "eq.a=b"}}));
  EXPECT_EQ(parseQueryString(""), Pairs{});
}

TEST(Router, LongestPrefixOnSegmentBoundaries) {
  Router router;
  auto tag = [](int n) { return [n](Context&) { return Response::empty(200 + n); }; };
  router.add("/rest/v1", tag(1));
  router.add("/rest/v1/rpc", tag(2));
  // Added with a trailing slash, but the match below expects the prefix without it and "/token" as
  // the rest.
  router.add("/auth/v1/", tag(3));
  // "/rest/v1x" begins with the text of a route, but its segment goes on past it, so it must match
  // nothing.
  struct Case {
    const char* path;
    const char* prefix;  // nullptr: no route
    const char* subpath;
  } cases[] = {
      {"/rest/v1/items", "/rest/v1", "/items"}, {"/rest/v1", "/rest/v1", ""},
      {"/rest/v1/rpc/f", "/rest/v1/rpc", "/f"}, {"/rest/v1x", nullptr, ""},
      {"/auth/v1/token", "/auth/v1", "/token"}, {"/", nullptr, ""},
  };
  for (const auto& c : cases) {
    std::string sub;
    auto* r = router.match(c.path, sub);
    if (!c.prefix) {
      EXPECT_EQ(r, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(r, nullptr) << c.path;
    EXPECT_EQ(r->prefix, c.prefix);
    EXPECT_EQ(sub, c.subpath);
  }
}

TEST(Request, BearerAndApiKey) {
  Request r;
  r.headers["authorization"] = "Bearer  tok ";
  // The query's key counts only while there is no apikey header; the one set below takes over.
  r.query = {{"apikey", "fromquery"}};
  EXPECT_EQ(r.bearerToken(), "tok");
  EXPECT_EQ(r.apiKey(), "fromquery");
  r.headers["apikey"] = "fromheader";
  EXPECT_EQ(r.apiKey(), "fromheader");
  r.headers["authorization"] = "Basic abc";
  EXPECT_EQ(r.bearerToken(), std::nullopt);
}

TEST(SqlStateStatus, FollowsTheDialect) {
  // 42501 depends on the caller: 401 when anonymous, 403 otherwise. PT402 expects the 402 in its
  // own text.
  struct Case {
    const char* state;
    bool anonymous;
    int status;
  } cases[] = {
      {"23505", false, 409}, {"23503", false, 409}, {"23514", false, 400}, {"42P10", false, 400},
      {"42703", false, 400}, {"22P02", false, 400}, {"42501", true, 401},  {"42501", false, 403},
      {"42P01", false, 404}, {"42883", false, 404}, {"P0001", false, 400}, {"PT402", false, 402},
      {"08006", false, 503}, {"40001", false, 500}, {"57014", false, 500},
  };
  for (const auto& c : cases)
    EXPECT_EQ(statusForSqlState(c.state, c.anonymous), c.status) << c.state;
}

}  // namespace
}  // namespace backend
