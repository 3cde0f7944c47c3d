// One simulated device as a process of its own: its local database and preferences in a folder
// that outlives it, its own backend client. The simulation sends it one command per line on stdin
// and reads one answer per line on stdout (marked, so log lines in between are told apart); it is
// killed at will and started again on the same folder.
//   sync_device <folder> <backend url> <anon key> <e-mail> <organization id>
#include <glib.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/custom_code/actions/client_sync_actions.h"
#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/part_sync_actions.h"
#include "app/custom_code/actions/session_sync_actions.h"
#include "app/custom_code/actions/testing/device_process.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/supabase_client.h"

namespace {

using base::Json;

template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

void reply(const Json& answer) {
  const std::string line = std::string(app::testing::kDeviceAnswerMark) + answer.dump() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

sqlite::Args argsOf(const Json& list) {
  sqlite::Args out;
  if (list.is_array())
    for (const auto& v : list) out.push_back(app::valueOf(v));
  return out;
}

template <typename F>
void tolerant(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
    // A pull that met a refused request; the next pass reads again.
  }
}

void pass(const app::SyncContext& ctx, bool push, bool pull) {
  if (push) {
    wait(app::syncLocalJobsToSupabase(ctx));
    wait(app::syncLocalJobSessionsToSupabase(ctx));
    tolerant([&] { wait(app::syncLocalClientsToSupabase(ctx)); });
    tolerant([&] { wait(app::syncLocalPartsToSupabase(ctx)); });
  }
  if (pull) {
    wait(app::pullJobsFromSupabase(ctx));
    wait(app::pullJobSessionsFromSupabase(ctx));
    tolerant([&] { wait(app::pullClientsFromSupabase(ctx)); });
    tolerant([&] { wait(app::pullPartsFromSupabase(ctx)); });
  }
}

// The session kept in the folder's preferences (this stand-in device has no keyring): a restart
// resumes it.
class PreferenceAuthStorage : public supabase::AuthStorage {
 public:
  explicit PreferenceAuthStorage(std::shared_ptr<prefs::Preferences> prefs)
      : prefs_(std::move(prefs)) {}
  base::Future<std::optional<std::string>> read(const std::string& key) override {
    co_return prefs_->getString(key);
  }
  base::Future<void> write(const std::string& key, const std::string& value) override {
    co_await prefs_->setString(key, value);
  }
  base::Future<void> remove(const std::string& key) override { co_await prefs_->remove(key); }

 private:
  std::shared_ptr<prefs::Preferences> prefs_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s <folder> <url> <anon key> <e-mail> <organization>\n", argv[0]);
    return 2;
  }
  setenv("TZ", "UTC", 1);
  std::setlocale(LC_ALL, "C.UTF-8");
  const std::filesystem::path folder = argv[1];
  const std::string file = (folder / "client_list.db").string();
  try {
    if (!std::filesystem::exists(file)) {
      // Made under another name first: a kill while copying leaves no half database behind.
      const std::string partial = file + ".new";
      std::filesystem::copy_file(app::baseDatabaseAssetPath(), partial,
                                 std::filesystem::copy_options::overwrite_existing);
      std::filesystem::rename(partial, file);
    }
    auto db = sqlite::Database::open(file);
    wait(app::applySqliteSchemaMigrations(*db));
    auto prefs = std::make_shared<prefs::FilePreferences>((folder / "preferences.json").string());
    supabase::SupabaseClientOptions options;
    options.auth.storage = std::make_shared<PreferenceAuthStorage>(prefs);
    auto client = supabase::SupabaseClient::create(argv[2], argv[3], options);
    try {
      wait(client->auth().initialize());
    } catch (const std::exception&) {
      // A session the last run could not store in full; signing in again below.
    }
    if (!client->auth().currentSession())
      wait(client->auth().signInWithPassword(argv[4], app::testing::kDevicePassword));
    app::SyncContext ctx;
    ctx.db = db;
    ctx.client = client;
    ctx.prefs = prefs;
    ctx.organizationId = std::string(argv[5]);
    reply({{"ready", true}});

    std::string line;
    while (std::getline(std::cin, line)) {
      Json command = Json::parse(line, nullptr, false);
      const std::string op = command.value("op", "");
      try {
        if (op == "exec") {
          reply({{"changes", wait(db->rawUpdate(command["sql"].get<std::string>(),
                                                argsOf(command["args"])))}});
        } else if (op == "query") {
          Json rows = Json::array();
          const sqlite::Rows found =
              wait(db->rawQuery(command["sql"].get<std::string>(), argsOf(command["args"])));
          for (const auto& r : found) {
            Json row = Json::object();
            for (std::size_t i = 0; i < r.size(); ++i)
              row[r.columns()[i]] = app::jsonOf(r.values()[i]);
            rows.push_back(std::move(row));
          }
          reply({{"rows", std::move(rows)}});
        } else if (op == "pass") {
          pass(ctx, command.value("push", true), command.value("pull", true));
          reply({{"done", true}});
        } else if (op == "quit") {
          reply({{"done", true}});
          break;
        } else {
          reply({{"error", "unknown command: " + line}});
        }
      } catch (const std::exception& e) {
        reply({{"error", e.what()}});
      }
    }
    client->dispose();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sync_device: %s\n", e.what());
    reply({{"error", e.what()}});
    return 1;
  }
  return 0;
}
