// Saved accounts against the local backend and a second backend server on the same database
// (its own address and signing secret, so its anonymous key differs too).
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "app/auth/multi_session_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "base/debug_log.h"
#include "base/testing/build_paths.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;
constexpr char kPassword[] = "a long enough password 1";

// One more oskendel_backend process for the run of this test program.
class SecondBackend {
 public:
  // Both runs of the program get the same environment, so the key minted by the first is signed
  // with the secret the second one serves with. The constructor returns only once the server has
  // reported its port, and throws if it never does.
  explicit SecondBackend(const std::string& databaseUrl) {
    const std::string portFile = dir_.file("port");
    std::filesystem::create_directories(dir_.file("files"));
    // A copy of the environment, so the settings below do not touch the test process.
    // g_environ_setenv() takes over the array and may return another one, which is why envp is
    // reassigned every time.
    gchar** envp = g_get_environ();
    auto set = [&](const char* k, const std::string& v) {
      envp = g_environ_setenv(envp, k, v.c_str(), TRUE);
    };
    set("OSKENDEL_DB_URL", databaseUrl);
    set("OSKENDEL_JWT_SECRET", std::string(64, 'b'));
    set("OSKENDEL_PORT", "0");
    set("OSKENDEL_SERVER_PORT_FILE", portFile);
    set("OSKENDEL_DATA_DIR", dir_.file("files"));
    set("OSKENDEL_WORKERS", "2");
    set("ASAN_OPTIONS", "detect_leaks=0");

    gchar* out = nullptr;
    GError* error = nullptr;
    const std::string program = base::testing::buildPath(BALTRUNE_TEST_BACKEND_BIN);
    const gchar* mint[] = {program.c_str(), "--mint", "anon", nullptr};
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(mint), envp, G_SPAWN_DEFAULT, nullptr, nullptr,
                      &out, nullptr, nullptr, &error))
      throw std::runtime_error(error->message);
    // g_strstrip() trims in place and returns the same pointer, so out is still the block to free
    // once the text is copied.
    anonKey = g_strstrip(out);
    g_free(out);

    const gchar* serve[] = {program.c_str(), nullptr};
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would not leave the child for the destructor's
    // waitpid() to collect.
    if (!g_spawn_async(nullptr, const_cast<gchar**>(serve), envp, G_SPAWN_DO_NOT_REAP_CHILD,
                       nullptr, nullptr, &pid_, &error))
      throw std::runtime_error(error->message);
    g_strfreev(envp);
    // Port 0 lets the system choose, so the real port is known only from the file. Up to 300 tries
    // with pauses of 100 ms wait about 30 seconds; reading fails, and the loop goes on, while the
    // file is absent or empty.
    for (int i = 0; i < 300 && url.empty(); ++i) {
      std::ifstream f(portFile);
      std::string port;
      if (f >> port) url = "http://127.0.0.1:" + port;
      else g_usleep(100'000);
    }
    if (url.empty()) throw std::runtime_error("the second backend did not start");
  }
  ~SecondBackend() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }

  std::string url, anonKey;

 private:
  // Members are destroyed after the destructor body, so the directory outlives the server process
  // that uses it.
  testing::ScratchDir dir_;
  GPid pid_ = 0;
};

// The manager, the settings and the client are process-wide, so every test sets them up afresh and
// TearDown() clears them for the next; the database, the secret store and the list copy belong to
// the single test.
class SavedAccountsBackendTest : public ::testing::Test {
 protected:
  // One server serves the whole suite. Without a configured backend the pointer stays null, and
  // SetUp() skips the tests before they could use it.
  static void SetUpTestSuite() {
    if (auto env = supabase::testing::BackendEnv::fromEnvironment())
      second_ = new SecondBackend(env->databaseUrl);
  }
  static void TearDownTestSuite() {
    delete second_;
    second_ = nullptr;
  }

  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    // The storage goes in before the settings are saved and before the manager loads, since the
    // manager reads its tokens from it. The manager is reset before initialize() because the
    // singleton outlives each test.
    config().setStorage(secrets_);
    wait(config().saveConfig(env_.url, env_.anonKey));
    wait(SupaLoom::initialize());
    manager().resetForTesting();
    wait(manager().initialize());
  }
  void TearDown() override {
    // GoogleTest runs TearDown() after a skipped SetUp() too; an empty URL shows that nothing was
    // set up.
    if (env_.url.empty()) return;
    SupaLoom::dispose();
    manager().resetForTesting();
    config().setStorage(nullptr);
  }

  static MultiSessionManager& manager() { return MultiSessionManager::instance(); }
  static SupabaseConfigService& config() { return SupabaseConfigService::instance(); }
  static supabase::AuthClient& auth() { return SupaLoom::client()->auth(); }

  // What a self-hosted endpoint change does: store it and make a client for it.
  void useEndpoint(const std::string& url, const std::string& anonKey) {
    wait(config().saveConfig(url, anonKey));
    SupaLoom::reinitialize(anonKey, url);
  }
  // A new user signed in on the client in force, saved as the sign-in action saves it.
  std::string signUpAndSave(const std::string& tag, std::string* email = nullptr) {
    const std::string address = supabase::testing::uniqueEmail(tag);
    auto r = wait(auth().signUp(address, kPassword));
    EXPECT_TRUE(r.session);
    wait(manager().persistCurrentSession());
    if (email) *email = address;
    return r.session ? r.session->user.id : "";
  }
  // The pointer leads into list_, which the next call replaces, so a result must not be used after
  // another find().
  const UserProfile* find(const std::string& id) {
    for (const auto& p : list_ = manager().profiles())
      if (p.id == id) return &p;
    return nullptr;
  }
  // Reads the table itself, so the tests compare what was stored and not what the manager holds in
  // memory.
  std::vector<std::pair<std::string, std::int64_t>> storedMarks() {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& r : db_.db().rawQuery("SELECT id, is_active FROM user_profiles").get())
      out.emplace_back(r["id"].asText(), r["is_active"].asInteger());
    return out;
  }
  // Builds the expectation from the rows now stored, so only the marks are compared: rows a=0, b=1
  // with id a give a=1, b=0. An id that is not in the table gives zeros throughout and fails
  // against a marked row.
  std::vector<std::pair<std::string, std::int64_t>> onlyActive(const std::string& id) {
    auto out = storedMarks();
    for (auto& [k, v] : out) v = k == id ? 1 : 0;
    return out;
  }

  static SecondBackend* second_;
  supabase::testing::BackendEnv env_;
  testing::ManagedDatabase db_;
  // Shared with the settings service, so the test can look into the entries the manager wrote
  // through it.
  std::shared_ptr<InMemorySecureStorage> secrets_ = std::make_shared<InMemorySecureStorage>();
  std::vector<UserProfile> list_;
};

SecondBackend* SavedAccountsBackendTest::second_ = nullptr;

// Follows one account from first sign-in to a repeated one, then fills two pending accounts,
// checking memory, table and secure storage against each other.
TEST_F(SavedAccountsBackendTest, EverySignInLandsInItsOwnAccount) {
  std::string email;
  const std::string a = signUpAndSave("first", &email);
  const UserProfile* first = find(a);
  ASSERT_TRUE(first);
  EXPECT_EQ(list_.size(), 1u);
  EXPECT_EQ(first->userId, a);
  EXPECT_EQ(first->label, email);
  EXPECT_EQ(first->supabaseUrl, env_.url);
  EXPECT_EQ(first->supabaseAnonKey, env_.anonKey);
  EXPECT_EQ(first->refreshToken, auth().currentSession()->refreshToken);
  EXPECT_TRUE(first->createdAt);
  EXPECT_EQ(storedMarks(), onlyActive(a));
  // The token must be in secure storage, and the query that follows shows that no row carries it.
  EXPECT_EQ(base::Json::parse(secrets_->entries().at("saved_account_tokens." + a))["refresh_token"],
            *first->refreshToken);
  EXPECT_TRUE(db_.db()
                  .rawQuery("SELECT id FROM user_profiles WHERE refresh_token IS NOT NULL")
                  .get()
                  .empty());

  // The same user again, with two saves at once (the action and the auth event): one account,
  // the new tokens.
  wait(auth().signOut());
  wait(auth().signInWithPassword(email, kPassword));
  // Both saves are started before either is awaited, so the second can meet the first still
  // running and has to wait its turn.
  auto one = manager().persistCurrentSession();
  auto two = manager().persistCurrentSession();
  wait(one);
  wait(two);
  list_ = manager().profiles();
  ASSERT_EQ(list_.size(), 1u);
  EXPECT_EQ(list_[0].label, email);
  EXPECT_EQ(list_[0].refreshToken, auth().currentSession()->refreshToken);

  // Pending accounts are filled by the next new user; a blank name takes the e-mail.
  struct Case {
    std::string typed;
    bool labelIsEmail;
  };
  // The first name is kept as typed; the second is only spaces, which counts as blank, so the
  // e-mail takes its place.
  for (const Case& c : {Case{"Side work", false}, Case{"   ", true}}) {
    SCOPED_TRACE("label '" + c.typed + "'");
    const std::string pendingId = wait(manager().addProfile(c.typed)).id;
    std::string newEmail;
    const std::string uid = signUpAndSave("pending", &newEmail);
    const UserProfile* filled = find(pendingId);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->userId, uid);
    EXPECT_EQ(filled->label, c.labelIsEmail ? newEmail : c.typed);
    EXPECT_TRUE(filled->hasRefreshToken());
    // The new user went into the pending account under that account's id, so no account exists
    // under the user id.
    EXPECT_FALSE(find(uid));
    EXPECT_EQ(manager().activeProfile()->id, pendingId);
    EXPECT_EQ(storedMarks(), onlyActive(pendingId));
  }
  // One account from the first sign-in and one from each of the two cases.
  EXPECT_EQ(manager().profiles().size(), 3u);
}

// First come three switches that succeed, then three that are refused, with the session, the
// client, the settings, the active account and the stored marks checked after each.
TEST_F(SavedAccountsBackendTest, SwitchingMovesSessionEndpointAndMarksOrNothingAtAll) {
  // C lives on the second backend; A and B on the first, B signed in now.
  useEndpoint(second_->url, second_->anonKey);
  const std::string c = signUpAndSave("c");
  useEndpoint(env_.url, env_.anonKey);
  const std::string a = signUpAndSave("a");
  const std::string b = signUpAndSave("b");
  ASSERT_EQ(find(c)->supabaseUrl, second_->url);

  struct Case {
    std::string name, to;
    std::string url;  // where the client and the endpoint settings are afterwards
    bool sameClient;
  };
  // The cases build on each other: from b to a on the same client, from a to c on the other
  // endpoint, then back to b. The last expects a new client too, because a client is made for
  // every change of endpoint.
  for (const Case& k : {Case{"same endpoint", a, env_.url, true},
                        Case{"other endpoint", c, second_->url, false},
                        Case{"and back", b, env_.url, false}}) {
    SCOPED_TRACE(k.name);
    // Holding the old client keeps its address taken, so comparing the pointers tells a new client
    // from the old one reliably.
    auto before = SupaLoom::client();
    ASSERT_TRUE(wait(manager().switchToProfile(k.to)));
    EXPECT_EQ(SupaLoom::client() == before, k.sameClient);
    EXPECT_EQ(SupaLoom::client()->url(), k.url);
    EXPECT_EQ(config().url(), k.url);
    EXPECT_EQ(auth().currentUser()->id, k.to);
    EXPECT_EQ(manager().activeProfile()->id, k.to);
    EXPECT_EQ(storedMarks(), onlyActive(k.to));
    // The account keeps the token that replaced the one the switch used up.
    EXPECT_EQ(find(k.to)->refreshToken, auth().currentSession()->refreshToken);
  }
  // The stored endpoint settings follow: a new start reads the first backend.
  wait(config().loadConfig());
  EXPECT_EQ(config().url(), env_.url);
  EXPECT_EQ(config().anonKey(), env_.anonKey);

  // Every switch again, now that the backend has dropped A's and C's sessions.
  for (const auto& uid : {a, c})
    supabase::testing::sql(env_, "delete from auth.sessions where user_id = $1::uuid", {uid});
  std::vector<std::string> console;
  base::setDebugConsoleSink([&](std::string_view l) { console.emplace_back(l); });
  // a is refused on the client in use, c on a client made for the other endpoint, and the unknown
  // id before any request; b has to remain signed in after all three.
  for (const std::string& to : {a, c, std::string("no-such-account")}) {
    SCOPED_TRACE("refused " + to);
    auto before = SupaLoom::client();
    const auto marks = storedMarks();
    const auto listBefore = manager().profiles();
    EXPECT_FALSE(wait(manager().switchToProfile(to)));
    EXPECT_EQ(SupaLoom::client(), before);
    EXPECT_EQ(config().url(), env_.url);
    EXPECT_EQ(config().anonKey(), env_.anonKey);
    EXPECT_EQ(auth().currentUser()->id, b);
    EXPECT_EQ(manager().activeProfile()->id, b);
    EXPECT_EQ(storedMarks(), marks);
    for (const auto& p : manager().profiles()) EXPECT_EQ(p.isActive, p.id == b);
  }
  base::setDebugConsoleSink({});
  // Three refusals leave two lines, because the unknown id returns false before the session is
  // tried and logs nothing.
  ASSERT_EQ(console.size(), 2u);
  for (const auto& line : console)
    EXPECT_EQ(line.rfind("MultiSessionManager.switchToProfile session error: ", 0), 0u);
}

}  // namespace
}  // namespace app
