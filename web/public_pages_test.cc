// Which addresses are public pages (nothing that needs a sign-in), and the location handed to
// the router.
#include "web/public_pages.h"

#include <gtest/gtest.h>

#include "engine/testing/widget_tester.h"

namespace web {
namespace {

TEST(PublicPagesTest, OnlyThePublicRoutesArePages) {
  struct Case {
    const char* path;
    bool page;
  } cases[] = {
      {"/portal/0123abc", true},
      {"/machine/tok", true},
      {"/quote/acme-repairs", true},
      {"/book/acme", true},
      {"/portal/", false},
      {"/portal", false},
      {"/portal/a/b", false},
      {"/jobs", false},
      {"/admin", false},
      {"/", false},
      {"/LoginPage", false},
      {"/help", false},
      {"/s/shop", true},
      {"/s/shop/p/press", true},
      {"/s/shop/cart", true},
      {"/embed/show/shop", true},
      {"/embed/show/shop/press", true},
      {"/s/", false},
      {"/s/shop/p", false},
      {"/s/shop/x/press", false},
      {"/s//cart", false},
      {"/embed/show/a/b/c", false},
      {"/quote-requests", false},
      {"/quote-requests/1", false},
      {"/machines/1", false},
      {"/booking-availability", false},
      {"/portalx/a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPublicPagePath(c.path), c.page) << c.path;
}

TEST(PublicPagesTest, TheLocationKeepsTheQueryAndEncodesTheSegment) {
  EXPECT_EQ(locationOf({.path = "/portal/abc"}), "/portal/abc");
  EXPECT_EQ(locationOf({.path = "/portal/abc", .query = {{"estimate", "512"}, {"paid", "1"}}}),
            "/portal/abc?estimate=512&paid=1");
  EXPECT_EQ(locationOf({.path = "/quote/a b?#"}), "/quote/a%20b%3F%23");
}

// A page's router holds the public routes only: a screen that needs a sign-in is no route there,
// whether the address asks for it or the page goes to it.
TEST(PublicPagesTest, ThePagesRouterReachesNoOtherScreen) {
  for (const char* path : {"/jobs", "/admin", "/LoginPage", "/quote-requests", "/onboarding"}) {
    ui::WidgetTester t;
    t.pumpWidget(publicPageRoot(path));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(ui::find::text(std::string("No route for ") + path))) << path;
  }
}

}  // namespace
}  // namespace web
