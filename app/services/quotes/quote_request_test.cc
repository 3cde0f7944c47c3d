// The quote page's records and the rules that need no backend: slugs, totals, rows, stages,
// assignee order, the estimate notes, the procedure's description and the lead client's fields.
#include <gtest/gtest.h>

#include "app/services/clients/lead_clients.h"
#include "app/services/quotes/quote_portal_service.h"
#include "app/services/quotes/quote_request.h"
#include "app/services/quotes/quote_request_conversion.h"

namespace app {
namespace {

using base::Json;

TEST(CustomerFacingLinks, NormalizeSlugTrimsLowerCasesAndDashesWhiteSpaceRunsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"  Acme  Machine  Works ", "acme-machine-works"},
      {"Acme_Works", "acme_works"},
      {"   ", ""},
      {" Main Shop ", "main-shop"},
      {"A.B\t\nC", "a.b-c"},
      {"\u00c9COLE Caf\u00e9", "\u00e9cole-caf\u00e9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CustomerFacingLinks::normalizeSlug(in), out) << in;
}

TEST(CustomerFacingLinks, StaffHelpQuotesTheSlugAsTypedAndKeepsThePlaceholderLiteral) {
  EXPECT_EQ(CustomerFacingLinks::quoteNotFoundStaffHelp("My Shop"),
            "\u201cMy Shop\u201d is not a published quote website. /quote/{slug} is the public "
            "request-a-quote form (Support \u2192 Quote Website). It is not Baltrune Show and not "
            "client intake.");
}

TEST(QuotePortalService, RequestTotalIsExactToTheCent) {
  struct Case {
    std::int64_t quantity;
    double perUnit;
    double total;
  } cases[] = {{3, 0.1, 0.3},          {0, 500, 0},      {-2, 500, 0},
               {2, 1234.567, 2469.13}, {1, 2.675, 2.68}, {3, 99.999, 300.0}};
  for (const auto& c : cases)
    EXPECT_EQ(QuotePortalService::requestTotal(c.quantity, c.perUnit), c.total)
        << c.quantity << " x " << c.perUnit;
}

TEST(QuoteRequest, FromMapReadsDefaultsFlagsAndNumbers) {
  const auto r = QuoteRequest::fromMap({{"id", 7},
                                        {"needs_engineering", nullptr},
                                        {"not_designed", false},
                                        {"machine_quantity", 2.9},
                                        {"per_unit_amount", 100},
                                        {"estimate_id", nullptr}});
  EXPECT_EQ(r.id, 7);
  EXPECT_EQ(r.source, "customer");
  EXPECT_EQ(r.status, "new");
  EXPECT_EQ(r.requesterName, "");
  EXPECT_TRUE(r.needsEngineering) << "null reads as needing engineering";
  EXPECT_FALSE(r.notDesigned) << "only an explicit false reads false";
  EXPECT_EQ(r.machineQuantity, 2);
  EXPECT_EQ(r.perUnitAmount, 100.0);
  EXPECT_FALSE(r.estimateId);
  EXPECT_FALSE(r.requesterEmail);
  EXPECT_EQ(QuoteRequest::fromMap({{"id", 1}, {"per_unit_amount", "99.999"}}).perUnitAmount, 99.999)
      << "numeric columns may arrive as text";

  const Json bad[] = {Json::object(),
                      {{"id", "7"}},
                      {{"id", 1}, {"requester_name", 5}},
                      {{"id", 1}, {"needs_engineering", "yes"}}};
  for (const auto& row : bad)
    EXPECT_THROW(QuoteRequest::fromMap(row), std::invalid_argument) << row;
}

TEST(QuoteRequest, ComputedTotalPrefersTheStoredTotal) {
  EXPECT_EQ(
      QuoteRequest::fromMap(
          {{"id", 1}, {"request_total", 900}, {"per_unit_amount", 100}, {"machine_quantity", 5}})
          .computedTotal(),
      900.0);
  EXPECT_EQ(QuoteRequest::fromMap({{"id", 1}, {"per_unit_amount", 100}, {"machine_quantity", 5}})
                .computedTotal(),
            500.0);
  EXPECT_FALSE(QuoteRequest::fromMap({{"id", 1}, {"machine_quantity", 5}}).computedTotal());
}

TEST(QuotePortalConfig, FromMapDefaultsAndEnabledOnlyForTrue) {
  const auto c = QuotePortalConfig::fromMap({{"organization_name", "Acme"}, {"enabled", false}});
  EXPECT_EQ(c.organizationName, "Acme");
  EXPECT_FALSE(c.enabled);
  EXPECT_EQ(c.mode, "customer");
  EXPECT_EQ(c.slug, "");
  EXPECT_FALSE(QuotePortalConfig::fromMap({{"enabled", "true"}}).enabled);
  EXPECT_EQ(QuotePortalConfig::fromMap(Json::object()).organizationName, "Company");
  EXPECT_THROW(QuotePortalConfig::fromMap({{"headline", 3}}), std::invalid_argument);
}

TEST(PipelineStages, CleaningTrimsLowerCasesAndDropsBlanks) {
  EXPECT_EQ(cleanPipelineStages(Json::array({" Qualified ", "", "WON"})),
            (std::vector<std::string>{"qualified", "won"}));
  EXPECT_EQ(cleanPipelineStages(Json::array({"New", "new"})),
            (std::vector<std::string>{"new", "new"}));
  EXPECT_TRUE(cleanPipelineStages(Json::array()).empty());
  EXPECT_TRUE(cleanPipelineStages(Json("new, won")).empty());
  EXPECT_TRUE(cleanPipelineStages(Json()).empty());
  EXPECT_EQ(cleanPipelineStages(std::vector<std::string>{"  ", "\t"}).size(), 0u);
}

TEST(QuotePortalService, AssigneesSortByCodePoint) {
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"bob", "Alice"}, {"Alice", "bob"}},
      {{"alice", "Bob"}, {"Bob", "alice"}},
  };
  for (const auto& [in, out] : cases) {
    std::vector<QuoteAssignee> list;
    for (const auto& label : in) list.push_back({label, label + "-id"});
    QuotePortalService::sortAssignees(list);
    std::vector<std::string> labels;
    for (const auto& a : list) labels.push_back(a.label);
    EXPECT_EQ(labels, out);
  }
}

TEST(QuotePortalService, EstimateNotesCarryTheBasisAndTheRequestersParagraphs) {
  QuoteRequest one = QuoteRequest::fromMap({{"id", 1},
                                            {"requester_name", "Ann"},
                                            {"project_description", "Frame"},
                                            {"per_unit_amount", 1250},
                                            {"not_designed", false}});
  EXPECT_EQ(QuotePortalService::estimateNotes(one),
            "Requester: Ann\n\nBasis: 1 machine \u00d7 $1250.00 each = $1250.00 total.\n\n"
            "Project: Frame");
  one.requesterEmail = "ann@x.com";
  one.companyName = "Acme";
  one.responseNotes = "Lead time 6 weeks";
  one.notDesigned = true;
  EXPECT_EQ(QuotePortalService::estimateNotes(one),
            "Requester company: Acme\n\nRequester: Ann <ann@x.com>\n\nBasis: 1 machine \u00d7 "
            "$1250.00 each = $1250.00 total. Item not designed yet \u2014 engineering quote.\n\n"
            "Engineering notes: Lead time 6 weeks\n\nProject: Frame");
  QuoteRequest three = QuoteRequest::fromMap({{"id", 2},
                                              {"requester_name", "Bo"},
                                              {"requester_email", ""},
                                              {"machine_quantity", 3},
                                              {"per_unit_amount", 99.999},
                                              {"not_designed", false}});
  EXPECT_EQ(QuotePortalService::estimateNotes(three),
            "Requester: Bo\n\nBasis: 3 machines \u00d7 $100.00 each = $300.00 total.");
}

TEST(QuotePortalService, TheProcedureCarriesTitleAndQuantityInTheDescription) {
  QuoteSubmission s{
      .projectDescription = " Stainless ", .itemTitle = "Frame", .machineQuantity = 3};
  EXPECT_EQ(QuotePortalService::procedureDescription(s), "Frame\nMachines: 3\nStainless");
  s.itemTitle = "  ";
  s.machineQuantity = 1;
  EXPECT_EQ(QuotePortalService::procedureDescription(s), "Stainless");
}

TEST(QuoteRequestConversion, LeadNamesSplitAtWhiteSpaceRuns) {
  struct Case {
    const char* name;
    const char* first;
    std::optional<std::string> last;
  } cases[] = {{"Ann", "Ann", std::nullopt},
               {"Ann  Marie   Lee", "Ann", "Marie Lee"},
               {"Lead", "Lead", std::nullopt},
               {"Bo\tPark", "Bo", "Park"}};
  for (const auto& c : cases) {
    const auto split = splitLeadName(c.name);
    EXPECT_EQ(split.first, c.first) << c.name;
    EXPECT_EQ(split.last, c.last) << c.name;
  }
}

TEST(QuoteRequestConversion, ClientNumbers) {
  constexpr auto prefix = QuoteRequestConversion::kClientNumberPrefix;
  EXPECT_EQ(leadClientNumber(prefix, 35, 0), "QR-z-0");
  EXPECT_EQ(leadClientNumber(prefix, 36 * 36, 9998), "QR-100-9998");
}

}  // namespace
}  // namespace app
