// Document locations, and document screens opening one another through the app's own router,
// whose stand-in screens show the parameters they receive.
#include "app/services/documents/document_navigation.h"

#include <gtest/gtest.h>

#include "app/estimates/estimate_detail_widget.h"
#include "app/invoices/invoice_detail_widget.h"
#include "app/wexloom/nav/router_test_support.h"
#include "app/widgets/not_available_screen.h"
#include "engine/router/location.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Each row compares the whole location text, so a change in parameter order, number format or
// encoding fails here.
TEST(DocumentLocationTest, WritesTheLinkSafeParametersInOrder) {
  struct Case {
    const char* name;
    NavParams params;
    const char* want;
  } cases[] = {
      {"no parameters", {}, "/cycle-count"},
      {"only a none", {{"sessionId", nullptr}}, "/cycle-count"},
      {"numbers and flags",
       {{"estimateId", 42}, {"draft", true}, {"sent", false}, {"rate", 1.5}},
       "/cycle-count?estimateId=42&draft=true&sent=false&rate=1.5"},
      {"lists, maps and empty texts left out",
       {{"a", ""}, {"lines", {1, 2}}, {"m", {{"k", 1}}}, {"clientId", 7}},
       "/cycle-count?clientId=7"},
      {"a blank is a plus",
       {{"clientName", "Smith & Sons"}},
       "/cycle-count?clientName=Smith+%26+Sons"},
      {"marks kept, the rest encoded as UTF-8",
       {{"q", "-_.!~*'()"}, {"r", "a/b?c=d#e%"}, {"s", "Café"}, {"k y", "1"}},
       "/cycle-count?q=-_.!~*'()&r=a%2Fb%3Fc%3Dd%23e%25&s=Caf%C3%A9&k+y=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(documentLocation("/cycle-count", c.params), c.want);
  }
  // The router reads back the same texts.
  const auto query =
      Location::parse(documentLocation("/x", {{"r", "a/b?c=d#e%"}, {"s", "Café & co"}}))
          .queryParameters();
  // Parsing undoes the encoding: "Café & co" travels as Caf%C3%A9+%26+co and comes back unchanged,
  // so a value may hold "&", "?" or "#" without cutting the query short.
  EXPECT_EQ(query, (std::map<std::string, std::string>{{"r", "a/b?c=d#e%"}, {"s", "Café & co"}}));
}

// Screens opened on the app's router, which starts on the estimate list.
struct Harness : testing::RouterHarness {
  // Settles at once, so the list's title can be found as soon as a test asks for a context.
  Harness() : RouterHarness("/estimates") { settle(); }
  // A context inside the stand-in screen of className (its title shows more than once).
  BuildContext& screen(const std::string& className) {
    auto found = t.findAll(text(screenTitle(className)));
    if (found.empty()) throw std::logic_error("no screen " + className);
    return *found.front();
  }
  // A context inside the estimate list, through its title.
  BuildContext& list() {
    auto found = t.findAll(text("All Estimates"));
    // Throwing names what is missing; front() on an empty result would be undefined behaviour.
    if (found.empty()) throw std::logic_error("no estimate list");
    return *found.front();
  }
  // Gives the locations from the bottom page to the top one, queries included, so a page opened
  // with the wrong link parameters fails the comparison as well as a wrong page.
  std::vector<std::string> stack() const {
    std::vector<std::string> out;
    for (const RouterPage& p : router->pages()) out.push_back(p.state.location);
    return out;
  }
};

TEST(DocumentNavigationTest, PushCarriesEveryParameterAndReturnsTheResult) {
  Harness h;
  // The four values cover both ways of travelling: the number and the text fit into the link,
  // while the list and the null can be seen only in the extra.
  auto closed = DocumentNavigation::pushDocument(
      h.list(), "/estimate-detail",
      {{"estimateId", 42}, {"note", "two words"}, {"tiers", {"good", "best"}}, {"none", nullptr}});
  h.settle();
  EXPECT_EQ(h.stack(), (std::vector<std::string>{"/estimates",
                                                 "/estimate-detail?estimateId=42&note=two+words"}));
  EXPECT_EQ(h.router->current().extra, (base::Json{{"estimateId", 42},
                                                   {"note", "two words"},
                                                   {"tiers", {"good", "best"}},
                                                   {"none", nullptr}}));
  // The screen's own field is checked too, which shows that the parameter was read and not merely
  // delivered.
  EXPECT_EQ(h.t.widget<EstimateDetailWidget>(byType<EstimateDetailWidget>()).estimateId, 42);

  // The popped value completes the future that the push returned. It arrives in a std::any, so the
  // cast must name exactly the type given to pop: std::string here, as a string literal would be
  // stored as const char*.
  h.router->pop(std::string("saved"));
  h.settle();
  ASSERT_TRUE(closed.isReady());
  EXPECT_EQ(std::any_cast<std::string>(closed.get()), "saved");
  EXPECT_EQ(h.stack(), std::vector<std::string>{"/estimates"});

  // No parameters: the path alone and an empty extra object.
  auto cycleCount =
      DocumentNavigation::pushDocument(h.list(), "/cycle-count", {});
  h.settle();
  EXPECT_EQ(h.router->location(), "/cycle-count");
  // An empty object is expected, not a null, so a screen opened without parameters still receives
  // an object to look its keys up in.
  EXPECT_EQ(h.router->current().extra, base::Json::object());
}

TEST(DocumentNavigationTest, AListReachesTheScreenOnlyThroughTheExtra) {
  Harness h;
  auto build =
      DocumentNavigation::pushDocument(h.list(), "/build-orders/new",
                                       {{"bomId", 15}, {"selectedOptionalLineIds", {4, 5}}});
  h.settle();
  EXPECT_EQ(h.router->location(), "/build-orders/new?bomId=15");
  // The location holds 15 but neither 4 nor 5, so the extra is the only carrier of the chosen
  // lines.
  EXPECT_EQ(h.router->current().extra["selectedOptionalLineIds"], base::Json({4, 5}));
}

TEST(DocumentNavigationTest, ReplaceLeavesTheEditorOffTheStackAndGoReplacesIt) {
  Harness h;
  auto opened =
      DocumentNavigation::pushDocument(h.list(), "/create-estimate", {});
  h.settle();
  EXPECT_EQ(h.stack(), (std::vector<std::string>{"/estimates", "/create-estimate"}));

  // The context is taken from the save button, so the call starts inside the very page that it
  // removes.
  auto detail = DocumentNavigation::replaceDocument(
      *h.t.findAll(byKey(ValueKey("estimate-save"))).front(), {{"estimateId", 43}});
  h.settle();
  // The list stays underneath: replace swaps the top page only, unlike the go call further down.
  EXPECT_EQ(h.stack(), (std::vector<std::string>{"/estimates", "/estimate-detail?estimateId=43"}));
  EXPECT_EQ(h.t.widget<EstimateDetailWidget>(byType<EstimateDetailWidget>()).estimateId, 43);
  h.router->pop();
  h.settle();
  EXPECT_EQ(h.stack(), std::vector<std::string>{"/estimates"});
  // The editor's push has completed as well, although its page left by replacement and was not
  // itself popped, so a caller awaiting it is not left hanging.
  EXPECT_TRUE(opened.isReady());

  auto invoice = DocumentNavigation::pushDocument(h.list(), "/invoice-detail",
                                                  {{"invoiceId", 6}});
  h.settle();
  // The path stays the same while the invoice changes from 6 to 7, so the last expectation shows
  // that the screen took the new number and did not keep the old one.
  DocumentNavigation::goDocument(h.t.findOne(byType<InvoiceDetailWidget>()), "/invoice-detail",
                                 {{"invoiceId", 7}, {"lines", {1}}});
  h.settle();
  // A single entry remains: go dropped the estimate list along with invoice 6.
  EXPECT_EQ(h.stack(), std::vector<std::string>{"/invoice-detail?invoiceId=7"});
  EXPECT_EQ(h.router->current().extra, (base::Json{{"invoiceId", 7}, {"lines", {1}}}));
  EXPECT_EQ(h.t.widget<InvoiceDetailWidget>(byType<InvoiceDetailWidget>()).invoiceId, 7);
}

}  // namespace
}  // namespace app
