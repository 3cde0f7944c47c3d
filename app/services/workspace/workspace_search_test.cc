// The workspace search: ranking, the screens a text finds, names of clients, jobs and parts from
// the local database, the role's limits, and a database that is not there.
#include "app/services/workspace/workspace_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/models/help_topic.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "base/run_loop.h"

namespace app {
namespace {

using Titles = std::vector<std::string>;

// Without a kind, the titles of all hits, in their order.
Titles titlesOf(const std::vector<SearchHit>& hits, std::optional<SearchKind> kind = {}) {
  Titles out;
  for (const auto& h : hits) {
    if (!kind || h.kind == *kind) out.push_back(h.title);
  }
  return out;
}

// The pointer leads into the given vector, so the vector must outlive it; null when no hit has
// that kind.
const SearchHit* firstOf(const std::vector<SearchHit>& hits, SearchKind kind) {
  for (const auto& h : hits) {
    if (h.kind == kind) return &h;
  }
  return nullptr;
}

class WorkspaceSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Role checks read this context, so the tests start as an owner and narrow the rights where
    // they need to.
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "owner"});
  }
  void TearDown() override {
    // Groups and context live in process-wide services and would otherwise carry over into the
    // next test.
    PermissionGroupService::instance().clear();
    AuthService::instance().setOrganizationContext(std::nullopt);
  }
  std::vector<SearchHit> search(const std::string& text) {
    // Drives the run loop until the search has finished, so tests can read the hits directly.
    return base::runUntil(WorkspaceSearchService::instance().search(text));
  }
  const WorkspaceSearchService& service = WorkspaceSearchService::instance();
};

TEST_F(WorkspaceSearchTest, Ranking) {
  const struct {
    const char* query;
    const char* candidate;
    int score;
  } cases[] = {
      {"Invoices", "Invoices", 100}, {" INVOICES ", "invoices", 100}, {"inv", "Invoices", 80},
      {"orders", "Build orders", 60}, {"used", "where-used", 60},     {"voices", "Invoices", 40},
      {"xyz", "Invoices", 0},          {"", "Invoices", 0},          {"a", " ", 0},
  };
  // The cases cover each score once or more, with case and outer blanks ignored, a hyphen as a
  // word boundary, and an empty query or blank candidate giving 0.
  for (const auto& c : cases) {
    EXPECT_EQ(WorkspaceSearchService::rank(c.query, c.candidate), c.score)
        << c.query << " / " << c.candidate;
  }
}

TEST_F(WorkspaceSearchTest, ScreensByTitleAndSynonymBestFirst) {
  const struct {
    const char* query;
    Titles first;
  } cases[] = {
      {"time", {"Timesheets", "Schedule"}},
      {"work orders", {"Jobs", "Build orders"}},
      {"orders", {"Build orders", "Purchase orders"}},
      {"Invoices", {"Invoices"}},
      {"   ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto hits = service.destinationsFor(c.query);
    Titles got = titlesOf(hits);
    // Only the leading titles are compared; further matches may follow. When fewer come than
    // expected, the resize changes nothing and the comparison fails.
    got.resize(std::min(got.size(), c.first.size()));
    EXPECT_EQ(got, c.first);
  }
  const auto time = service.destinationsFor("time");
  // Timesheets matches by title prefix, 80. Schedule matches through "time off", a prefix worth 80
  // less the 20 for a synonym.
  EXPECT_EQ(time[0].score, 80);
  EXPECT_EQ(time[1].score, 60);
  // Jobs and Build orders both have the exact synonym "work orders", 100 less 20, so the table's
  // order puts Jobs first.
  EXPECT_EQ(service.destinationsFor("work orders")[1].score, 80);
}

TEST_F(WorkspaceSearchTest, Names) {
  using S = std::optional<std::string>;
  // A stored "null" counts as no company, so the person's trimmed names are joined instead.
  EXPECT_EQ(WorkspaceSearchService::clientName(S("null"), S(" Ann "), S("Lee")), "Ann Lee");
  EXPECT_EQ(WorkspaceSearchService::clientName(S(" Acme "), S("Ann"), S("Lee")), "Acme");
  EXPECT_EQ(WorkspaceSearchService::clientName(S(" "), S("NULL"), std::nullopt),
            "Unnamed client");
  EXPECT_EQ(WorkspaceSearchService::firstNonEmpty({S(" "), S("Null"), std::nullopt, S(" 555 ")}),
            "555");
  EXPECT_EQ(WorkspaceSearchService::firstNonEmpty({S(""), std::nullopt}), std::nullopt);
}

TEST_F(WorkspaceSearchTest, ShortTextsFindNothing) {
  // After trimming these hold one, zero and one characters; the last shows that bytes are not what
  // is counted.
  for (const char* text : {"j", "   ", " é "}) EXPECT_TRUE(search(text).empty()) << text;
}

class LocalSearchTest : public WorkspaceSearchTest {
 protected:
  void SetUp() override {
    WorkspaceSearchTest::SetUp();
    // Each insert is waited for before the next. The rows reach the text "jo" by different
    // columns: notes, description, title and part number.
    auto& db = local_.db();
    db.insert("local_clients", {{"client_id", "c-ann"},
                                {"company_name", "null"},
                                {"first_name", " Ann "},
                                {"last_name", "Lee"},
                                {"city", " "},
                                {"phone", "555-0100"},
                                {"notes", "jojo"}})
        .get();
    // Has no name at all, for the "Unnamed client" fallback.
    db.insert("local_clients", {{"client_id", "c-none"}, {"notes", "jolly"}}).get();
    // Holds both SQL wildcard characters, for the test that they are matched literally.
    db.insert("local_clients", {{"client_id", "c-pct"}, {"company_name", "100%_sure"}}).get();
    db.insert("local_jobs", {{"job_id", "J1"}, {"title", ""}, {"client_id", "c-ann"},
                             {"description", "jo work"}, {"status", "pending"}})
        .get();
    db.insert("local_jobs", {{"job_id", "J2"}, {"title", "Jog wheel"}, {"status", "done"}}).get();
    db.insert("local_parts", {{"part_id", "p-1"}, {"description", "jo bracket"}}).get();
    db.insert("local_parts", {{"part_id", "p-2"}, {"part_number", "JO-77"}}).get();
  }
  testing::ManagedDatabase local_;
};

TEST_F(LocalSearchTest, HitsComeInBlocksWithTheirRoutesAndExtras) {
  const auto hits = search("  jo ");
  std::vector<SearchKind> kinds;
  for (const auto& h : hits) {
    // Records a kind when it differs from the one before, so a kind whose hits were split into two
    // blocks would appear twice.
    if (kinds.empty() || kinds.back() != h.kind) kinds.push_back(h.kind);
  }
  EXPECT_EQ(kinds, (std::vector<SearchKind>{SearchKind::destination, SearchKind::client,
                                            SearchKind::job, SearchKind::part, SearchKind::help}));
  EXPECT_EQ(titlesOf(hits, SearchKind::client), (Titles{"Unnamed client", "Ann Lee"}));
  auto named = [&](const std::string& title) {
    // Dereferences the result at once, so the title asked for must be among the hits.
    return &*std::find_if(hits.begin(), hits.end(), [&](auto& h) { return h.title == title; });
  };
  const SearchHit* ann = named("Ann Lee");
  // The city is a single blank, so the subtitle moves on to the phone.
  EXPECT_EQ(ann->subtitle, "555-0100");
  EXPECT_EQ(ann->route, "/ClientInfo");
  ASSERT_EQ(ann->extra.size(), 2u);
  EXPECT_EQ(ann->extra[0], (std::pair<std::string, base::Json>{"clientIDInfo", "c-ann"}));
  // The inserted row names no primary id, so just the key is checked.
  EXPECT_EQ(ann->extra[1].first, "clientPrimaryID");
  EXPECT_EQ(titlesOf(hits, SearchKind::job), (Titles{"Untitled job", "Jog wheel"}));
  const SearchHit* job = firstOf(hits, SearchKind::job);
  EXPECT_EQ(job->subtitle, "Ann Lee");
  EXPECT_EQ(job->route, "/clientOskendelWithMaterials");
  // The title shown is "Untitled job", while the extra keeps the empty stored title.
  EXPECT_EQ(job->extra, (NavParams{{"jobID", "J1"}, {"clientID", "c-ann"}, {"jobTitle", ""}}));
  EXPECT_EQ(titlesOf(hits, SearchKind::part), (Titles{"JO-77", "Part"}));
  const SearchHit* part = named("Part");
  EXPECT_EQ(part->subtitle, "jo bracket");
  EXPECT_EQ(part->extra, (NavParams{{"partIDInfo", "p-1"}}));
}

TEST_F(LocalSearchTest, EachSourceGivesAtMostSixAndHelpComesLast) {
  // Nine matching clients, three more than one source may give.
  for (int i = 0; i < 9; ++i) {
    local_.db().insert("local_clients", {{"client_id", "h" + std::to_string(i)}, {"city", "how"}})
        .get();
  }
  const auto hits = search("how");
  EXPECT_EQ(titlesOf(hits, SearchKind::client).size(), 6u);
  // Stops the test here when nothing was found, since back() needs a hit.
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.back().kind, SearchKind::help);
  const SearchHit* help = firstOf(hits, SearchKind::help);
  EXPECT_EQ(help->route, "/help");
  EXPECT_EQ(help->extra, (NavParams{{"q", help->title}}));
  EXPECT_LE(titlesOf(hits, SearchKind::help).size(), 6u);
}

TEST_F(LocalSearchTest, WildcardsAndLongTextsAreMatchedAsText) {
  // Read as wildcards, "%_" would match every client with any text; as plain text it is in one
  // name.
  EXPECT_EQ(titlesOf(search("%_"), SearchKind::client), (Titles{"100%_sure"}));
  EXPECT_TRUE(search(std::string(500, 'j')).empty());
}

TEST_F(LocalSearchTest, ARoleWithoutTheJobsAreaGetsNoJobsNorItsScreens) {
  // The group lists clients, parts and the dashboard but no jobs area, and it decides although the
  // context's role is owner.
  PermissionGroup group{.id = "g1",
                        .organizationId = "org-1",
                        .levels = {{AppArea::navClients, AreaAccessLevel::view},
                                   {AppArea::navParts, AreaAccessLevel::view},
                                   {AppArea::navDashboard, AreaAccessLevel::view}}};
  PermissionGroupService::instance().setGroups({group}, group);
  const auto hits = search("jo");
  EXPECT_TRUE(titlesOf(hits, SearchKind::job).empty());
  EXPECT_FALSE(titlesOf(hits, SearchKind::client).empty());
  // As an owner this text finds both Timesheets and Schedule, so their absence comes from the
  // role.
  const Titles screens = titlesOf(service.destinationsFor("time"));
  EXPECT_EQ(std::count(screens.begin(), screens.end(), "Timesheets"), 0);
  EXPECT_EQ(std::count(screens.begin(), screens.end(), "Schedule"), 0);
  EXPECT_TRUE(titlesOf(service.destinationsFor("jobs")).empty());
}

TEST_F(WorkspaceSearchTest, WithoutTheLocalDatabaseScreensAndHelpRemain) {
  // This fixture opens no database; the reset also drops a manager that an earlier test may have
  // left behind.
  SQLiteManager::resetForTesting();
  const auto hits = search("invoice");
  EXPECT_EQ(hits.front().title, "Invoices");
  for (const auto& h : hits) {
    // The three database sources must come back empty without failing the whole search.
    EXPECT_TRUE(h.kind == SearchKind::destination || h.kind == SearchKind::help) << h.title;
  }
  EXPECT_NE(firstOf(hits, SearchKind::help), nullptr);
}

}  // namespace
}  // namespace app
