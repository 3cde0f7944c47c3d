/*
 * Turns a typed text into hits from a fixed table of screens, the client, job and part tables of
 * the local database, and the help catalogue. search() trims the text, starts the three database
 * coroutines, scores the screens while those are pending, and then joins the blocks in a fixed
 * order. The row mappers turn database rows into hits with the route and extra their screen is
 * opened with. Screens and database sources ask canSee() first, so an area closed to the role
 * costs no query.
 */
#include "app/services/workspace/workspace_search.h"

#include <algorithm>
#include <exception>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/models/help_topic.h"
#include "app/navigation/route_areas.h"
#include "app/services/identity/role_access_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"

namespace app {
namespace {

// The title is scored in full; the synonyms are tried in their listed order when the title does
// not match at all.
struct Destination {
  const char* title;
  const char* path;
  std::vector<const char*> synonyms;
};

const std::vector<Destination>& destinations() {
  // Built on first use and never freed, so the reference stays valid through process exit. The
  // order of the rows matters: it decides between screens of equal score.
  static const auto* list = new std::vector<Destination>{
      {"Home", "/Dashboard", {"dashboard", "today", "start"}},
      {"Clients", "/ClientList", {"customers", "contacts"}},
      {"Jobs", "/jobs", {"work orders", "tickets"}},
      {"Schedule", "/schedule", {"calendar", "time off", "vacation", "sick", "pto", "time card"}},
      {"Job calendar", "/calendar", {"dispatch", "diary"}},
      {"Inventory", "/PartList", {"parts", "stock"}},
      {"Cycle count", "/cycle-count", {"stocktake", "count"}},
      {"Make", "/make", {"manufacturing", "shop floor"}},
      {"BOMs", "/boms", {"bill of materials", "assemblies"}},
      {"Build orders", "/build-orders", {"work orders", "wo"}},
      {"Engineering changes", "/engineering-changes", {"eco"}},
      {"Change requests", "/engineering-change-requests", {"ecr"}},
      {"Returns", "/rmas", {"rma", "warranty return"}},
      {"Part sourcing", "/part-sourcing", {"pricing", "obsolete"}},
      {"Finance", "/finance", {"money", "accounting"}},
      {"Invoices", "/invoices", {"bills", "billing"}},
      {"Quotes", "/estimates", {"estimates", "proposals"}},
      {"Purchase orders", "/purchase-orders", {"po", "buying"}},
      {"Suppliers", "/suppliers", {"vendors"}},
      {"Expenses", "/expense-receipts", {"receipts", "spend"}},
      {"Timesheets", "/timesheets", {"hours", "time cards"}},
      {"Reports", "/reports", {"analytics", "kpi"}},
      {"Team", "/Admin", {"staff", "users", "employees"}},
      {"Settings", "/settings", {"preferences", "configuration"}},
      {"Help", "/help", {"support", "how do i"}},
  };
  return *list;
}

std::string folded(std::string_view text) {
  return toLowerText(trimText(text));
}

// Hyphen, underscore and slash end a word just as white space does, so "used" starts a word in
// "where-used".
bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '-' ||
         c == '_' || c == '/';
}

// A path that belongs to no area is open to every role.
bool canSee(std::string_view path) {
  auto area = areaForPath(path);
  return !area || RoleAccessService::instance().can(*area);
}

// Compares the whole text, so callers trim first; a name that merely contains "null" is kept.
bool readsNull(const std::string& text) {
  return toLowerText(text) == "null";
}

std::vector<SearchHit> clientHits(const std::vector<GetClientsRow>& rows) {
  std::vector<SearchHit> out;
  for (const auto& row : rows) {
    if (out.size() == WorkspaceSearchService::kPerSource) break;
    SearchHit hit{.kind = SearchKind::client,
                  .title = WorkspaceSearchService::clientName(row.companyName(), row.firstName(),
                                                              row.lastName()),
                  .subtitle =
                      WorkspaceSearchService::firstNonEmpty({row.city(), row.phone(), row.email()}),
                  .route = "/ClientInfo",
                  .extra = {{"clientIDInfo", row.clientId()}}};
    // Added when the row has one; clientIDInfo is there in either case and stays first.
    if (auto id = row.id()) hit.extra.emplace_back("clientPrimaryID", *id);
    out.push_back(std::move(hit));
  }
  return out;
}

std::vector<SearchHit> jobHits(const std::vector<GetJobsRow>& rows) {
  std::vector<SearchHit> out;
  for (const auto& row : rows) {
    if (out.size() == WorkspaceSearchService::kPerSource) break;
    const std::string title = row.title();
    // The placeholder is for display. The jobTitle extra below carries the stored title, so an
    // untitled job passes "" on.
    SearchHit hit{.kind = SearchKind::job,
                  .title = title.empty() ? "Untitled job" : title,
                  .subtitle = WorkspaceSearchService::firstNonEmpty({row.displayName(), row.status()}),
                  .route = "/clientOskendelWithMaterials"};
    if (auto id = row.jobId()) hit.extra.emplace_back("jobID", *id);
    hit.extra.emplace_back("clientID", row.clientId());
    hit.extra.emplace_back("jobTitle", title);
    out.push_back(std::move(hit));
  }
  return out;
}

std::vector<SearchHit> partHits(const std::vector<GetPartsRow>& rows) {
  std::vector<SearchHit> out;
  // Blank counts as missing, but a value that passes is shown as stored, untrimmed.
  auto present = [](const std::optional<std::string>& v) { return v && !trimText(*v).empty(); };
  for (const auto& row : rows) {
    if (out.size() == WorkspaceSearchService::kPerSource) break;
    const auto number = row.partNumber(), maker = row.mfgPartNumber();
    // Part number, then the maker's number, then a fixed word: a row with just the description "jo
    // bracket" is titled "Part" and has the description as its subtitle.
    SearchHit hit{.kind = SearchKind::part,
                  .title = present(number) ? *number : present(maker) ? *maker : "Part",
                  .subtitle = present(row.description()) ? row.description() : std::nullopt,
                  .route = "/partNumber"};
    if (auto id = row.partId()) hit.extra.emplace_back("partIDInfo", *id);
    out.push_back(std::move(hit));
  }
  return out;
}

// Each source catches its own failure, so one broken table leaves the others' hits.
base::Future<std::vector<SearchHit>> clientsFor(std::string text) {
  if (!canSee("/ClientList")) co_return std::vector<SearchHit>{};
  try {
    // The await stands inside the try, so a failure of the query itself arrives here and not in
    // search(). The text is a by-value parameter, so the coroutine keeps its own copy while
    // suspended.
    co_return clientHits(co_await SQLiteManager::instance().getClients(text));
  } catch (const std::exception& e) {
    base::debugConsole(std::string("Client search failed: ") + e.what());
  }
  co_return std::vector<SearchHit>{};
}

base::Future<std::vector<SearchHit>> jobsFor(std::string text) {
  if (!canSee("/jobs")) co_return std::vector<SearchHit>{};
  try {
    co_return jobHits(co_await SQLiteManager::instance().getJobs(text));
  } catch (const std::exception& e) {
    base::debugConsole(std::string("Job search failed: ") + e.what());
  }
  co_return std::vector<SearchHit>{};
}

base::Future<std::vector<SearchHit>> partsFor(std::string text) {
  if (!canSee("/PartList")) co_return std::vector<SearchHit>{};
  try {
    co_return partHits(co_await SQLiteManager::instance().getParts(text));
  } catch (const std::exception& e) {
    base::debugConsole(std::string("Part search failed: ") + e.what());
  }
  co_return std::vector<SearchHit>{};
}

std::vector<SearchHit> helpFor(const std::string& text) {
  std::vector<SearchHit> out;
  for (const HelpTopic& topic : HelpCatalog::search(text)) {
    if (out.size() == WorkspaceSearchService::kPerSource) break;
    // The question is both the title and the "q" extra, so the help screen is given the very text
    // the user picked.
    out.push_back({.kind = SearchKind::help,
                   .title = topic.question,
                   .subtitle = topic.routeLabel,
                   .route = "/help",
                   .extra = {{"q", topic.question}}});
  }
  return out;
}

}  // namespace

WorkspaceSearchService& WorkspaceSearchService::instance() {
  static WorkspaceSearchService* service = new WorkspaceSearchService();
  return *service;
}

// The tests run from strongest to weakest, so the first that holds is the highest score. "orders"
// against "Build orders" is neither equal nor a prefix; the scan skips "build", steps over the
// space and finds the word at offset 6, giving 60.
int WorkspaceSearchService::rank(std::string_view query, std::string_view candidate) {
  const std::string q = folded(query), c = folded(candidate);
  // Every text starts with the empty text, so without this an empty query would score 80
  // everywhere.
  if (q.empty() || c.empty()) return 0;
  if (c == q) return 100;
  if (c.starts_with(q)) return 80;
  for (std::size_t i = 0; i < c.size();) {
    while (i < c.size() && isSeparator(c[i])) ++i;
    // Compares with the whole rest of the candidate, so a query of several words can match from
    // any word on. With trailing separators i may equal the size, where substr gives an empty view
    // and does not throw.
    if (std::string_view(c).substr(i).starts_with(q)) return 60;
    while (i < c.size() && !isSeparator(c[i])) ++i;
  }
  if (c.find(q) != std::string::npos) return 40;
  return 0;
}

std::string WorkspaceSearchService::clientName(const std::optional<std::string>& company,
                                               const std::optional<std::string>& first,
                                               const std::optional<std::string>& last) {
  if (company) {
    std::string c = trimText(*company);
    if (!c.empty() && !readsNull(c)) return c;
  }
  std::string name;
  // Pointers avoid copying the optionals into the list.
  for (const auto* part : {&first, &last}) {
    if (!*part) continue;
    std::string p = trimText(**part);
    if (p.empty() || readsNull(p)) continue;
    // The space goes in only between two usable parts, so a lone first or last name has none
    // around it.
    if (!name.empty()) name += ' ';
    name += p;
  }
  return name.empty() ? "Unnamed client" : name;
}

std::optional<std::string> WorkspaceSearchService::firstNonEmpty(
    std::initializer_list<std::optional<std::string>> values) {
  for (const auto& v : values) {
    if (!v) continue;
    std::string t = trimText(*v);
    if (!t.empty() && !readsNull(t)) return t;
  }
  return std::nullopt;
}

std::vector<SearchHit> WorkspaceSearchService::destinationsFor(std::string_view query) const {
  const std::string q = folded(query);
  std::vector<SearchHit> out;
  if (q.empty()) return out;
  for (const Destination& d : destinations()) {
    if (!canSee(d.path)) continue;
    int score = rank(q, d.title);
    if (score == 0) {
      for (const char* synonym : d.synonyms) {
        // The first matching synonym counts, not the best one. For "time", Schedule's "calendar"
        // gives 0 and "time off" gives 80, so the screen scores 60. The weakest match, 40, still
        // leaves 20 and stays above the cut-off.
        if (int s = rank(q, synonym); s > 0) {
          score = s - 20;
          break;
        }
      }
    }
    if (score <= 0) continue;
    out.push_back({.kind = SearchKind::destination, .title = d.title, .route = d.path, .score = score});
  }
  // Stable, so equal scores keep the table's order: "orders" gives Build orders and Purchase
  // orders 60 each, in that order.
  std::stable_sort(out.begin(), out.end(),
                   [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
  return out;
}

base::Future<std::vector<SearchHit>> WorkspaceSearchService::search(std::string query) const {
  const std::string text = trimText(query);
  // Counts characters, not bytes: a lone "é" takes two bytes in UTF-8 but is still too short.
  if (codePoints(text).size() < 2) co_return std::vector<SearchHit>{};
  // Issued together: the database thread takes the three at once.
  auto clients = clientsFor(text);
  auto jobs = jobsFor(text);
  auto parts = partsFor(text);
  std::vector<SearchHit> out = destinationsFor(text);
  // destinationsFor() itself returns every match, so the limit is applied here.
  if (out.size() > kPerSource) out.resize(kPerSource);
  // Awaited in this order whichever query ends first, which keeps the blocks in the order of
  // SearchKind. Each future is moved from and awaited once.
  for (auto* source : {&clients, &jobs, &parts}) {
    auto hits = co_await std::move(*source);
    std::move(hits.begin(), hits.end(), std::back_inserter(out));
  }
  auto help = helpFor(text);
  std::move(help.begin(), help.end(), std::back_inserter(out));
  co_return out;
}

}  // namespace app
