/*
 * Writes one page of backend job rows into local_jobs while keeping unsynced local edits. One
 * PageWriter serves the whole page: read turns a row into cells, one for each local column, and
 * the row is then inserted directly on a fresh pull or takes the careful path, which finds the
 * local row by business id or number and merges into it. A row that fails is noted in the outcome
 * and the page goes on, unless the transaction has ended. Cells refer to values inside the page,
 * so the page has to outlive the writing.
 */
#include "app/custom_code/actions/job_pull_rows.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "app/backend/sqlite/sync_shadow.h"
#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/pull_pages.h"
#include "app/services/sync/job_cloud_sync.h"
#include "app/services/sync/sync_context.h"
#include "base/debug_log.h"

namespace app {

namespace {

using supabase::JsonView;

// The columns the second attempt may carry after a row was refused; whatever else the row held is
// left out of that attempt.
const char* const kSafeColumns[] = {"id",
                                    "job_Id",
                                    "job_id",
                                    "client_id",
                                    "title",
                                    "description",
                                    "status",
                                    "scheduled_date",
                                    "estimated_hours",
                                    "image_url",
                                    "notes",
                                    "access_notes",
                                    "dispatcher_notes",
                                    "special_tools",
                                    "created_at",
                                    "updated_at",
                                    "synced",
                                    "job_type",
                                    "custom_fields",
                                    "organization_id",
                                    "homeowner_verification",
                                    "house_id",
                                    "phase_id",
                                    "house_name",
                                    "scheduled_end_date",
                                    "client_location_id",
                                    "service_location_name",
                                    "service_street",
                                    "service_unit",
                                    "service_city",
                                    "service_state",
                                    "service_zip",
                                    "service_location_note",
                                    "service_latitude",
                                    "service_longitude",
                                    "service_location_temporary"};

// The backend columns the pull treats on their own.
enum class Role : std::uint8_t {
  kPlain,
  kJobId,
  kJobIdUpper,
  kId,
  kClientId,
  kCreatedAt,
  kUpdatedAt,
  kScheduledDate,
};

struct KeyInfo {
  int slot = -1;  // the local column, or -1 when local_jobs has none of that name
  // A key can have a role and no slot: updated_at still feeds the outcome's newest time when
  // local_jobs has no such column.
  Role role = Role::kPlain;
};

// One value as it will be written: the backend's, read in place from the page, or one made here.
struct Cell {
  // The state decides which member counts. The others may still hold values of an earlier row,
  // because the cells are reused and only their state is reset.
  enum class State : std::uint8_t { kAbsent, kView, kInteger, kText };
  State state = State::kAbsent;
  JsonView view;
  std::int64_t integer = 0;
  std::string text;  // made text, and the text form of arrays and objects

  bool present() const { return state != State::kAbsent; }
  void setInteger(std::int64_t v) {
    state = State::kInteger;
    integer = v;
  }
  void setText(std::string v) {
    state = State::kText;
    text = std::move(v);
  }
};

// A cell's value as the local columns store JSON (see valueOf): booleans as 0 and 1, arrays and
// objects as their text. bindCell binds the same without a copy.
sqlite::Value valueOfCell(const Cell& cell) {
  switch (cell.state) {
    case Cell::State::kAbsent:
      return {};
    case Cell::State::kInteger:
      return cell.integer;
    case Cell::State::kText:
      return cell.text;
    case Cell::State::kView:
      break;
  }
  return valueOf(cell.view);
}

void bindCell(sqlite::Statement& st, int index, Cell& cell) {
  switch (cell.state) {
    case Cell::State::kAbsent:
      st.bindNull(index);
      return;
    case Cell::State::kInteger:
      st.bindInteger(index, cell.integer);
      return;
    case Cell::State::kText:
      st.bindText(index, cell.text);
      return;
    case Cell::State::kView:
      break;
  }
  const JsonView& v = cell.view;
  switch (v.kind()) {
    case JsonView::Kind::kNull:
      st.bindNull(index);
      return;
    case JsonView::Kind::kBool:
      st.bindInteger(index, v.boolean() ? 1 : 0);
      return;
    case JsonView::Kind::kInteger:
      st.bindInteger(index, v.integer());
      return;
    case JsonView::Kind::kUnsigned:
      st.bindInteger(index, static_cast<std::int64_t>(v.unsignedInteger()));
      return;
    case JsonView::Kind::kReal:
      st.bindReal(index, v.real());
      return;
    case JsonView::Kind::kString:
      st.bindText(index, v.string());
      return;
    case JsonView::Kind::kArray:
    case JsonView::Kind::kObject:
      break;
  }
  // The dump is kept in the cell and not in a local variable, so the bound text still exists when
  // the statement runs.
  cell.text = v.toJson().dump();
  st.bindText(index, cell.text);
}

// A time column's value as scheduledDateToMicros reads it.
std::optional<std::int64_t> dateMicrosOf(const Cell& cell) {
  if (cell.state == Cell::State::kInteger) return scheduledDateToMicros(base::Json(cell.integer));
  // An absent cell and text made here give no date; only numbers and the backend's own values are
  // read as one.
  if (cell.state != Cell::State::kView) return std::nullopt;
  return scheduledDateToMicros(cell.view.toJson());
}

// The writer of one page, on the database thread.
class PageWriter {
 public:
  PageWriter(sqlite::Connection& c, const JobPageSetting& setting, JobPageOutcome& out)
      : c_(c), setting_(setting), out_(out) {
    const auto& columns = *setting.columns;
    names_.assign(columns.begin(), columns.end());
    // The map's keys are views of the strings in names_, so names_ must not change once this loop
    // has run.
    for (std::size_t i = 0; i < names_.size(); ++i) keys_[names_[i]].slot = static_cast<int>(i);
    const std::pair<const char*, Role> roles[] = {{"job_id", Role::kJobId},
                                                  {"job_Id", Role::kJobIdUpper},
                                                  {"id", Role::kId},
                                                  {"client_id", Role::kClientId},
                                                  {"created_at", Role::kCreatedAt},
                                                  {"updated_at", Role::kUpdatedAt},
                                                  {"scheduled_date", Role::kScheduledDate}};
    // For a name local_jobs lacks this adds an entry with slot -1, so read still notices the
    // backend's value.
    for (const auto& [name, role] : roles) keys_[name].role = role;
    // The business id's column may have either spelling; job_Id is preferred and also stands in
    // when neither exists, and then its slot is -1 and no cell is filled.
    idColumn_ = columns.count("job_Id") ? "job_Id" : columns.count("job_id") ? "job_id" : "job_Id";
    cells_.resize(names_.size());
    auto slotOf = [&](std::string_view column) {
      auto it = keys_.find(column);
      return it == keys_.end() ? -1 : it->second.slot;
    };
    slots_ = {slotOf("synced"),
              slotOf("client_id"),
              slotOf("created_at"),
              slotOf("updated_at"),
              slotOf("scheduled_date"),
              slotOf("scheduled_end_date"),
              slotOf("id"),
              slotOf("special_tools"),
              slotOf(idColumn_),
              {slotOf("homeowner_verification"), slotOf("is_invoiced"),
               slotOf("service_location_temporary")}};
  }

  void write(const supabase::Row& row) {
    if (!read(row)) return;
    if (setting_.fresh) {
      // One statement either lands whole or not at all; a refusal takes the careful path below.
      try {
        insertCells();
        out_.changed = true;
        return;
      } catch (...) {
        // When the failure ended the transaction, the careful path must not run, since its writes
        // would no longer belong to the page's transaction.
        rethrowIfTransactionEnded(c_);
      }
    }
    writeCarefully();
  }

 private:
  // Null for a column local_jobs does not have, so callers can skip it with one test.
  Cell* cellAt(int slot) { return slot < 0 ? nullptr : &cells_[slot]; }

  // The rows of a page name their columns in the same order, so the key at a place is looked up
  // once and then only compared.
  const KeyInfo* keyAt(std::size_t at, std::string_view key) {
    // With rows naming id and then title, the first row looks both up and each later row costs two
    // comparisons. Unknown keys are remembered as null and not looked up again either. A row with
    // another order still gets the right answer, as a mismatch leads to a new look-up that
    // replaces the remembered key.
    if (at < byPlace_.size() && byPlace_[at].first == key) return byPlace_[at].second;
    auto it = keys_.find(key);
    const KeyInfo* found = it == keys_.end() ? nullptr : &it->second;
    if (at < byPlace_.size())
      byPlace_[at] = {std::string(key), found};
    else if (at == byPlace_.size())
      byPlace_.emplace_back(std::string(key), found);
    return found;
  }

  // Reads a backend row into the local cells; false when it is skipped.
  bool read(const supabase::Row& row) {
    // A column this row does not name must not keep the value of the row before.
    for (auto& cell : cells_) cell.state = Cell::State::kAbsent;
    std::optional<JsonView> jobId, id, clientId, createdAt, updatedAt, scheduled;
    std::size_t at = 0;
    row.value().forEachMember([&](std::string_view key, JsonView v) {
      const KeyInfo* found = keyAt(at++, key);
      if (!found) return;
      const KeyInfo& k = *found;
      switch (k.role) {
        case Role::kJobId:
          jobId = v;
          return;  // the business id goes into the local key column below
        case Role::kJobIdUpper:
          // The backend's own job_Id is ignored; the local key column is filled from businessId_
          // at the end.
          return;
        case Role::kId:
          id = v;
          break;
        case Role::kClientId:
          clientId = v;
          break;
        case Role::kCreatedAt:
          createdAt = v;
          break;
        case Role::kUpdatedAt:
          updatedAt = v;
          break;
        case Role::kScheduledDate:
          scheduled = v;
          break;
        default:
          break;
      }
      // Values with a role were noted in the switch already, so leaving here loses only what has
      // no local column.
      if (k.slot < 0) return;
      Cell& cell = cells_[k.slot];
      cell.state = Cell::State::kView;
      cell.view = v;
    });

    std::optional<std::int64_t> updatedUs;
    if (updatedAt) {
      // This happens before the row can be skipped or refused, so newest may come from a row that
      // was not saved; allSaved tells when a write failed.
      updatedUs = parseMicros(*updatedAt);
      keepLatest(out_.newest, updatedUs);
    }

    // Only a string that is not blank counts as a business id; a number, null or spaces lead to a
    // made one.
    businessId_ = jobId && jobId->isString() ? trimmed(std::string(jobId->string())) : "";
    if (businessId_.empty()) {
      if (!id || id->isNull()) {
        out_.console.push_back("_saveJobToLocal: skipping row with no id/job_id");
        return false;
      }
      // The id 42 gives SB-42, and so does the text "42": a string is taken as it is because its
      // dump would add quotes. The pair goes into backfills, so the caller learns which backend
      // row had no business id.
      businessId_ = "SB-" + (id->isString() ? std::string(id->string()) : id->toJson().dump());
      out_.backfills.push_back({id->toJson(), businessId_});
    }
    if (Cell* synced = cellAt(slots_.synced)) synced->setInteger(1);

    // The backend refers to a client by number, the local row by the client's client_id text. The
    // number 7 becomes the client_id of local client 7, or the text 7 when that client is absent
    // or has none. A value usableId refuses stays as it came.
    if (Cell* cell = cellAt(slots_.clientId); cell && clientId) {
      if (auto clientNumber = usableId(*clientId)) {
        std::string local = std::to_string(*clientNumber);
        try {
          auto rows = c_.rawQuery("SELECT client_id FROM local_clients WHERE id = ? LIMIT 1",
                                  {*clientNumber});
          if (!rows.empty() && !textOf(rows.front()["client_id"]).empty())
            local = textOf(rows.front()["client_id"]);
        } catch (...) {
          // A failed look-up does not cost the job its row: the number's text is used.
          rethrowIfTransactionEnded(c_);
        }
        cell->setText(std::move(local));
      }
    }

    // created_at and updated_at as epoch milliseconds; text that is no time is dropped.
    Cell createdCell;
    if (createdAt) {
      createdCell.state = Cell::State::kView;
      createdCell.view = *createdAt;
      // Only text is converted. Microseconds are divided by 1000, so 1767225600123456 is stored as
      // 1767225600123; a number is kept as it came.
      if (createdAt->isString()) {
        if (auto us = parseMicros(*createdAt))
          createdCell.setInteger(*us / 1000);
        else
          createdCell.state = Cell::State::kAbsent;
      }
      // The cell is a copy, as the scheduled date may need the creation time even when local_jobs
      // has no created_at column.
      if (Cell* cell = cellAt(slots_.createdAt)) *cell = createdCell;
    }
    if (Cell* cell = cellAt(slots_.updatedAt); cell && updatedAt && updatedAt->isString()) {
      if (updatedUs)
        cell->setInteger(*updatedUs / 1000);
      else
        cell->state = Cell::State::kAbsent;
    }

    // Noted before the fallback below fills the column, so that mergeInto can tell the backend's
    // date from a made one.
    remoteHadDate_ = scheduled && !scheduled->isNull();
    Cell scheduledCell;
    if (scheduled) {
      scheduledCell.state = Cell::State::kView;
      scheduledCell.view = *scheduled;
    }
    // The two schedule columns hold microseconds, so unlike the times above they are not divided.
    // Text that is no time is dropped.
    for (Cell* cell : {&scheduledCell, cellAt(slots_.scheduledEndDate)}) {
      if (!cell || cell->state != Cell::State::kView || !cell->view.isString()) continue;
      if (auto us = parseMicros(cell->view))
        cell->setInteger(*us);
      else
        cell->state = Cell::State::kAbsent;
    }
    {
      // The first of these that gives a date is used: the row's own date, its creation time, the
      // page setting's nowUs. The column is therefore never left empty.
      auto date = scheduledCell.present() ? dateMicrosOf(scheduledCell) : std::nullopt;
      if (!date && createdCell.present()) date = dateMicrosOf(createdCell);
      if (Cell* cell = cellAt(slots_.scheduledDate))
        cell->setInteger(date ? *date : setting_.nowUs);
    }

    // Text becomes a number if usableId accepts it. Otherwise, and for null, the id is left out,
    // and writeJob then inserts the row when its business id is new here.
    if (Cell* cell = cellAt(slots_.id); cell && cell->state == Cell::State::kView) {
      if (cell->view.isString()) {
        if (auto n = usableId(cell->view))
          cell->setInteger(*n);
        else
          cell->state = Cell::State::kAbsent;
      } else if (cell->view.isNull()) {
        cell->state = Cell::State::kAbsent;
      }
    }
    // Arrays, objects, numbers and booleans are stored as their JSON text, so ["saw"] keeps its
    // brackets; strings and null pass unchanged.
    if (Cell* cell = cellAt(slots_.specialTools);
        cell && cell->state == Cell::State::kView && !cell->view.isNull() && !cell->view.isString())
      cell->setText(cell->view.toJson().dump());
    // Flags the backend leaves unset are false here (the local columns refuse null).
    for (int flag : slots_.flags)
      if (Cell* cell = cellAt(flag);
          cell && cell->state == Cell::State::kView && cell->view.isNull())
        cell->setInteger(0);
    if (Cell* cell = cellAt(slots_.idColumn)) cell->setText(businessId_);
    return true;
  }

  // A pulled row new here: synced, so it needs no shadow.
  void insertCells() {
    present_.clear();
    for (std::size_t i = 0; i < cells_.size(); ++i)
      if (cells_[i].present()) present_.push_back(static_cast<int>(i));
    // The statement's text is built again only when the filled columns differ from those of the
    // last insert, which is rare when the rows of a page have the same keys.
    if (present_ != insertColumns_ || insertSql_.empty()) {
      insertColumns_ = present_;
      std::string names, marks;
      for (int i : present_) {
        names += (names.empty() ? "" : ", ") + names_[i];
        marks += marks.empty() ? "?" : ", ?";
      }
      insertSql_ = "INSERT INTO local_jobs (" + names + ") VALUES (" + marks + ")";
    }
    auto st = c_.prepare(insertSql_);
    // SQLite counts parameters from 1, while the cells count from 0.
    int index = 1;
    for (int i : present_) bindCell(st, index++, cells_[i]);
    st.run();
  }

  // Absent cells are left out and not stored as null, so a merge does not touch columns the
  // backend did not send.
  Snapshot snapshot() const {
    Snapshot out;
    for (std::size_t i = 0; i < cells_.size(); ++i)
      if (cells_[i].present()) out.emplace(names_[i], valueOfCell(cells_[i]));
    return out;
  }

  // The condition becomes part of the statement's text, so callers pass fixed text there and put
  // values into args.
  std::optional<sqlite::Row> localJob(const std::string& where, const sqlite::Args& args) {
    auto rows = c_.rawQuery("SELECT * FROM local_jobs WHERE " + where + " LIMIT 1", args);
    if (rows.empty()) return std::nullopt;
    return rows.front();
  }

  // Updates an existing local row by the merge rule and records what the backend holds.
  void mergeInto(const sqlite::Row& local, Snapshot copy, const std::string& where,
                 const sqlite::Args& whereArgs) {
    const MirroredTable& mirror = localJobsMirror();
    // The merge must not change how the local row is identified or whether it counts as synced, so
    // its number, both spellings of the business id and the flag are taken out.
    copy.erase("id");
    // A date made up by read must not replace the one the local row has.
    if (!remoteHadDate_) copy.erase("scheduled_date");
    copy.erase("synced");
    copy.erase("job_Id");
    copy.erase("job_id");
    // The shadow is filed under the business id the local row holds now, which can still be a made
    // SB- one; the pulled id serves only when the row has none.
    const std::string shadowKey =
        localJobBusinessId(local).empty() ? businessId_ : localJobBusinessId(local);
    auto shadow = SyncShadow::confirmed(c_, mirror, shadowKey);
    PullDecision d = SyncShadow::mergePull(mirror, local, shadow, copy);
    if (!d.update.empty()) c_.update("local_jobs", d.update, where, whereArgs);
    // An update that writes the values already there does not count as a change.
    if (changesRow(local, d.update)) out_.changed = true;
    if (!isUnsyncedRow(local)) return;  // a synced row is its own shadow
    out_.console.push_back("_saveJobToLocal: preserving unsynced notes for " + businessId_);
    // While local edits remain, the values in d.confirm become the base the next merge compares
    // with; without such edits the shadow has no use and is removed.
    if (d.keepsLocalEdits)
      SyncShadow::confirm(c_, mirror, shadowKey, d.confirm);
    else
      SyncShadow::forget(c_, mirror, shadowKey);
  }

  void writeJob(Snapshot copy) {
    const sqlite::Args byBusinessArgs = {businessId_, businessId_};
    // The business id decides first. The number is tried only when no local row carries this
    // business id under either spelling.
    if (auto byBusiness = localJob("job_Id = ? OR job_id = ?", byBusinessArgs)) {
      mergeInto(*byBusiness, std::move(copy), "job_Id = ? OR job_id = ?", byBusinessArgs);
      return;
    }
    auto id = copy.count("id") ? copy.at("id") : sqlite::Value();
    // Without a number there is nothing else to find a local row by, so this is a new job.
    if (!id.isInteger()) {
      c_.insert("local_jobs", {copy.begin(), copy.end()});
      out_.changed = true;
      return;
    }
    auto byId = localJob("id = ?", {id});
    if (!byId) {
      c_.insert("local_jobs", {copy.begin(), copy.end()});
      out_.changed = true;
      return;
    }
    const std::string held = localJobBusinessId(*byId);
    // The same number under another business id is a different job, for example JOB-1 here and
    // JOB-2 in the row. An empty or SB- id does not count as different: such a row is the same job
    // before it had its business id, and it is merged below.
    if (!held.empty() && held != businessId_ && held.rfind("SB-", 0) != 0) {
      out_.console.push_back("_saveJobToLocal: id=" + std::to_string(id.asInteger()) +
                             " already holds " + held + "; inserting remote " + businessId_ +
                             " as a new row");
      // The other job moves to a free number, so this one keeps the backend's id, which other
      // rows and later pulls find it by.
      c_.rawUpdate("UPDATE local_jobs SET id = (SELECT MAX(id) + 1 FROM local_jobs) WHERE id = ?",
                   {id});
      // This has to follow the move: with the numbers 5 and 9 in the table and 5 contested, the
      // other job is now 10 and 5 is free.
      c_.insert("local_jobs", {copy.begin(), copy.end()});
      out_.changed = true;
      return;
    }
    copy[idColumn_] = businessId_;
    mergeInto(*byId, std::move(copy), "id = ?", {id});
    // The row now answers to the backend's business id: its shadow follows it.
    if (held != businessId_) {
      SyncShadow::forget(c_, localJobsMirror(), held);
      out_.changed = true;
    }
    // mergeInto takes the key columns out of the copy, so the business id is written separately
    // here.
    c_.update("local_jobs", {{idColumn_, businessId_}}, "id = ?", {id});
  }

  void writeCarefully() {
    // The values are taken once and writeJob works on a copy, so the second attempt starts from
    // what was read and not from a half-changed set.
    const Snapshot local = snapshot();
    const std::exception_ptr failure = writeRowAlone(c_, [&] { writeJob(local); });
    if (!failure) return;
    out_.console.push_back("_saveJobToLocal failed (" + base::describeError(failure) +
                           ") — retrying with safe subset");
    // This attempt runs outside writeRowAlone: if it fails too, the exception reaches
    // writeJobPage, which notes the row as skipped.
    Snapshot safe;
    for (const char* col : kSafeColumns)
      if (local.count(col)) safe[col] = local.at(col);
    safe[idColumn_] = businessId_;
    // A missing or null date is filled again so that the insert does not depend on the backend
    // having one.
    if (!safe.count("scheduled_date") || safe["scheduled_date"].isNull())
      safe["scheduled_date"] = setting_.nowUs;
    // Never a replacing insert: it would drop the edits of the row it replaced.
    const sqlite::Args byBusinessArgs = {businessId_, businessId_};
    if (auto existing = localJob("job_Id = ? OR job_id = ?", byBusinessArgs)) {
      mergeInto(*existing, std::move(safe), "job_Id = ? OR job_id = ?", byBusinessArgs);
    } else {
      // The row goes in without the backend's number, so a clash over that number cannot refuse it
      // a second time.
      safe.erase("id");
      c_.insert("local_jobs", {safe.begin(), safe.end()});
      out_.changed = true;
    }
  }

  sqlite::Connection& c_;
  const JobPageSetting& setting_;
  JobPageOutcome& out_;
  std::vector<std::string> names_;  // local_jobs' columns, each cell's by its index
  std::unordered_map<std::string_view, KeyInfo> keys_;
  // The pointers lead to values inside keys_, which gets no new entries after the constructor.
  std::vector<std::pair<std::string, const KeyInfo*>> byPlace_;
  // The cells of the columns the pull treats on their own; -1 where local_jobs has none.
  struct {
    int synced, clientId, createdAt, updatedAt, scheduledDate, scheduledEndDate, id, specialTools,
        idColumn;
    int flags[3];
  } slots_{};
  std::string idColumn_;
  std::vector<Cell> cells_;
  std::vector<int> present_, insertColumns_;
  std::string insertSql_;
  // This and remoteHadDate_ belong to the row in hand: read sets them and the writing methods rely
  // on them, so nothing may be written before read returned true.
  std::string businessId_;
  bool remoteHadDate_ = false;
};

}  // namespace

JobPageOutcome writeJobPage(sqlite::Connection& c, const supabase::Rows& page,
                            const JobPageSetting& setting) {
  JobPageOutcome out;
  // Counts the whole page, including rows that are skipped or fail.
  out.rows = page.size();
  PageWriter writer(c, setting, out);
  for (const auto& row : page) {
    // Each row has its own try, so one bad row does not cost the others. A row without any id is
    // skipped inside write without an exception and leaves allSaved true.
    try {
      writer.write(row);
    } catch (...) {
      rethrowIfTransactionEnded(c);
      out.allSaved = false;
      out.console.push_back("_saveJobToLocal: row skipped: " +
                            base::describeError(std::current_exception()));
    }
  }
  return out;
}

}  // namespace app
