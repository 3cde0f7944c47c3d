/*
 * Plays a seeded random run of three devices that edit the same jobs, sessions, client and part
 * while their requests fail and their processes are killed. Each device reaches the backend
 * through its own proxy, whose rewrite hook feeds recordLanded(), so landed_ holds the last value
 * the backend accepted per row and field. pass() sets the faults for one sync, and run() ends with
 * fault-free syncs and compares the backend and each device with landed_. The proxies live in this
 * process and are served by the main loop that DeviceProcess turns while it waits for a device.
 */
#include "app/custom_code/actions/testing/sync_simulation.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "app/custom_code/actions/testing/sync_devices.h"
#include "base/time.h"

#ifndef BALTRUNE_SYNC_DEVICE_PROGRAM
// The fallback when the build names no program; the environment variable read in program() goes
// before both.
#define BALTRUNE_SYNC_DEVICE_PROGRAM "sync_device"
#endif

namespace app::testing {

namespace {

using base::Json;
using Step = FaultProxy::Step;

// The names are the same in local_jobs, in the backend's jobs table and in the pushed JSON, so one
// list serves all three. edit() draws from it with pick(6), which has to match its length.
const char* const kFields[] = {"title",        "status",           "description",
                               "access_notes", "dispatcher_notes", "notes"};
// Backend names: a device keeps the length in a column called duration, in milliseconds, so
// sessionDisagreements() compares that one apart.
const char* const kSessionFields[] = {"start_time", "end_time", "duration_minutes", "notes"};

// The other mirrored rows the devices edit: local table, key column, backend table, fields.
struct Kind {
  // The key column has the same name in both tables. The backend name also prefixes the row's id
  // in landed_, such as "clients:" and the key, and recordLanded() must use the same prefix.
  const char* local;
  const char* key;
  const char* backend;
  std::vector<const char*> fields;
};
const Kind kClient{"local_clients", "client_id", "clients", {"phone", "email", "city", "notes"}};
const Kind kPart{
    "local_parts", "part_number", "parts", {"description", "unit", "barcode", "notes"}};

// Sessions start on 5 January 2026, 08:00 UTC, a minute later per step.
constexpr std::int64_t kFirstStartMs = 1'767'600'000'000LL;

std::string isoOfMillis(std::int64_t ms) {
  return base::DateTime::fromMillisecondsSinceEpoch(ms, true).toIso8601String();
}

// A time as epoch milliseconds in text, whatever form it came in; null stays null.
Json millisText(const Json& v) {
  // A number is taken to be milliseconds already.
  if (v.is_number()) return std::to_string(v.get<std::int64_t>());
  if (!v.is_string()) return nullptr;
  const std::string t = v.get<std::string>();
  // Digits pass unchanged, so "1767600000000" and "2026-01-05T08:00:00.000Z" compare as equal.
  if (!t.empty() && t.find_first_not_of("-0123456789") == std::string::npos) return t;
  if (auto d = base::DateTime::tryParse(t)) return std::to_string(d->millisecondsSinceEpoch());
  // Still a text and not null, so a time that cannot be read shows up as a difference instead of
  // passing for a missing one.
  return "unreadable time " + t;
}

// Makes the number 30 and the text "30" equal, as the backend query gives its minutes as text.
Json text(const Json& v) {
  if (v.is_null() || v.is_string()) return v;
  return v.dump();
}

// A session field as compared: times in milliseconds, the rest as text.
Json sessionValue(const std::string& field, const Json& v) {
  if (field == "start_time" || field == "end_time") return millisText(v);
  return text(v);
}

std::string program() {
  if (const char* p = std::getenv("BALTRUNE_SYNC_DEVICE")) return p;
  return BALTRUNE_SYNC_DEVICE_PROGRAM;
}

}  // namespace

SyncSimulation::SyncSimulation(const supabase::testing::BackendEnv& env, unsigned seed, bool quiet)
    : env_(env), rng_(seed), tag_("S" + std::to_string(seed) + "-") {
  // One user and one organization serve all three devices, so they are meant to end up with the
  // same rows.
  email_ = signUpUser(env_, "syncsim");
  org_ = supabase::testing::organizationOwnedBy(env_, email_, "Sim Co");
  // Session ids are unique across organizations: a replayed seed must not meet its last run's.
  tag_ += org_.substr(0, 8) + "-";
  for (int i = 0; i < 3; ++i) {
    Node n;
    n.proxy = std::make_unique<FaultProxy>(env_.url);
    // Captures the index and not the node, because nodes_ grows and moves its elements while this
    // loop runs.
    n.proxy->rewrite = [this, i](const ProxyRequest& r, ProxyAnswer& a) {
      // Recorded before the kill: a write whose answer the device never hears has landed all the
      // same.
      recordLanded(r, a);
      Node& node = nodes_[i];
      if (node.killOnAnswer) {
        // The write landed; the device dies before it hears so.
        node.killOnAnswer = false;
        node.device->kill();
        ++kills_;
      }
    };
    const std::string folder = dir_.file("device" + std::to_string(i));
    std::filesystem::create_directories(folder);
    DeviceSetup setup{program(), folder, n.proxy->url(), env_.anonKey, email_, org_, quiet};
    // The move leaves the proxy at its address on the heap, so the URL already in setup stays
    // valid. The node must be in nodes_ before the device starts, since the sign-in already goes
    // through the hook, which looks it up there.
    nodes_.push_back(std::move(n));
    nodes_.back().device = std::make_unique<DeviceProcess>(setup);
  }
}

SyncSimulation::~SyncSimulation() = default;

// Gives an empty string when everything agrees, else one line per difference, or the reason why
// the run stopped. Exceptions become text too, so a caller needs to check just the result.
std::string SyncSimulation::run(int steps) {
  try {
    // Two jobs, a client and a part are made on device 0 so that the random steps have rows to
    // work on; edit() relies on jobs_ not being empty.
    for (int j = 0; j < 2; ++j) create(0, tag_ + "J" + std::to_string(j));
    exec(0, "INSERT INTO local_clients (client_id, first_name, synced) VALUES (?, 'Sim', 0)",
         {tag_ + "C0"});
    exec(0, "INSERT INTO local_parts (part_id, part_number, synced) VALUES (?, ?, 0)",
         {tag_ + "P0", tag_ + "PN0"});
    // One round is enough here: device 0 goes first and pushes, and the other two pull after it.
    cleanSync();
    for (int s = 0; s < steps; ++s) {
      const int d = pick(3);
      // Out of 11 draws, 1 creates a job, 4 edit a row, 1 starts a session, 2 edit a session, 1
      // kills the device and 2 (9 and 10) sync it.
      switch (pick(11)) {
        case 0:
          create(d, tag_ + "N" + std::to_string(s));
          break;
        case 1:
        case 2:
        case 3:
        case 4:
          edit(d, s);
          break;
        case 5:
          startSession(d, s);
          break;
        case 6:
        case 7:
          editSession(d, s);
          break;
        case 8:
          // Killed while idle, between two commands.
          nodes_[d].device->kill();
          ++kills_;
          nodes_[d].device->restart();
          break;
        default:
          pass(d, pick(3));
      }
    }
    // Two rounds, because device 0 pulls in the first one before devices 1 and 2 have pushed; the
    // second brings it their edits.
    cleanSync();
    cleanSync();
    // A pass logs and drops a request that timed out (a loaded machine), and the next pass makes it
    // up; an edit that is really lost stays lost however often the devices sync again.
    std::string found = disagreements() + sessionDisagreements();
    for (int extra = 0; extra < 3 && !found.empty(); ++extra) {
      cleanSync();
      found = disagreements() + sessionDisagreements();
    }
    return found;
  } catch (const std::exception& e) {
    return std::string("the run stopped: ") + e.what() + "\n";
  }
}

int SyncSimulation::pick(int n) {
  // Both ends are included, so pick(3) gives 0, 1 or 2, and n must be at least 1. The proxies'
  // policies draw from the same generator, so the order in which requests arrive also shapes the
  // rest of a run.
  return std::uniform_int_distribution<int>(0, n - 1)(rng_);
}

// For commands during which the device has no reason to die: no answer is an exception that ends
// the run. pass() expects deaths and therefore asks the device directly.
Json SyncSimulation::call(int d, const Json& command) {
  auto answer = nodes_[d].device->call(command);
  if (!answer)
    throw std::runtime_error("device " + std::to_string(d) + " " + nodes_[d].device->ending() +
                             " on " + command.dump());
  return *answer;
}

// Gives the number of rows changed, which startSession() uses to learn whether its insert took
// place.
int SyncSimulation::exec(int d, const std::string& sql, Json args) {
  return call(d, {{"op", "exec"}, {"sql", sql}, {"args", std::move(args)}})["changes"].get<int>();
}

Json SyncSimulation::query(int d, const std::string& sql, Json args) {
  return call(d, {{"op", "query"}, {"sql", sql}, {"args", std::move(args)}})["rows"];
}

void SyncSimulation::create(int d, const std::string& jobId) {
  // The jobs share one client, which this device may have already, from its own insert or from a
  // pull; hence OR IGNORE.
  exec(d,
       "INSERT OR IGNORE INTO local_clients (client_id, first_name, synced) "
       "VALUES ('C-sim', 'Sim', 0)",
       Json::array());
  exec(d,
       "INSERT INTO local_jobs (job_Id, client_id, title, status, scheduled_date, synced) "
       "VALUES (?, 'C-sim', ?, 'open', 1767225600000000, 0)",
       {jobId, "t-" + jobId});
  // Listed after the insert has worked, as disagreements() expects each listed job on the backend
  // and on all devices.
  jobs_.push_back(jobId);
}

void SyncSimulation::edit(int d, int s) {
  // Names the device and the step, such as "d1s14", so each edit writes a value of its own and a
  // reported difference can be traced to its origin.
  const std::string value = "d" + std::to_string(d) + "s" + std::to_string(s);
  // A device edits only the rows it has.
  if (pick(4) == 0) {
    const Kind& k = pick(2) == 0 ? kClient : kPart;
    // k refers to one of the two constants, so comparing addresses tells them apart.
    const std::string key = tag_ + (&k == &kClient ? "C0" : "PN0");
    const char* field = k.fields[pick(static_cast<int>(k.fields.size()))];
    // synced = 0 marks the row for the next push. On a device that lacks the row the update
    // matches nothing and does no harm.
    exec(d,
         std::string("UPDATE ") + k.local + " SET " + field + " = ?, synced = 0 WHERE " + k.key +
             " = ?",
         {value, key});
    return;
  }
  const std::string& jobId = jobs_[pick(static_cast<int>(jobs_.size()))];
  const char* field = kFields[pick(6)];
  exec(d, std::string("UPDATE local_jobs SET ") + field + " = ?, synced = 0 WHERE job_Id = ?",
       {value, jobId});
}

// A timer started on a job this device has.
void SyncSimulation::startSession(int d, int s) {
  const std::string& jobId = jobs_[pick(static_cast<int>(jobs_.size()))];
  const std::string sessionId = tag_ + "T" + std::to_string(s);
  // The SELECT yields a row only if the job exists on this device, so added is 1 or 0. The start
  // time follows from the step: step 5 starts at 08:05.
  const int added = exec(d,
                         "INSERT INTO local_job_sessions (session_id, job_id, technician_id, "
                         "start_time, synced) SELECT ?, ?, '7', ?, 0 "
                         "WHERE EXISTS (SELECT 1 FROM local_jobs WHERE job_Id = ?)",
                         {sessionId, jobId, isoOfMillis(kFirstStartMs + s * 60'000LL), jobId});
  // A session that was not inserted must not be listed, or it would be reported as missing
  // everywhere.
  if (added == 1) sessions_[sessionId] = jobId;
}

// The end of a session, its duration or its notes, on a device that has it.
void SyncSimulation::editSession(int d, int s) {
  if (sessions_.empty()) return;
  auto it = sessions_.begin();
  std::advance(it, pick(static_cast<int>(sessions_.size())));
  const std::string& sessionId = it->first;
  // Whole minutes and odd milliseconds both: the backend keeps only the minutes.
  const std::int64_t duration = 60'000LL * (1 + pick(240)) + (pick(2) == 0 ? 0 : pick(60'000));
  switch (pick(3)) {
    case 0: {
      auto rows =
          query(d, "SELECT start_time FROM local_job_sessions WHERE session_id = ?", {sessionId});
      // This device has not pulled the session yet, so there is no start to count from.
      if (rows.empty()) return;
      auto start = base::DateTime::tryParse(
          rows[0]["start_time"].is_string() ? rows[0]["start_time"].get<std::string>() : "");
      if (!start) return;
      // The end is the stored start plus the duration, and both are written in one statement so
      // that they agree.
      exec(d,
           "UPDATE local_job_sessions SET end_time = ?, duration = ?, synced = 0 "
           "WHERE session_id = ?",
           {isoOfMillis(start->millisecondsSinceEpoch() + duration), duration, sessionId});
      break;
    }
    case 1:
      // Changes the length alone, so it may differ from the time between start and end; the two
      // columns are followed as separate fields.
      exec(d, "UPDATE local_job_sessions SET duration = ?, synced = 0 WHERE session_id = ?",
           {duration, sessionId});
      break;
    default:
      exec(d, "UPDATE local_job_sessions SET notes = ?, synced = 0 WHERE session_id = ?",
           {"d" + std::to_string(d) + "s" + std::to_string(s), sessionId});
  }
}

// Runs one sync under random faults. kind 0 only pushes, 1 pushes and pulls, 2 only pulls. The
// policy set here runs inside the device's call() below, while the main loop serves the proxy.
void SyncSimulation::pass(int d, int kind) {
  const int mode = pick(3);  // 0 clean, 1 flaky, 2 offline
  Node& node = nodes_[d];
  node.requests = 0;
  node.killOnAnswer = false;
  // About one pass in three plans a kill, at request 1 to 12. A pass that makes fewer requests
  // ends without it.
  node.killAt = pick(3) == 0 ? 1 + pick(12) : 0;
  // Chooses the moment of death: before the request reaches the backend, or after a write has
  // landed there but before its answer is heard.
  node.afterLanding = pick(2) == 0;
  node.proxy->policy = [this, d, mode](const ProxyRequest& r) {
    Node& n = nodes_[d];
    const bool write = r.method != "GET" && r.method != "HEAD";
    // Once the device is dead, requests it left behind are no longer counted and cannot set off a
    // second kill.
    if (n.killAt > 0 && n.device->alive()) {
      // Counts reads and writes alike. With killAt 3, the third request is refused and the device
      // dies with it.
      if (!n.afterLanding && ++n.requests == n.killAt) {
        n.device->kill();
        ++kills_;
        return Step::kRefuse;
      }
      // Counts writes only, since a read leaves nothing behind on the backend.
      if (n.afterLanding && write && ++n.requests == n.killAt) {
        // The rewrite hook from the constructor does the killing when an answer next comes back.
        n.killOnAnswer = true;
        return Step::kForward;
      }
    }
    if (mode == 0) return Step::kForward;
    if (mode == 2) return Step::kRefuse;
    // In flaky mode a read is refused one time in four. A write is refused, passed on without its
    // answer, or passed on whole, with equal odds.
    if (!write) return pick(4) == 0 ? Step::kRefuse : Step::kForward;
    switch (pick(3)) {
      case 0:
        return Step::kRefuse;
      case 1:
        return Step::kDropAnswer;
      default:
        return Step::kForward;
    }
  };
  const bool finished =
      node.device->call({{"op", "pass"}, {"push", kind != 2}, {"pull", kind != 0}}).has_value();
  // Cleared before the restart, whose sign-in goes through this proxy, and so that later clean
  // syncs meet no faults.
  node.proxy->policy = nullptr;
  node.killAt = 0;
  node.killOnAnswer = false;
  // Started again on the same database once the network is quiet again. A request the pass did
  // not wait for can meet its kill after the device has answered.
  if (!finished || !node.device->alive()) node.device->restart();
}

void SyncSimulation::cleanSync() {
  // The order matters: each device pushes and then pulls before the next one starts, so later
  // devices see the edits of earlier ones in the same round.
  for (int d = 0; d < static_cast<int>(nodes_.size()); ++d)
    call(d, {{"op", "pass"}, {"push", true}, {"pull", true}});
}

// Every write the backend accepted, heard or not, in the order they landed.
void SyncSimulation::recordLanded(const ProxyRequest& r, const ProxyAnswer& a) {
  // Refused requests never get here, as the proxy answers them itself, and neither do those that
  // found no backend. What is left to sort out are the backend's own errors.
  if (a.status < 200 || a.status >= 300) return;
  if (r.method != "POST" && r.method != "PATCH") return;
  // Parsed without exceptions, as this runs inside a libsoup callback.
  Json body = Json::parse(r.body, nullptr, false);
  if (body.is_discarded()) return;
  // Overwrites only the fields that the row holds, so a partial update keeps what landed earlier
  // for the others. Rows without a text key are skipped.
  auto record = [&](const Json& row, const std::string& prefix, const char* key,
                    const auto& fields) {
    if (!row.is_object() || !row.contains(key) || !row[key].is_string()) return;
    const std::string id = prefix + row[key].get<std::string>();
    for (const char* f : fields)
      if (row.contains(f)) landed_[id][f] = row[f];
  };
  // A job's push in one call: the whole row when it inserted it, else the columns it updated.
  if (r.target.rfind("/rest/v1/rpc/push_job_edit", 0) == 0) {
    const Json answer = Json::parse(a.body, nullptr, false);
    // A successful status is not enough for this call: the backend may have answered without
    // writing, and then nothing has landed.
    if (!answer.is_object() || !answer.value("written", false) || !body.is_object()) return;
    const Json payload = body.value("p_payload", Json::object());
    Json row = payload;
    // For an update just the columns named in p_update_keys count, even if the payload holds more.
    // With keys job_id and title, a status in the payload is not recorded. A named column that the
    // payload lacks counts as null, and job_id must be among the keys for record() to take the
    // row.
    if (!answer.value("inserted", false)) {
      row = Json::object();
      for (const auto& k : body.value("p_update_keys", Json::array()))
        if (k.is_string()) row[k.get<std::string>()] = payload.value(k.get<std::string>(), Json());
    }
    record(row, "", "job_id", kFields);
    return;
  }
  // A single object is wrapped in an array, so that one row and many take the same path.
  const Json rows = body.is_array() ? body : Json::array({body});
  for (const auto& row : rows) {
    // This prefix does not match job_sessions, which differs at the letter after "job". Jobs are
    // kept under their bare id, the other tables under a prefixed one.
    if (r.target.rfind("/rest/v1/jobs", 0) == 0) record(row, "", "job_id", kFields);
    if (r.target.rfind("/rest/v1/job_sessions", 0) == 0)
      record(row, "job_sessions:", "session_id", kSessionFields);
    if (r.target.rfind("/rest/v1/clients", 0) == 0)
      record(row, "clients:", "client_id", kClient.fields);
    if (r.target.rfind("/rest/v1/parts", 0) == 0)
      record(row, "parts:", "part_number", kPart.fields);
  }
}

// Compares jobs, then the client and the part, three ways: the backend's row, each device's row
// and the last landed values. A missing row gives one line and its fields are skipped.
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
    for (std::size_t d = 0; d < nodes_.size(); ++d) {
      auto local = query(static_cast<int>(d), "SELECT * FROM local_jobs WHERE job_Id = ?", {jobId});
      if (local.empty()) {
        out += jobId + ": missing on device " + std::to_string(d) + "\n";
        continue;
      }
      // After the clean syncs a row still marked unsynced is an edit that never got through, even
      // if its values happen to agree.
      if (local[0]["synced"] != Json(1))
        out += jobId + ": unsynced on device " + std::to_string(d) + "\n";
      for (const char* f : kFields) {
        // A field that was never written is expected to be null.
        const Json expected = landed_[jobId].count(f) ? landed_[jobId][f] : Json();
        if (local[0][f] != expected)
          out += jobId + "." + f + ": device " + std::to_string(d) + " holds " +
                 local[0][f].dump() + ", last landed " + expected.dump() + "\n";
      }
    }
    for (const char* f : kFields) {
      const Json expected = landed_[jobId].count(f) ? landed_[jobId][f] : Json();
      // The backend is checked apart from the devices, so the report shows which side departs from
      // the last landed value.
      if (rows[0][f] != expected)
        out += jobId + "." + f + ": backend " + rows[0][f].dump() + ", last landed " +
               expected.dump() + "\n";
    }
  }
  for (const Kind* k : {&kClient, &kPart}) {
    const std::string key = tag_ + (k == &kClient ? "C0" : "PN0");
    // Has to be built the same way as the ids in recordLanded(), or each field would be expected
    // to be null.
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
    }
    for (std::size_t d = 0; d < nodes_.size(); ++d) {
      auto local =
          query(static_cast<int>(d),
                std::string("SELECT * FROM ") + k->local + " WHERE " + k->key + " = ?", {key});
      if (local.empty()) {
        out += id + ": missing on device " + std::to_string(d) + "\n";
        continue;
      }
      if (local[0]["synced"] != Json(1))
        out += id + ": unsynced on device " + std::to_string(d) + "\n";
      for (const char* f : k->fields) {
        const Json expected = landed_[id].count(f) ? landed_[id][f] : Json();
        if (local[0][f] != expected)
          out += id + "." + f + ": device " + std::to_string(d) + " holds " + local[0][f].dump() +
                 ", last landed " + expected.dump() + "\n";
      }
    }
  }
  return out;
}

// Like disagreements(), but for sessions, whose times and lengths are stored in different forms on
// the two sides. Both sides and the landed value go through sessionValue() before they are
// compared.
std::string SyncSimulation::sessionDisagreements() {
  std::string out;
  for (const auto& [sessionId, jobId] : sessions_) {
    const std::string id = "job_sessions:" + sessionId;
    auto expected = [&](const char* f) {
      return sessionValue(f, landed_[id].count(f) ? landed_[id][f] : Json());
    };
    // Times come as epoch milliseconds and minutes as text, the forms that sessionValue() yields.
    // The join turns the backend's own job key into the job id known to the devices; being a left
    // join, it still gives the session when no job matches, with a null job that is reported
    // below.
    auto rows = supabase::testing::sql(
        env_,
        "select s.notes, s.duration_minutes::text as duration_minutes, "
        "(extract(epoch from s.start_time) * 1000)::bigint::text as start_time, "
        "(extract(epoch from s.end_time) * 1000)::bigint::text as end_time, j.job_id as job "
        "from public.job_sessions s left join public.jobs j on j.id = s.job_id "
        "where s.organization_id = $1 and s.session_id = $2",
        {org_, sessionId});
    if (rows.empty()) {
      out += id + ": not on the backend\n";
      continue;
    }
    if (rows[0]["job"] != Json(jobId))
      out += id + ": backend files it under " + rows[0]["job"].dump() + ", not " + jobId + "\n";
    for (const char* f : kSessionFields)
      if (sessionValue(f, rows[0][f]) != expected(f))
        out += id + "." + f + ": backend " + rows[0][f].dump() + ", last landed " +
               expected(f).dump() + "\n";
    for (std::size_t d = 0; d < nodes_.size(); ++d) {
      auto local = query(static_cast<int>(d),
                         "SELECT * FROM local_job_sessions WHERE session_id = ?", {sessionId});
      if (local.empty()) {
        out += id + ": missing on device " + std::to_string(d) + "\n";
        continue;
      }
      const Json& row = local[0];
      const std::string where = ": device " + std::to_string(d) + " holds ";
      if (row["synced"] != Json(1)) out += id + ": unsynced on device " + std::to_string(d) + "\n";
      if (row["job_id"] != Json(jobId)) out += id + ".job_id" + where + row["job_id"].dump() + "\n";
      // The duration is left out here because its unit differs; it is compared below.
      for (const char* f : {"start_time", "end_time", "notes"})
        if (sessionValue(f, row[f]) != expected(f))
          out +=
              id + "." + f + where + row[f].dump() + ", last landed " + expected(f).dump() + "\n";
      // The device keeps milliseconds, the backend their rounding to minutes.
      Json minutes = nullptr;
      // For example, 5,430,000 ms are 90.5 minutes, which llround takes away from zero to "91". A
      // missing duration stays null and agrees with a landed null.
      if (row["duration"].is_number())
        minutes = std::to_string(static_cast<std::int64_t>(
            std::llround(static_cast<double>(row["duration"].get<std::int64_t>()) / 60000.0)));
      if (minutes != expected("duration_minutes"))
        out += id + ".duration" + where + row["duration"].dump() + " ms, last landed " +
               expected("duration_minutes").dump() + " minutes\n";
    }
  }
  return out;
}

}  // namespace app::testing
