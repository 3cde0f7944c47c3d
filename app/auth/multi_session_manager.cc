/*
 * Keeps the saved accounts as a list in memory and writes that list out whole: rows go to SQLite
 * with their token columns emptied, tokens go to secure storage under a key made from the account
 * id. The operations that change the list alter profiles_ and activeId_ first, then await
 * saveProfiles(), then notify, so listeners run after the write. Two shared futures keep
 * coroutines apart: runningSave_ lets one session save run at a time, and writing_ puts the disk
 * writes in a chain. initialize() comes first, because a write replaces the table with whatever
 * the list holds.
 */
#include "app/auth/multi_session_manager.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <stdexcept>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/session_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "base/debug_log.h"
#include "base/json.h"

namespace app {
namespace {

// IF NOT EXISTS leaves an existing table as it is, so a column added here does not reach a
// database that already has the table. The token columns are still read on load, but rows are
// written with both empty.
constexpr char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS user_profiles ("
    "id TEXT PRIMARY KEY, "
    "label TEXT NOT NULL, "
    "supabase_url TEXT NOT NULL, "
    "supabase_anon_key TEXT NOT NULL, "
    "access_token TEXT, "
    "refresh_token TEXT, "
    "user_id TEXT, "
    "organization_id TEXT, "
    "is_active INTEGER DEFAULT 0, "
    "created_at TEXT)";

// Compared field by field, so the same URL with a different key counts as another endpoint and
// makes a switch build a new client.
struct Endpoint {
  std::string url, anonKey;
  bool operator==(const Endpoint&) const = default;
};

// The endpoint settings in force, the hosted default for a field that is not set.
Endpoint currentEndpoint() {
  const auto& config = SupabaseConfigService::instance();
  return {config.url().value_or(SupabaseConfigService::defaultUrl()),
          config.anonKey().value_or(SupabaseConfigService::defaultAnonKey())};
}

// Throws instead of handing out a null store. Both callers call it inside a try block that logs
// and goes on, so missing storage costs the tokens on disk but not the rows.
SecureStorage& secrets() {
  const auto& store = SupabaseConfigService::instance().secureStorage();
  if (!store) throw std::runtime_error("secure storage is not available");
  return *store;
}

std::string tokenKey(const std::string& id) {
  return std::string(MultiSessionManager::kTokenKeyPrefix) + id;
}

// Whitespace counts as nothing here, which suits labels typed by a user; ids and tokens go through
// empty(), which does not trim.
bool blank(const std::optional<std::string>& text) {
  return !text || text->find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

bool empty(const std::optional<std::string>& text) {
  return !text || text->empty();
}

// An absent token is stored as JSON null, which textMember() reads back as nullopt, so the round
// trip keeps "no token" distinct from an empty one.
base::Json nullableText(const std::optional<std::string>& text) {
  return text ? base::Json(*text) : base::Json();
}

std::optional<std::string> textMember(const base::Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Each id keeps the place of its first occurrence and the record of its last.
std::vector<UserProfile> withoutDuplicateIds(const std::vector<UserProfile>& list) {
  // For the ids a, b, a the result is the second a followed by b; placeOf holds the index in out
  // where each id sits.
  std::vector<UserProfile> out;
  std::map<std::string, std::size_t> placeOf;
  for (const auto& p : list) {
    auto [it, fresh] = placeOf.try_emplace(p.id, out.size());
    if (fresh) {
      out.push_back(p);
    } else {
      out[it->second] = p;
    }
  }
  return out;
}

// Runs inside the caller's transaction, so a failure between the delete and the last insert keeps
// the old rows. The list is taken by value because the coroutine needs it across its suspensions.
base::Future<void> rewriteTable(sqlite::Transaction& tx, std::vector<UserProfile> list) {
  co_await tx.deleteFrom("user_profiles");
  for (const auto& p : list) {
    UserProfile row = p;
    // Clearing the tokens on a copy also empties the columns of older rows at the first write,
    // while the list in memory keeps its tokens.
    row.accessToken.reset();
    row.refreshToken.reset();
    co_await tx.insert("user_profiles", row.toMap(), sqlite::Conflict::replace);
  }
}

}  // namespace

MultiSessionManager& MultiSessionManager::instance() {
  static auto* manager = new MultiSessionManager();
  return *manager;
}

std::optional<UserProfile> MultiSessionManager::activeProfile() const {
  if (!activeId_) return std::nullopt;
  for (const auto& p : profiles_)
    if (p.id == *activeId_) return p;
  return std::nullopt;
}

void MultiSessionManager::resetForTesting() {
  profiles_.clear();
  activeId_.reset();
  // An invalid future means that no save is running, whereas writing_ has to be a ready one
  // because writeAfter() awaits it without a check.
  runningSave_ = base::Future<void>();
  writing_ = base::readyFuture();
}

// The first marked row in list order wins; with no mark at all, no account is active.
void MultiSessionManager::pickActiveFromMarks() {
  activeId_.reset();
  for (const auto& p : profiles_) {
    if (p.isActive) {
      activeId_ = p.id;
      return;
    }
  }
}

// Moves the marks and activeId_ together. Only the marks reach the table, and activeId_ is rebuilt
// from them on load, so setting one without the other would change the active account at the next
// start. nullopt clears both.
void MultiSessionManager::markOnlyActive(const std::optional<std::string>& id) {
  for (auto& p : profiles_) p.isActive = id && p.id == *id;
  activeId_ = id;
}

base::Future<void> MultiSessionManager::initialize() {
  co_await ensureTable();
  co_await loadProfiles();
  pickActiveFromMarks();
  notifyListeners();
}

// A failure is only logged: if the table exists already, loading still works, and if it does not,
// the read in loadProfiles() fails and reaches the caller.
base::Future<void> MultiSessionManager::ensureTable() {
  try {
    co_await SQLiteManager::database()->execute(kCreateTable);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("MultiSessionManager._ensureTable error: ") + e.what());
  }
}

// Fills a local list and moves it into profiles_ after the last await, so a failed query leaves
// the old list whole and nobody sees accounts whose tokens are still being read.
base::Future<void> MultiSessionManager::loadProfiles() {
  auto db = SQLiteManager::database();
  const sqlite::Rows rows = co_await db->rawQuery("SELECT * FROM user_profiles");
  std::vector<UserProfile> loaded;
  for (const auto& row : rows) loaded.push_back(UserProfile::fromMap(row));
  for (auto& p : loaded) {
    // The try block covers one account, so an unreadable entry leaves that account with what its
    // row held and the others still load.
    try {
      auto entry = co_await secrets().read(tokenKey(p.id));
      if (!entry) continue;  // an older row may still carry its tokens in its columns
      const auto tokens = base::Json::parse(*entry);
      p.accessToken = textMember(tokens, "access_token");
      p.refreshToken = textMember(tokens, "refresh_token");
    } catch (const std::exception& e) {
      base::debugConsole(std::string("MultiSessionManager._loadProfiles tokens of ") + p.id + ": " +
                         e.what());
    }
  }
  profiles_ = std::move(loaded);
  pickActiveFromMarks();
}

base::Future<void> MultiSessionManager::persistCurrentSession() {
  // A loop, not a single wait: with B and C both waiting for A, B may resume first and start its
  // own save, and C must then wait again.
  while (runningSave_.valid() && !runningSave_.isReady()) {
    base::Future<void> earlier = runningSave_;
    try {
      co_await earlier;
    } catch (...) {
      // The earlier save's caller hears of its failure.
    }
  }
  base::Future<void> mine = persistCurrentSessionImpl();
  runningSave_ = mine;
  // The failure is carried past the cleanup below, so runningSave_ is released whether the save
  // succeeded or not.
  std::exception_ptr failure;
  try {
    co_await mine;
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared only while it is still this save's future; a waiter that resumed earlier may have put
  // its own there, and wiping that would let a third save run beside it.
  if (runningSave_.sameAs(mine)) runningSave_ = base::Future<void>();
  if (failure) std::rethrow_exception(failure);
}

base::Future<void> MultiSessionManager::persistCurrentSessionImpl() {
  if (!SupaLoom::isInitialized()) co_return;
  const std::optional<supabase::Session> session = SupaLoom::client()->auth().currentSession();
  if (!session) co_return;
  const std::string uid = session->user.id;
  // Without an e-mail the label counts on from the list: two saved accounts give "Account 3".
  const std::string defaultLabel = !session->user.email.empty()
                                       ? session->user.email
                                       : "Account " + std::to_string(profiles_.size() + 1);

  // Matches what addProfile() leaves behind: marked active, with no user and no refresh token. An
  // unfilled account that has lost its mark is not filled.
  auto isPending = [](const UserProfile& p) {
    return p.isActive && empty(p.userId) && empty(p.refreshToken);
  };
  // The user id is tried first, so a known user returns to their own account even while a pending
  // one is active. The last search, by account id, keeps the branch below from adding a second
  // account with the same id.
  auto found = std::find_if(profiles_.begin(), profiles_.end(),
                            [&](const UserProfile& p) { return p.userId == uid; });
  if (found == profiles_.end()) found = std::find_if(profiles_.begin(), profiles_.end(), isPending);
  if (found == profiles_.end())
    found = std::find_if(profiles_.begin(), profiles_.end(),
                         [&](const UserProfile& p) { return p.id == uid; });

  std::string activeId;
  if (found != profiles_.end()) {
    UserProfile::Changes changes;
    changes.isActive = true;
    changes.accessToken = session->accessToken;
    if (!session->refreshToken.empty()) changes.refreshToken = session->refreshToken;
    changes.userId = uid;
    // Has to be tested before copyWith(), because the changes fill in the user id and the account
    // would no longer look pending.
    if (isPending(*found) && blank(found->label)) changes.label = defaultLabel;
    *found = found->copyWith(changes);
    // A filled pending account keeps the id addProfile() gave it, so id and userId may differ.
    activeId = found->id;
  } else {
    const Endpoint endpoint = currentEndpoint();
    UserProfile added;
    added.id = uid;
    added.label = defaultLabel;
    added.supabaseUrl = endpoint.url;
    added.supabaseAnonKey = endpoint.anonKey;
    added.accessToken = session->accessToken;
    added.refreshToken = session->refreshToken;
    added.userId = uid;
    added.createdAt = base::DateTime::now();
    profiles_.push_back(std::move(added));
    activeId = uid;
  }
  markOnlyActive(activeId);
  co_await saveProfiles();
  notifyListeners();
}

base::Future<void> MultiSessionManager::saveProfiles() {
  // Each call hangs its write behind the one before and returns its own future, so a caller waits
  // for, and hears the failure of, its own write.
  writing_ = writeAfter(writing_);
  return writing_;
}

// One write at a time, each of the list as it is when its turn comes, so that a write started
// by an auth event in the middle of a switch can neither interleave with the switch's own write
// nor put back an older list.
base::Future<void> MultiSessionManager::writeAfter(base::Future<void> previous) {
  try {
    co_await previous;
  } catch (...) {
  }
  co_await writeProfilesNow();
}

base::Future<void> MultiSessionManager::writeProfilesNow() {
  profiles_ = withoutDuplicateIds(profiles_);
  // A snapshot, so that changes made to profiles_ during the awaits below cannot give the token
  // entries and the rows different lists.
  const std::vector<UserProfile> list = profiles_;
  auto db = SQLiteManager::database();

  try {
    // Read before the table is rewritten, since afterwards the ids of removed accounts could not
    // be found. With a and b in the table and b and c in the list, b and c are written and the
    // entry of a is removed.
    const sqlite::Rows before = co_await db->rawQuery("SELECT id FROM user_profiles");
    SecureStorage& store = secrets();
    for (const auto& p : list) {
      const base::Json tokens{{"access_token", nullableText(p.accessToken)},
                              {"refresh_token", nullableText(p.refreshToken)}};
      co_await store.write(tokenKey(p.id), tokens.dump());
    }
    for (const auto& row : before) {
      const sqlite::Value& id = row["id"];
      if (!id.isText()) continue;
      const bool kept = std::any_of(list.begin(), list.end(),
                                    [&](const UserProfile& p) { return p.id == id.asText(); });
      if (!kept) co_await store.remove(tokenKey(id.asText()));
    }
  } catch (const std::exception& e) {
    // The rows are still written; the tokens then live in memory until the process ends.
    base::debugConsole(std::string("MultiSessionManager._saveProfiles secure storage: ") +
                       e.what());
  }

  co_await db->transaction(
      [list](sqlite::Transaction& tx) -> base::Future<void> { return rewriteTable(tx, list); });
}

base::Future<bool> MultiSessionManager::switchToProfile(std::string id) {
  auto target = std::find_if(profiles_.begin(), profiles_.end(),
                             [&](const UserProfile& p) { return p.id == id; });
  // An unknown id or an account not yet filled ends here, before any change or request.
  if (target == profiles_.end() || !target->hasRefreshToken()) co_return false;

  if (SupaLoom::isInitialized() && SupaLoom::client()->auth().currentSession())
    co_await persistCurrentSession();

  // Looked up again: the save may have rebuilt the list.
  target = std::find_if(profiles_.begin(), profiles_.end(),
                        [&](const UserProfile& p) { return p.id == id; });
  if (target == profiles_.end() || !target->hasRefreshToken()) co_return false;
  const UserProfile chosen = *target;
  // Taken after the save above, so a rollback keeps the tokens just saved for the account being
  // left, and before the marks move.
  const std::vector<UserProfile> marksBefore = profiles_;
  const std::optional<std::string> activeBefore = activeId_;
  markOnlyActive(id);

  // The chosen account's session is set up on a client of its own endpoint before anything is
  // committed, so that a refused token leaves the endpoint and the client in use untouched.
  const Endpoint wanted{chosen.supabaseUrl, chosen.supabaseAnonKey};
  const bool otherEndpoint = !(wanted == currentEndpoint());
  std::shared_ptr<supabase::SupabaseClient> client =
      otherEndpoint ? supabase::SupabaseClient::create(wanted.url, wanted.anonKey,
                                                       clientOptionsFor(wanted.url))
                    : SupaLoom::client();
  std::optional<supabase::Session> session;
  try {
    session = (co_await client->auth().setSession(*chosen.refreshToken)).session;
    if (!session) throw std::runtime_error("the backend answered without a session");
  } catch (const std::exception& e) {
    base::debugConsole(std::string("MultiSessionManager.switchToProfile session error: ") +
                       e.what());
  }
  // The refresh used up the saved token; the account keeps the one that replaced it, also when
  // the switch goes no further.
  auto takeTokens = [&](std::vector<UserProfile>& list) {
    for (auto& p : list) {
      if (p.id != id) continue;
      UserProfile::Changes changes;
      changes.accessToken = session->accessToken;
      if (!session->refreshToken.empty()) changes.refreshToken = session->refreshToken;
      p = p.copyWith(changes);
    }
  };
  // The old list is restored first and the new tokens are put into it afterwards; the other way
  // round would bring the used-up token back. A client is disposed only when it was made for this
  // switch, as otherwise it is the one in use.
  auto rollBack = [&] {
    if (otherEndpoint) client->dispose();
    profiles_ = marksBefore;
    activeId_ = activeBefore;
    if (session) takeTokens(profiles_);
  };
  if (!session) {
    rollBack();
    co_return false;
  }
  // Settings are stored before the client is adopted, so if storing fails the client in use still
  // belongs to the settings in force.
  if (otherEndpoint) {
    std::exception_ptr configFailure;
    try {
      co_await SupabaseConfigService::instance().saveConfig(wanted.url, wanted.anonKey);
    } catch (...) {
      configFailure = std::current_exception();
    }
    if (configFailure) {
      rollBack();
      std::rethrow_exception(configFailure);
    }
    SupaLoom::adopt(client);
  }
  takeTokens(profiles_);
  co_await saveProfiles();
  notifyListeners();
  co_return true;
}

base::Future<void> MultiSessionManager::removeProfile(std::string id) {
  std::erase_if(profiles_, [&](const UserProfile& p) { return p.id == id; });
  // Removing a from a, b, c while a is active makes b active; removing the last account leaves
  // none. The removed account's token entry goes during the write, as its id is no longer in the
  // list.
  if (activeId_ == id) {
    std::optional<std::string> next;
    if (!profiles_.empty()) next = profiles_.front().id;
    markOnlyActive(next);
  }
  co_await saveProfiles();
  notifyListeners();
}

base::Future<UserProfile> MultiSessionManager::addProfile(std::string label) {
  const Endpoint endpoint = currentEndpoint();
  UserProfile added;
  // Two adds within one millisecond still get ids of their own.
  std::int64_t stamp = base::DateTime::now().millisecondsSinceEpoch();
  auto taken = [&](const std::string& candidate) {
    return std::any_of(profiles_.begin(), profiles_.end(),
                       [&](const UserProfile& p) { return p.id == candidate; });
  };
  while (taken(std::to_string(stamp))) ++stamp;
  added.id = std::to_string(stamp);
  added.label = std::move(label);
  added.supabaseUrl = endpoint.url;
  added.supabaseAnonKey = endpoint.anonKey;
  added.createdAt = base::DateTime::now();
  // The list gets a copy, which markOnlyActive() marks; the returned value needs its own mark
  // further down.
  profiles_.push_back(added);
  markOnlyActive(added.id);
  added.isActive = true;
  co_await saveProfiles();
  notifyListeners();
  co_return added;
}

// The session is saved before the marks go, so the account being left keeps its current tokens.
// With no account marked, none counts as pending either, and a user not yet in the list gets a new
// account.
base::Future<void> MultiSessionManager::prepareAddAnotherAccount() {
  co_await persistCurrentSession();
  markOnlyActive(std::nullopt);
  co_await saveProfiles();
  notifyListeners();
}

}  // namespace app
