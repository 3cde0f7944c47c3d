#include "app/custom_code/actions/testing/sync_simulation.h"

#include "app/custom_code/actions/client_sync_actions.h"
#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/part_sync_actions.h"

namespace app::testing {

namespace {

using base::Json;
using supabase::testing::wait;
using Step = FaultProxy::Step;

const char* const kFields[] = {"title",        "status",           "description",
                               "access_notes", "dispatcher_notes", "notes"};

// The other mirrored rows the devices edit: local table, key column, backend table, fields.
struct Kind {
  const char* local;
  const char* key;
  const char* backend;
  std::vector<const char*> fields;
};
const Kind kClient{"local_clients", "client_id", "clients", {"phone", "email", "city", "notes"}};
const Kind kPart{
    "local_parts", "part_number", "parts", {"description", "unit", "barcode", "notes"}};

template <typename F>
void tolerant(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
    // A pull that met a refused request; the next pass reads again.
  }
}

}  // namespace

SyncSimulation::SyncSimulation(const supabase::testing::BackendEnv& env, unsigned seed)
    : env_(env), rng_(seed), tag_("S" + std::to_string(seed) + "-") {
  email_ = signUpUser(env_, "syncsim");
  org_ = supabase::testing::organizationOwnedBy(env_, email_, "Sim Co");
  for (int i = 0; i < 3; ++i) {
    Node n;
    n.proxy = std::make_unique<FaultProxy>(env_.url);
    n.proxy->rewrite = [this](const ProxyRequest& r, ProxyAnswer& a) { recordLanded(r, a); };
    n.device = std::make_unique<Device>(env_, email_, org_, n.proxy->url());
    nodes_.push_back(std::move(n));
  }
}

// Returns a description of every field that disagrees; empty when none does.
std::string SyncSimulation::run(int steps) {
  for (int j = 0; j < 2; ++j) create(0, tag_ + "J" + std::to_string(j));
  auto& first = nodes_[0].device->db();
  first.insert("local_clients", {{"client_id", tag_ + "C0"}, {"first_name", "Sim"}, {"synced", 0}})
      .get();
  first
      .insert("local_parts",
              {{"part_id", tag_ + "P0"}, {"part_number", tag_ + "PN0"}, {"synced", 0}})
      .get();
  cleanSync();
  for (int s = 0; s < steps; ++s) {
    const int d = pick(3);
    switch (pick(8)) {
      case 0:
        create(d, tag_ + "N" + std::to_string(s));
        break;
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
        edit(d, s);
        break;
      default:
        pass(d, pick(3));
    }
  }
  cleanSync();
  cleanSync();
  return disagreements();
}

int SyncSimulation::pick(int n) {
  return std::uniform_int_distribution<int>(0, n - 1)(rng_);
}

void SyncSimulation::create(int d, const std::string& jobId) {
  auto& db = nodes_[d].device->db();
  db.rawInsert(
        "INSERT OR IGNORE INTO local_clients (client_id, first_name, synced) "
        "VALUES ('C-sim', 'Sim', 0)")
      .get();
  db.insert("local_jobs", {{"job_Id", jobId},
                           {"client_id", "C-sim"},
                           {"title", "t-" + jobId},
                           {"status", "open"},
                           {"scheduled_date", 1'767'225'600'000'000LL},
                           {"synced", 0}})
      .get();
  jobs_.push_back(jobId);
}

void SyncSimulation::edit(int d, int s) {
  auto& db = nodes_[d].device->db();
  const std::string value = "d" + std::to_string(d) + "s" + std::to_string(s);
  // A device edits only the rows it has.
  switch (pick(4)) {
    case 0: {
      const Kind& k = pick(2) == 0 ? kClient : kPart;
      const std::string key = tag_ + (&k == &kClient ? "C0" : "PN0");
      const char* field = k.fields[pick(static_cast<int>(k.fields.size()))];
      db.rawUpdate(std::string("UPDATE ") + k.local + " SET " + field + " = ?, synced = 0 WHERE " +
                       k.key + " = ?",
                   {value, key})
          .get();
      break;
    }
    default: {
      const std::string& jobId = jobs_[pick(static_cast<int>(jobs_.size()))];
      const char* field = kFields[pick(6)];
      db.rawUpdate(
            std::string("UPDATE local_jobs SET ") + field + " = ?, synced = 0 WHERE job_Id = ?",
            {value, jobId})
          .get();
    }
  }
}

void SyncSimulation::pass(int d, int kind) {
  const int mode = pick(3);  // 0 clean, 1 flaky, 2 offline
  nodes_[d].proxy->policy = [this, mode](const ProxyRequest& r) {
    if (mode == 0) return Step::kForward;
    if (mode == 2) return Step::kRefuse;
    if (r.method == "GET") return pick(4) == 0 ? Step::kRefuse : Step::kForward;
    switch (pick(3)) {
      case 0:
        return Step::kRefuse;
      case 1:
        return Step::kDropAnswer;
      default:
        return Step::kForward;
    }
  };
  auto ctx = nodes_[d].device->ctx();
  if (kind != 2) {
    wait(syncLocalJobsToSupabase(ctx));
    wait(syncLocalClientsToSupabase(ctx));
    wait(syncLocalPartsToSupabase(ctx));
  }
  if (kind != 0) {
    wait(pullJobsFromSupabase(ctx));
    tolerant([&] { wait(pullClientsFromSupabase(ctx)); });
    wait(pullPartsFromSupabase(ctx));
  }
  nodes_[d].proxy->policy = nullptr;
}

void SyncSimulation::cleanSync() {
  for (auto& n : nodes_) {
    auto ctx = n.device->ctx();
    wait(syncLocalJobsToSupabase(ctx));
    wait(syncLocalClientsToSupabase(ctx));
    wait(syncLocalPartsToSupabase(ctx));
    wait(pullJobsFromSupabase(ctx));
    wait(pullClientsFromSupabase(ctx));
    wait(pullPartsFromSupabase(ctx));
  }
}

// Every jobs write the backend accepted, heard or not, in the order they landed.
void SyncSimulation::recordLanded(const ProxyRequest& r, const ProxyAnswer& a) {
  if (a.status < 200 || a.status >= 300) return;
  if (r.method != "POST" && r.method != "PATCH") return;
  Json body = Json::parse(r.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return;
  auto record = [&](const std::string& prefix, const char* key, const auto& fields) {
    if (!body.contains(key) || !body[key].is_string()) return;
    const std::string id = prefix + body[key].get<std::string>();
    for (const char* f : fields)
      if (body.contains(f)) landed_[id][f] = body[f];
  };
  if (r.target.rfind("/rest/v1/jobs", 0) == 0) record("", "job_id", kFields);
  if (r.target.rfind("/rest/v1/clients", 0) == 0) record("clients:", "client_id", kClient.fields);
  if (r.target.rfind("/rest/v1/parts", 0) == 0) record("parts:", "part_number", kPart.fields);
}

std::string SyncSimulation::disagreements() {
  std::string out;
  for (const auto& jobId : jobs_) {
    auto rows = supabase::testing::sql(
        env_, "select * from public.jobs where organization_id = $1 and job_id = $2",
        {org_, jobId});
    if (rows.empty()) {
      out += jobId + ": not on the backend\n";
      continue;
    }
    for (const char* f : kFields) {
      const Json expected = landed_[jobId].count(f) ? landed_[jobId][f] : Json();
      if (rows[0][f] != expected)
        out += jobId + "." + f + ": backend " + rows[0][f].dump() + ", last landed " +
               expected.dump() + "\n";
      for (std::size_t d = 0; d < nodes_.size(); ++d) {
        auto local = nodes_[d]
                         .device->db()
                         .rawQuery(std::string("SELECT ") + f +
                                       ", synced FROM local_jobs "
                                       "WHERE job_Id = ?",
                                   {jobId})
                         .get();
        if (local.empty()) {
          out += jobId + ": missing on device " + std::to_string(d) + "\n";
          continue;
        }
        if (jsonOf(local[0][f]) != expected)
          out += jobId + "." + f + ": device " + std::to_string(d) + " holds " +
                 jsonOf(local[0][f]).dump() + ", last landed " + expected.dump() + "\n";
        if (local[0]["synced"] != sqlite::Value(1))
          out += jobId + ": unsynced on device " + std::to_string(d) + "\n";
      }
    }
  }
  for (const Kind* k : {&kClient, &kPart}) {
    const std::string key = tag_ + (k == &kClient ? "C0" : "PN0");
    const std::string id = std::string(k->backend) + ":" + key;
    auto rows = supabase::testing::sql(env_,
                                       std::string("select * from public.") + k->backend +
                                           " where organization_id = $1 and " + k->key + " = $2",
                                       {org_, key});
    if (rows.empty()) {
      out += id + ": not on the backend\n";
      continue;
    }
    for (const char* f : k->fields) {
      const Json expected = landed_[id].count(f) ? landed_[id][f] : Json();
      if (rows[0][f] != expected)
        out += id + "." + f + ": backend " + rows[0][f].dump() + ", last landed " +
               expected.dump() + "\n";
      for (std::size_t d = 0; d < nodes_.size(); ++d) {
        auto local = nodes_[d]
                         .device->db()
                         .rawQuery(std::string("SELECT ") + f + ", synced FROM " + k->local +
                                       " WHERE " + k->key + " = ?",
                                   {key})
                         .get();
        if (local.empty()) {
          out += id + ": missing on device " + std::to_string(d) + "\n";
          continue;
        }
        if (jsonOf(local[0][f]) != expected)
          out += id + "." + f + ": device " + std::to_string(d) + " holds " +
                 jsonOf(local[0][f]).dump() + ", last landed " + expected.dump() + "\n";
        if (local[0]["synced"] != sqlite::Value(1))
          out += id + ": unsynced on device " + std::to_string(d) + "\n";
      }
    }
  }
  return out;
}

SyncSimulation::~SyncSimulation() = default;

}  // namespace app::testing
