/*
 * Checks router lookup from a build context by pumping small widget trees and recording what each
 * builder sees. Builders write the routers they find into locals of the test, which are compared
 * after pumpWidget has built the tree. A failed lookup is read back from the tester's collected
 * errors.
 */
#include "engine/router/router_scope.h"

#include <gtest/gtest.h>

#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"

namespace ui {
namespace {

struct LeafProps {
  static constexpr const char* kind = "Leaf";
  std::string text;
};
Widget Leaf(std::string text) {
  return make<Primitive<LeafProps>>(LeafProps{std::move(text)});
}

std::shared_ptr<Router> makeRouter(std::string initial) {
  RouterConfig config;
  config.routes = {{"Home", "/", nullptr}, {"Jobs", "/jobs", nullptr}};
  config.initialLocation = std::move(initial);
  return std::make_shared<Router>(std::move(config));
}

TEST(RouterScopeTest, ViewsBelowReachTheNearestRouter) {
  auto outer = makeRouter("/");
  auto inner = makeRouter("/jobs");
  WidgetTester tester;
  Router* seenOuter = nullptr;
  Router* seenInner = nullptr;
  // Starts as a non-null dummy that is never dereferenced, so the null check below proves that the
  // builder ran and maybeOf returned null.
  Router* seenNone = reinterpret_cast<Router*>(1);
  tester.pumpWidget(make<Primitive<LeafProps>>(
      LeafProps{"root"},
      std::vector<Widget>{Builder({.builder =
                                       [&](BuildContext& c) {
                                         seenNone = Router::maybeOf(c);
                                         return Leaf("none");
                                       }}),
                          make<RouterScope>(outer, Builder({.builder = [&](BuildContext& c) {
                                              seenOuter = &Router::of(c);
                                              return make<RouterScope>(
                                                  inner, Builder({.builder = [&](BuildContext& c2) {
                                                    seenInner = &Router::of(c2);
                                                    return Leaf(Router::of(c2).location());
                                                  }}));
                                            }}))}));
  EXPECT_EQ(seenNone, nullptr);
  EXPECT_EQ(seenOuter, outer.get());
  EXPECT_EQ(seenInner, inner.get());
  EXPECT_TRUE(tester.exists(find::text("/jobs")));
  EXPECT_TRUE(tester.takeErrors().empty());
}

TEST(RouterScopeTest, OfWithoutARouterIsAnError) {
  WidgetTester tester;
  tester.pumpWidget(Builder({.builder = [](BuildContext& c) {
    Router::of(c);
    return Leaf("unreachable");
  }}));
  // of() throws before the Leaf is returned, so its text never appears and the exception's message
  // turns up among the tester's errors.
  EXPECT_FALSE(tester.exists(find::text("unreachable")));
  auto errors = tester.takeErrors();
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("no router"), std::string::npos);
}

}  // namespace
}  // namespace ui
