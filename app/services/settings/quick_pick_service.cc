/*
 * Turns an organization's stored quick picks, with their steps and resources, into ordered maps
 * and back, and keeps one loaded copy in a shared service. A getter asks for the current context,
 * loads the row if its field is still unset, and answers from the cache; one load serves the other
 * getters too. The organization can change during any wait, so results enter the cache only while
 * it still belongs to the organization they were made for. Getters answer with defaults when the
 * context or the row cannot be read, whereas setPrimaryTrade and resetToTradeDefaults pass errors
 * on.
 */
#include "app/services/settings/quick_pick_service.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

#include "app/services/settings/trade_config.h"
#include "base/debug_log.h"

namespace app {
namespace {

// The form in which names are compared. The cast is needed because std::tolower is undefined for
// negative values, which non-ASCII bytes can have as plain char.
std::string lowerTrimmed(const std::string& s) {
  std::string t = trimmedText(s);
  for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

// Stored text parsed, a decoded value as it is; a blank or unreadable text gives null.
base::Json jsonOfStored(const base::Json& raw) {
  if (!raw.is_string()) return raw;
  std::string t = trimmedText(raw.get<std::string>());
  if (t.empty()) return nullptr;
  // With exceptions off, a syntax error gives a discarded value; it becomes null so that callers
  // need to test only for the type they expect.
  base::Json parsed = base::Json::parse(t, nullptr, /*allow_exceptions=*/false);
  return parsed.is_discarded() ? base::Json(nullptr) : parsed;
}

// Maps keep their members' order in the stored text; base::Json sorts members by name.
using Ordered = nlohmann::ordered_json;

Ordered orderedOfStored(const base::Json& raw) {
  // A value that is already decoded comes out in base::Json's name order; only stored text can
  // still give the order in which the picks were written.
  if (!raw.is_string()) return Ordered::parse(raw.dump());
  std::string t = trimmedText(raw.get<std::string>());
  if (t.empty()) return nullptr;
  Ordered parsed = Ordered::parse(t, nullptr, /*allow_exceptions=*/false);
  return parsed.is_discarded() ? Ordered(nullptr) : parsed;
}

// The two JSON types differ, so values cross from one to the other as text.
base::Json plain(const Ordered& j) {
  return base::Json::parse(j.dump());
}

base::Json optionalText(const std::optional<std::string>& raw) {
  return raw ? base::Json(*raw) : base::Json(nullptr);
}

// A linear, case-sensitive search, since the maps are sequences of pairs in pick order. The
// deduced Map also gives the rename methods an iterator they can erase.
template <typename Map>
auto findEntry(Map& map, const std::string& name) {
  return std::find_if(map.begin(), map.end(), [&](const auto& e) { return e.first == name; });
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Call it only inside a catch block; elsewhere std::current_exception() is null.
std::string errorText() {
  return base::describeError(std::current_exception());
}

constexpr const char* kStepsMigration =
    " (run supabase/migrations/20261005120000_quick_pick_steps.sql)";
constexpr const char* kResourcesMigration =
    " (run supabase/migrations/20261005140000_quick_pick_resources.sql)";

}  // namespace

// ---- steps map ----

QuickPickStepsMap QuickPickSteps::decode(const base::Json& raw) {
  // Anything but an object gives an empty map, and a member that is not an array is skipped, so
  // one bad entry does not cost the others.
  QuickPickStepsMap out;
  const Ordered value = orderedOfStored(raw);
  if (!value.is_object()) return out;
  for (const auto& [name, items] : value.items()) {
    if (!items.is_array()) continue;
    std::vector<std::string> steps;
    for (const auto& item : items) {
      std::string s = trimmedText(resourceTextOf(plain(item)));
      if (!s.empty()) steps.push_back(std::move(s));
    }
    // The name is kept even with no steps left. An empty list says that the pick has none, while a
    // missing name makes resolve fall back to the trade's tasks, so {"A": []} must not lose its A.
    out.emplace_back(name, std::move(steps));
  }
  return out;
}

QuickPickStepsMap QuickPickSteps::decode(const std::optional<std::string>& raw) {
  return decode(optionalText(raw));
}

std::optional<std::string> QuickPickSteps::encode(const QuickPickStepsMap& steps) {
  // An empty map gives none, which a save writes as null; a map with an empty list is still
  // written, for example {"A":[]}.
  if (steps.empty()) return std::nullopt;
  Ordered j = Ordered::object();
  for (const auto& [name, list] : steps) j[name] = list;
  return j.dump();
}

std::vector<std::string> QuickPickSteps::resolve(const QuickPickStepsMap& steps,
                                                 const std::string& pick,
                                                 const std::string& trade) {
  auto it = findEntry(steps, pick);
  if (it != steps.end()) return it->second;
  return TradeConfig::tasksForJobPick(pick, trade);
}

// Drops the entries of picks not in names; otherwise a removed pick's steps would come back if its
// name were used again. The order is that of steps, not of names.
QuickPickStepsMap QuickPickSteps::prune(const QuickPickStepsMap& steps,
                                        const std::vector<std::string>& names) {
  QuickPickStepsMap out;
  for (const auto& e : steps)
    if (listed(names, e.first)) out.push_back(e);
  return out;
}

// Trade tasks are looked up by name, so a renamed pick without an entry would lose them. They are
// therefore copied into a real entry: renaming A to B with nothing stored for A gives an entry B
// that holds A's trade tasks.
QuickPickStepsMap QuickPickSteps::rename(const QuickPickStepsMap& steps, const std::string& oldName,
                                         const std::string& newName, const std::string& trade) {
  QuickPickStepsMap out = steps;
  // Going on with an unchanged name would move its entry to the end, or turn trade tasks into a
  // stored entry.
  if (oldName == newName) return out;
  std::vector<std::string> kept;
  if (auto it = findEntry(out, oldName); it != out.end()) {
    // Copied before the erase, which invalidates the iterator.
    kept = it->second;
    out.erase(it);
  } else {
    kept = TradeConfig::tasksForJobPick(oldName, trade);
  }
  // An entry already under the new name gives way, so that the name does not end up twice.
  if (auto it = findEntry(out, newName); it != out.end()) out.erase(it);
  out.emplace_back(newName, std::move(kept));
  return out;
}

bool QuickPickSteps::nameTaken(const std::vector<std::string>& names,
                               const std::string& candidate) {
  // Case and outer blanks do not count: " Drain" is taken when names holds "drain". A blank
  // candidate is reported as free, so this check alone does not refuse it.
  const std::string c = lowerTrimmed(candidate);
  if (c.empty()) return false;
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return lowerTrimmed(n) == c; });
}

std::string QuickPickSteps::duplicateName(const std::vector<std::string>& names,
                                          const std::string& source) {
  std::string base = trimmedText(source);
  if (base.empty()) base = "Quick pick";
  std::set<std::string> taken;
  for (const auto& n : names) taken.insert(lowerTrimmed(n));
  std::string candidate = base + " copy";
  // Counting starts at 2, as the plain "copy" is the first. With "Drain" and "drain copy" present,
  // "Drain copy" collides despite its case and "Drain copy 2" is returned.
  for (int n = 2; taken.count(lowerTrimmed(candidate)); ++n)
    candidate = base + " copy " + std::to_string(n);
  return candidate;
}

// ---- resources map and lists ----

QuickPickResourcesMap QuickPickResources::decode(const base::Json& raw) {
  QuickPickResourcesMap out;
  const Ordered value = orderedOfStored(raw);
  if (!value.is_object()) return out;
  for (const auto& [name, items] : value.items()) {
    if (!items.is_array()) continue;
    auto list = decodeList(plain(items));
    // Unlike steps, an empty list is dropped: resources have no trade defaults, so empty and
    // missing mean the same to resolve.
    if (!list.empty()) out.emplace_back(name, std::move(list));
  }
  return out;
}

QuickPickResourcesMap QuickPickResources::decode(const std::optional<std::string>& raw) {
  return decode(optionalText(raw));
}

std::optional<std::string> QuickPickResources::encode(const QuickPickResourcesMap& resources) {
  Ordered j = Ordered::object();
  for (const auto& [name, list] : resources) {
    // Empty lists are left out, and if no other remains the result is none, so {"A": []} in memory
    // is stored as null.
    if (list.empty()) continue;
    Ordered items = Ordered::array();
    for (const auto& r : list) items.push_back(Ordered::parse(r.toJson().dump()));
    j[name] = std::move(items);
  }
  if (j.empty()) return std::nullopt;
  return j.dump();
}

std::vector<AssignedResource> QuickPickResources::resolve(const QuickPickResourcesMap& resources,
                                                          const std::string& pick) {
  auto it = findEntry(resources, pick);
  return it == resources.end() ? std::vector<AssignedResource>{} : it->second;
}

QuickPickResourcesMap QuickPickResources::prune(const QuickPickResourcesMap& resources,
                                                const std::vector<std::string>& names) {
  QuickPickResourcesMap out;
  for (const auto& e : resources)
    if (!e.second.empty() && listed(names, e.first)) out.push_back(e);
  return out;
}

QuickPickResourcesMap QuickPickResources::rename(const QuickPickResourcesMap& resources,
                                                 const std::string& oldName,
                                                 const std::string& newName) {
  QuickPickResourcesMap out = resources;
  if (oldName == newName) return out;
  std::vector<AssignedResource> kept;
  // With nothing stored for the old name there are no defaults to carry over, so no entry is made;
  // one under the new name is removed all the same.
  if (auto it = findEntry(out, oldName); it != out.end()) {
    kept = it->second;
    out.erase(it);
  }
  if (auto it = findEntry(out, newName); it != out.end()) out.erase(it);
  if (!kept.empty()) out.emplace_back(newName, std::move(kept));
  return out;
}

std::optional<std::string> QuickPickResources::encodeList(
    const std::vector<AssignedResource>& list) {
  if (list.empty()) return std::nullopt;
  base::Json items = base::Json::array();
  for (const auto& r : list) items.push_back(r.toJson());
  return items.dump();
}

std::vector<AssignedResource> QuickPickResources::decodeList(const base::Json& raw) {
  std::vector<AssignedResource> out;
  const base::Json value = jsonOfStored(raw);
  if (!value.is_array()) return out;
  // Elements that AssignedResource::fromJson turns down are skipped, and the rest keep their
  // order.
  for (const auto& item : value)
    if (auto r = AssignedResource::fromJson(item)) out.push_back(std::move(*r));
  return out;
}

std::vector<AssignedResource> QuickPickResources::decodeList(
    const std::optional<std::string>& raw) {
  return decodeList(optionalText(raw));
}

// ---- service ----

QuickPickService& QuickPickService::instance() {
  // The service gets a way to ask for the context, not a context, so each operation sees the
  // organization that is current when it runs.
  static QuickPickService service([] { return SyncContext::current(); });
  return service;
}

QuickPickService::QuickPickService(ContextSource context) : context_(std::move(context)) {}

// What was loaded belongs to one organization: another one starts from an empty cache.
base::Future<SyncContext> QuickPickService::contextFor() {
  // Getters and setters come through here before they use the cache, which is how a switch is
  // noticed. The fields left unset make the getters load again.
  SyncContext ctx = co_await context_();
  if (ctx.organizationId != cache_.organizationId)
    cache_ = Cache{.organizationId = ctx.organizationId};
  co_return ctx;
}

// For the operations that never fail: none when the database or backend cannot be had.
base::Future<std::optional<SyncContext>> QuickPickService::readContext() {
  try {
    co_return co_await contextFor();
  } catch (...) {
    base::debugConsole("QuickPickService: " + errorText());
  }
  co_return std::nullopt;
}

base::Future<void> QuickPickService::load(SyncContext ctx) {
  // Sets every field the getters test, so none of them loads again afterwards.
  auto fillDefaults = [this] {
    cache_.trade = "general";
    cache_.picks = TradeConfig::picksFor("general");
    cache_.steps = QuickPickStepsMap{};
    cache_.resources = QuickPickResourcesMap{};
    cache_.homeowner = false;
  };
  if (!ctx.organizationId) {
    fillDefaults();
    co_return;
  }
  std::optional<base::Json> row;
  // The handler only notes the failure, so the organization check comes first and a late error
  // cannot put defaults into another organization's cache.
  bool failed = false;
  try {
    auto query = ctx.client->from("organizations");
    query
        .select(
            "primary_trade,custom_quick_picks,custom_quick_pick_steps,"
            "custom_quick_pick_resources,require_homeowner_verification")
        .eq("id", *ctx.organizationId)
        .limit(1);
    row = co_await query.maybeSingle();
  } catch (...) {
    base::debugConsole("QuickPickService._load: " + errorText());
    failed = true;
  }
  // The organization changed while the row was on its way; its answer is not this cache's.
  if (cache_.organizationId != ctx.organizationId) co_return;
  if (failed) {
    fillDefaults();
    co_return;
  }
  // Without a row, trade, picks and homeowner stay as they were. Getters that find them unset
  // answer with defaults and ask the backend again next time. Steps and resources become empty,
  // but what is already cached is kept.
  if (!row || !row->is_object()) {
    if (!cache_.steps) cache_.steps = QuickPickStepsMap{};
    if (!cache_.resources) cache_.resources = QuickPickResourcesMap{};
    co_return;
  }
  const base::Json& r = *row;
  const base::Json tradeValue = r.value("primary_trade", base::Json(nullptr));
  // A trade of the wrong type makes the whole row unusable, whereas a missing or null one just
  // means "general".
  if (!tradeValue.is_null() && !tradeValue.is_string()) {
    fillDefaults();
    co_return;
  }
  const std::string trade = tradeValue.is_string() ? tradeValue.get<std::string>() : "general";
  std::optional<std::vector<std::string>> picks;
  const base::Json stored = r.value("custom_quick_picks", base::Json(nullptr));
  // picks stays unset unless the text parses as an array. This keeps two cases apart: "[]" is a
  // stored choice of no picks, while null, blank or broken text gives the trade's list.
  if (stored.is_string() && !stored.get<std::string>().empty()) {
    base::Json parsed = base::Json::parse(stored.get<std::string>(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_array()) {
      picks.emplace();
      for (const auto& item : parsed) picks->push_back(resourceTextOf(item));
    }
  }
  cache_.trade = trade;
  cache_.picks = picks ? *picks : TradeConfig::picksFor(trade);
  cache_.steps = QuickPickSteps::decode(r.value("custom_quick_pick_steps", base::Json(nullptr)));
  cache_.resources =
      QuickPickResources::decode(r.value("custom_quick_pick_resources", base::Json(nullptr)));
  const base::Json homeowner = r.value("require_homeowner_verification", base::Json(nullptr));
  // Only a stored true turns it on; null or a value of another type is cached as false.
  cache_.homeowner = homeowner.is_boolean() && homeowner.get<bool>();
}

base::Future<std::string> QuickPickService::getPrimaryTrade() {
  auto ctx = co_await readContext();
  if (!ctx) co_return "general";
  if (!cache_.trade) co_await load(*ctx);
  // load can leave the field unset, when there is no row or the organization changed meanwhile,
  // hence the fallback.
  co_return cache_.trade.value_or("general");
}

base::Future<std::vector<std::string>> QuickPickService::getQuickPicks() {
  auto ctx = co_await readContext();
  if (ctx && !cache_.picks) co_await load(*ctx);
  // Without a context the cache is passed over even if filled, since it may belong to an earlier
  // organization.
  co_return ctx&& cache_.picks ? *cache_.picks : TradeConfig::picksFor("general");
}

base::Future<QuickPickStepsMap> QuickPickService::getCustomSteps() {
  auto ctx = co_await readContext();
  if (!ctx) co_return QuickPickStepsMap{};
  if (!cache_.steps) co_await load(*ctx);
  co_return cache_.steps.value_or(QuickPickStepsMap{});
}

base::Future<QuickPickResourcesMap> QuickPickService::getCustomResources() {
  auto ctx = co_await readContext();
  if (!ctx) co_return QuickPickResourcesMap{};
  if (!cache_.resources) co_await load(*ctx);
  co_return cache_.resources.value_or(QuickPickResourcesMap{});
}

base::Future<std::vector<std::string>> QuickPickService::stepsForPick(std::string pick,
                                                                      std::string trade) {
  // The trade is the caller's, not the cached one, and matters only for a pick without a stored
  // entry.
  auto steps = co_await getCustomSteps();
  co_return QuickPickSteps::resolve(steps, pick, trade);
}

base::Future<std::vector<AssignedResource>> QuickPickService::resourcesForPick(std::string pick) {
  auto resources = co_await getCustomResources();
  co_return QuickPickResources::resolve(resources, pick);
}

base::Future<bool> QuickPickService::getRequireHomeownerVerification() {
  auto ctx = co_await readContext();
  if (!ctx) co_return false;
  if (!cache_.homeowner) co_await load(*ctx);
  co_return cache_.homeowner.value_or(false);
}

namespace {

// One column of the organization's row. A write the backend's policies refuse changes no row and
// raises no error; it counts as failed here.
base::Future<void> updateOrganization(const SyncContext& ctx, base::Json values) {
  auto query = ctx.client->from("organizations");
  // select("id") makes the backend return the changed rows, so an update that matched nothing
  // shows as an empty list. The id is dereferenced unchecked: callers must test it first.
  query.update(std::move(values)).eq("id", *ctx.organizationId).select("id");
  base::Json rows = co_await query.list();
  if (!rows.is_array() || rows.empty())
    throw std::runtime_error("the organization's settings could not be changed");
}

base::Json orNull(const std::optional<std::string>& text) {
  return text ? base::Json(*text) : base::Json(nullptr);
}

}  // namespace

base::Future<std::optional<std::string>> QuickPickService::saveQuickPicks(
    std::vector<std::string> names, QuickPickResourcesMap resources, QuickPickStepsMap steps) {
  auto found = co_await readContext();
  if (!found) co_return std::string("Could not save quick picks.");
  SyncContext ctx = *found;
  if (!ctx.organizationId) co_return std::string("Sign in to save quick picks.");
  // The queued job returns no value, so it leaves its message in this shared slot; none means that
  // all was saved.
  auto result = std::make_shared<std::optional<std::string>>();
  // Saves of one organization run one after another, so the row ends as the last save left it.
  co_await RowQueue::instance().run("quick_picks:" + *ctx.organizationId, [=, this] {
    // The job may have to wait its turn, so it works on copies. Pruning limits both maps to the
    // names being saved.
    return writeQuickPicks(ctx, names, QuickPickResources::prune(resources, names),
                           QuickPickSteps::prune(steps, names), result);
  });
  co_return *result;
}

base::Future<void> QuickPickService::writeQuickPicks(
    SyncContext ctx, std::vector<std::string> names, QuickPickResourcesMap resources,
    QuickPickStepsMap steps, std::shared_ptr<std::optional<std::string>> result) {
  // Asked again after each wait, because another call may have reset the cache for a different
  // organization.
  auto mine = [&] { return cache_.organizationId == ctx.organizationId; };
  try {
    // Names go first, and if they fail nothing else is tried. Steps and resources then have an
    // update each, so a backend without one of those columns still takes the other. The list is
    // stored as text, the form load parses.
    co_await updateOrganization(ctx, {{"custom_quick_picks", base::Json(names).dump()}});
  } catch (...) {
    base::debugConsole("QuickPickService.saveQuickPicks names: " + errorText());
    *result = "Could not save quick picks.";
    co_return;
  }
  if (mine()) cache_.picks = names;
  std::string messages;
  auto remember = [&](const char* message) {
    // One blank joins the parts, so two failed writes give two sentences in one message.
    messages += (messages.empty() ? "" : " ") + std::string(message);
  };
  try {
    co_await updateOrganization(
        ctx, {{"custom_quick_pick_steps", orNull(QuickPickSteps::encode(steps))}});
  } catch (...) {
    base::debugConsole("QuickPickService.saveQuickPicks steps: " + errorText() + kStepsMigration);
    remember("The step list needs a database update before it can be saved.");
  }
  // Runs whether or not the write went through; the message is what tells the caller that the row
  // did not take the steps.
  if (mine()) cache_.steps = steps;
  try {
    co_await updateOrganization(
        ctx, {{"custom_quick_pick_resources", orNull(QuickPickResources::encode(resources))}});
  } catch (...) {
    base::debugConsole("QuickPickService.saveQuickPicks resources: " + errorText() +
                       kResourcesMigration);
    remember("Work stations need a database update before they can be saved on the quick pick.");
  }
  if (mine()) cache_.resources = resources;
  if (!messages.empty()) *result = messages;
}

base::Future<void> QuickPickService::clearCustomDetails(SyncContext ctx) {
  // Each column has its own update, so a failure on one does not keep the other from being
  // cleared. Errors are only logged, as both callers have stored their main change by then.
  try {
    co_await updateOrganization(ctx, {{"custom_quick_pick_steps", nullptr}});
  } catch (...) {
    base::debugConsole("QuickPickService._clearCustomDetails steps: " + errorText() +
                       kStepsMigration);
  }
  try {
    co_await updateOrganization(ctx, {{"custom_quick_pick_resources", nullptr}});
  } catch (...) {
    base::debugConsole("QuickPickService._clearCustomDetails resources: " + errorText() +
                       kResourcesMigration);
  }
}

base::Future<void> QuickPickService::setPrimaryTrade(std::string trade) {
  // Uses contextFor, not readContext, so a failure reaches the caller as an exception.
  auto ctx = co_await contextFor();
  if (!ctx.organizationId) co_return;
  // One request changes both columns, so the row never pairs the new trade with custom picks made
  // for the old one.
  co_await updateOrganization(ctx, {{"primary_trade", trade}, {"custom_quick_picks", nullptr}});
  // Comes after the update, so a refused write throws first and leaves the cache as it was.
  if (cache_.organizationId == ctx.organizationId) {
    cache_.trade = trade;
    cache_.picks = TradeConfig::picksFor(trade);
    cache_.steps = QuickPickStepsMap{};
    cache_.resources = QuickPickResourcesMap{};
  }
  co_await clearCustomDetails(ctx);
}

base::Future<void> QuickPickService::resetToTradeDefaults() {
  auto ctx = co_await contextFor();
  if (!ctx.organizationId) co_return;
  // Null names make load use the trade's list; primary_trade itself stays as it is.
  co_await updateOrganization(ctx, {{"custom_quick_picks", nullptr}});
  if (cache_.organizationId == ctx.organizationId) {
    cache_.picks = TradeConfig::picksFor(cache_.trade.value_or("general"));
    cache_.steps = QuickPickStepsMap{};
    cache_.resources = QuickPickResourcesMap{};
  }
  co_await clearCustomDetails(ctx);
}

base::Future<std::optional<std::string>> QuickPickService::setRequireHomeownerVerification(
    bool value) {
  auto found = co_await readContext();
  if (!found || !found->organizationId) co_return std::nullopt;
  SyncContext ctx = *found;
  auto mine = [&] { return cache_.organizationId == ctx.organizationId; };
  // Kept to undo the early change below. It may be unset, and putting that back makes the next
  // read load the row.
  const std::optional<bool> before = mine() ? cache_.homeowner : std::nullopt;
  // Set before the request, so a getter called while it is pending already sees the new value.
  if (mine()) cache_.homeowner = value;
  try {
    co_await updateOrganization(ctx, {{"require_homeowner_verification", value}});
  } catch (...) {
    base::debugConsole("QuickPickService.setRequireHomeownerVerification: " + errorText() +
                       " (run supabase/migrations/030_homeowner_verification.sql or 046)");
    // New jobs must not take a setting the row never got.
    if (mine()) cache_.homeowner = before;
    co_return std::string("Could not save the setting.");
  }
  co_return std::nullopt;
}

}  // namespace app
