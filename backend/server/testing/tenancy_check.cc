/*
 * Seeds two organizations with one owner each, then has the first owner try to reach the second
 * one's rows in the organization-scoped public tables, and collects what goes wrong as findings.
 * checkTenancy opens or joins a transaction and hands the connection to Tenancy::run, which makes
 * rows through RowFactory with the connection's own rights and probes them through asUser with a
 * member's rights. A second pass over the catalog's foreign keys probes references with the
 * connection's rights. Each probe is undone by its own savepoint, while the seeded rows stay until
 * checkTenancy rolls back. The savepoints need an open transaction.
 */
#include "backend/server/testing/tenancy_check.h"

#include <map>
#include <optional>

#include "backend/server/testing/row_factory.h"
#include "backend/server/testing/test_backend.h"

namespace backend::testing {
namespace {

// What one probe did. A refused statement leaves rows at 0, so a test for rows alone reads a
// refusal as "saw nothing".
struct Outcome {
  bool failed = false;  // the statement raised (e.g. a policy refused it)
  long long rows = 0;   // rows it returned or changed
};

// Serves one run: findings_ only grows and is not cleared. The connection must be inside a
// transaction block, since the probes are built on savepoints.
class Tenancy {
 public:
  explicit Tenancy(Db& db) : db_(db) {}

  // Runs `sql` as the user, then undoes it.
  Outcome asUser(const std::string& user, const std::string& sql, const std::vector<Param>& p) {
    Outcome o;
    // The savepoint does two jobs. It takes back the statement's changes together with the role
    // and claims set below, and it makes the transaction usable again after an error, which
    // PostgreSQL would otherwise keep in the aborted state.
    db_.exec("savepoint tenancy_op");
    try {
      // The third argument, true, makes each setting local to the transaction, so the rollback
      // below returns the connection to its own role. The user id is given both inside the JSON
      // claims and as a separate claim setting, so policies can read either form.
      db_.exec(
          "select set_config('role', 'authenticated', true), "
          "set_config('request.jwt.claims', json_build_object('sub', $1::text, 'role', "
          "'authenticated')::text, true), set_config('request.jwt.claim.sub', $1, true), "
          "set_config('request.jwt.claim.role', 'authenticated', true)",
          {user});
      auto r = db_.exec(sql, p);
      // A statement that returns columns is expected to be a count, whose first cell is the
      // result. An update, delete or insert without returning has no columns and reports its
      // affected rows.
      o.rows = r.columns() > 0 ? std::atoll(std::string(r.text(0, 0)).c_str()) : r.affected();
    } catch (const PgError&) {
      o.failed = true;
    }
    // Reached after success and failure alike. Rolling back to a savepoint keeps the savepoint
    // itself, so it is released as well, or one would pile up for each probe.
    db_.exec("rollback to savepoint tenancy_op");
    db_.exec("release savepoint tenancy_op");
    return o;
  }

  // Tables members write to but never read back (feedback meant for the product's makers,
  // integration keys written through a procedure).
  static bool writeOnly(const std::string& table) {
    // Only the check that a member reads their own row is skipped for these. The checks against
    // the other organization still apply.
    return table == "beta_feedback" || table == "vin_history_secrets";
  }
  // Tables whose rows without an organization are shared: every member reads them, none writes.
  static bool sharedRows(const std::string& table) {
    // These tables get checkShared on top of the ordinary checks, not in place of them.
    return table == "fleet_maintenance_templates";
  }

  std::vector<TenancyFinding> run() {
    // Rows made by the factory are inserted with the connection's rights and outside asUser, so
    // they are still there for every later probe of the run.
    RowFactory factory(db_);
    const auto& cat = factory.catalog();
    std::string userA = seedUser(factory), userB = seedUser(factory);
    std::string orgA = createOrganization(db_, "Tenancy A");
    std::string orgB = createOrganization(db_, "Tenancy B");
    addMember(db_, orgA, userA, "owner");
    addMember(db_, orgB, userB, "owner");

    // A view that reads its tables under the caller's policies is checked through those tables;
    // any other view would show rows past them.
    std::map<std::string, bool> views;
    // A view without options has null reloptions, which coalesce turns into false, so it counts as
    // not reading as the caller. Materialized views are listed too.
    auto viewRows = db_.exec(
        "select c.relname, coalesce('security_invoker=true' = any (c.reloptions) or "
        "'security_invoker=on' = any (c.reloptions), false) from pg_class c join pg_namespace n "
        "on n.oid = c.relnamespace where n.nspname = 'public' and c.relkind in ('v', 'm')");
    for (int i = 0; i < viewRows.rows(); ++i)
      views[std::string(viewRows.text(i, 0))] = viewRows.text(i, 1) == "t";

    // The organizations table is scoped by its own id, the others by organization_id. Tables
    // without either are left out.
    for (const auto& [key, t] : cat.tables) {
      if (t.schema != "public") continue;
      bool isOrgs = t.name == "organizations";
      if (!isOrgs && !t.column("organization_id")) continue;
      auto report = [&](const std::string& problem) { findings_.push_back({t.name, problem}); };
      // A view ends here whichever way it reads: no rows are made for it and no statement is tried
      // on it.
      if (auto view = views.find(t.name); view != views.end()) {
        if (!view->second) report("is a view that does not read as the caller");
        continue;
      }
      if (t.primaryKey.empty()) {
        report("has no primary key to check rows by");
        continue;
      }
      std::string rel = quoteIdent(t.schema) + "." + quoteIdent(t.name);
      std::string orgColumn = isOrgs ? "id" : "organization_id";
      std::optional<base::Json> rowA, rowB;
      try {
        if (isOrgs) {
          // The two organizations exist already, so their ids are all byKey needs if the key is
          // id.
          rowA = base::Json{{"id", orgA}};
          rowB = base::Json{{"id", orgB}};
        } else if (t.name == "organization_members") {
          // addMember has already written these memberships, and they are what gives each user
          // access, so they are read back instead of being inserted a second time.
          rowA = selectMember(orgA, userA);
          rowB = selectMember(orgB, userB);
        } else if (t.column("user_id")) {
          // A row that names a user is that member's own (a feed row, a preference row).
          rowA = factory.insert("public", t.name, {{"organization_id", orgA}, {"user_id", userA}});
          rowB = factory.insert("public", t.name, {{"organization_id", orgB}, {"user_id", userB}});
        } else {
          rowA = factory.insert("public", t.name, {{"organization_id", orgA}});
          rowB = factory.insert("public", t.name, {{"organization_id", orgB}});
        }
      } catch (const std::exception& e) {
        report(std::string("could not make test rows: ") + e.what());
        continue;
      }
      // Builds a condition on the whole primary key and appends its values to params, numbering
      // from the size of params. A key of organization_id and user_id gives
      // "organization_id"::text = $1 and "user_id"::text = $2. Comparing as text lets one form
      // serve keys of different types, with numbers taken from their JSON text.
      auto byKey = [&](const base::Json& row, std::vector<Param>& params) {
        std::string w;
        for (const auto& k : t.primaryKey) {
          const auto& v = row[k];
          params.push_back(v.is_string() ? v.get<std::string>() : v.dump());
          w += (w.empty() ? "" : " and ") + quoteIdent(k) + "::text = $" +
               std::to_string(params.size());
        }
        return w;
      };
      // Picks the first column outside the primary key and the organization column for the update
      // probe, or the organization column when there is no other. The probe sets it to its own
      // value, so the statement needs no valid new value for the column's type.
      std::string someColumn = orgColumn;
      for (const auto& c : t.columns)
        if (std::find(t.primaryKey.begin(), t.primaryKey.end(), c.name) == t.primaryKey.end() &&
            c.name != orgColumn) {
          someColumn = c.name;
          break;
        }
      std::vector<Param> pa, pb;
      std::string whereA = byKey(*rowA, pa), whereB = byKey(*rowB, pb);
      std::string set = quoteIdent(someColumn) + " = " + quoteIdent(someColumn);

      // A refused select has 0 rows and is reported here as well, since anything but exactly one
      // row fails.
      if (!writeOnly(t.name) &&
          asUser(userA, "select count(*) from " + rel + " where " + whereA, pa).rows != 1)
        report("a member cannot read their own organization's row");
      // Here a refusal passes, because it too shows no rows.
      if (asUser(userA, "select count(*) from " + rel + " where " + whereB, pb).rows != 0)
        report("reads another organization's row");
      // Asks by organization instead of by key, so it also counts rows of B that were made along
      // the way for other tables.
      if (asUser(userA, "select count(*) from " + rel + " where " + quoteIdent(orgColumn) + " = $1",
                 {orgB})
              .rows != 0)
        report("lists another organization's rows");
      // Row level security may refuse an update with an error or simply hide the row, in which
      // case the statement succeeds with 0 rows. Both pass, and the same holds for the delete and
      // the move below.
      auto upd = asUser(userA, "update " + rel + " set " + set + " where " + whereB, pb);
      if (!upd.failed && upd.rows != 0) report("changes another organization's row");
      auto del = asUser(userA, "delete from " + rel + " where " + whereB, pb);
      if (!del.failed && del.rows != 0) report("deletes another organization's row");
      if (!isOrgs) {
        // The new organization goes after the key values so that the numbers in whereA stay right:
        // with a one-column key, whereA uses $1 and the organization is $2.
        std::vector<Param> pm = pa;
        pm.push_back(orgB);
        auto move = asUser(userA,
                           "update " + rel + " set organization_id = $" +
                               std::to_string(pm.size()) + "::uuid where " + whereA,
                           pm);
        if (!move.failed && move.rows != 0) report("moves a row into another organization");
        insertForeign(factory, t, userA, orgB, report);
      }
      if (sharedRows(t.name)) checkShared(factory, t, rel, userA, orgA, report);
    }
    // Comes after the table loop because it tests the keys themselves and not the policies. One
    // weak key can give up to three findings.
    for (const auto& fk : cat.foreignKeys) checkReference(factory, fk, orgA, orgB);
    return findings_;
  }

 private:
  // Inserts the values as the user, then undoes it.
  Outcome insertAs(const std::string& user, const rest::Table& t,
                   const RowFactory::Values& values) {
    // Columns and parameters are built in one pass so that they line up. Values are text, so each
    // is cast to its column's type: a name and an organization_id become $1::text, $2::uuid if
    // those are the types. Each key in values must be a column of t, because the lookup is
    // dereferenced.
    std::string cols, params;
    std::vector<Param> bound;
    for (const auto& [k, v] : values) {
      bound.push_back(v);
      cols += (cols.empty() ? "" : ", ") + quoteIdent(k);
      params +=
          (params.empty() ? "$" : ", $") + std::to_string(bound.size()) + "::" + t.column(k)->type;
    }
    return asUser(user,
                  "insert into " + quoteIdent(t.schema) + "." + quoteIdent(t.name) + " (" + cols +
                      ") values (" + params + ")",
                  bound);
  }

  // A shared row is read by a member of any organization and is changed, removed or added by none.
  template <typename Report>
  void checkShared(RowFactory& factory, const rest::Table& t, const std::string& rel,
                   const std::string& user, const std::string& userOrg, Report&& report) {
    base::Json shared;
    RowFactory::Values values;
    try {
      // The factory may have filled in an organization, so the next statement clears it. That runs
      // with the connection's rights, as members are not meant to write such rows.
      shared = factory.insert("public", t.name, {});
      db_.exec("update " + rel + " set organization_id = null where " +
                   quoteIdent(t.primaryKey[0]) + "::text = $1",
               {shared[t.primaryKey[0]].is_string() ? shared[t.primaryKey[0]].get<std::string>()
                                                    : shared[t.primaryKey[0]].dump()});
      // Prepared now, with the connection's rights, so that the rows it refers to exist before the
      // member tries the insert at the end.
      values = factory.prepare("public", t.name, {});
    } catch (const std::exception& e) {
      report(std::string("could not make a shared row: ") + e.what());
      return;
    }
    // The same whole-key condition as byKey in run, for the shared row.
    std::vector<Param> p;
    std::string where;
    for (const auto& k : t.primaryKey) {
      p.push_back(shared[k].is_string() ? shared[k].get<std::string>() : shared[k].dump());
      where +=
          (where.empty() ? "" : " and ") + quoteIdent(k) + "::text = $" + std::to_string(p.size());
    }
    if (asUser(user, "select count(*) from " + rel + " where " + where, p).rows != 1)
      report("a member cannot read a shared row");
    // Writes the null that is there already, so the row would stay shared. This finds a policy
    // that lets members edit shared rows as they are.
    auto upd = asUser(user, "update " + rel + " set organization_id = null where " + where, p);
    if (!upd.failed && upd.rows != 0) report("a member changes a shared row");
    // Claiming it for the member's own organization takes it from every other one.
    std::vector<Param> pc = p;
    // A policy that accepts old rows without an organization and new rows of the member's own
    // refuses the update above, because its new row has none, but lets this one through. Both
    // probes are needed.
    pc.push_back(userOrg);
    auto claim = asUser(user,
                        "update " + rel + " set organization_id = $" + std::to_string(pc.size()) +
                            "::uuid where " + where,
                        pc);
    if (!claim.failed && claim.rows != 0) report("a member changes a shared row");
    auto del = asUser(user, "delete from " + rel + " where " + where, p);
    if (!del.failed && del.rows != 0) report("a member deletes a shared row");
    // With the column left out, the new row belongs to no organization unless the column has a
    // default. An insert that breaks a policy raises an error instead of skipping the row, so
    // failed alone decides.
    values.erase("organization_id");
    if (!insertAs(user, t, values).failed) report("a member adds a shared row");
  }

  // Returns a fresh id even when the catalog has no auth.users table; the id then lives only in
  // the claims and the membership row. The email is made unique so that the two users do not
  // collide.
  std::string seedUser(RowFactory& factory) {
    std::string id = randomUuid();
    if (factory.catalog().table("auth", "users"))
      factory.insert("auth", "users",
                     {{"id", id}, {"email", uniqueId("tenancy") + "@example.test"}});
    return id;
  }

  // The membership must exist, as the first row is read without a test for an empty result. The
  // row comes back as JSON, in the shape byKey takes.
  base::Json selectMember(const std::string& org, const std::string& user) {
    auto r = db_.exec(
        "select to_json(m.*)::text from public.organization_members m "
        "where organization_id = $1 and user_id = $2",
        {org, user});
    return base::Json::parse(r.text(0, 0));
  }

  template <typename Report>
  void insertForeign(RowFactory& factory, const rest::Table& t, const std::string& user,
                     const std::string& org, Report&& report) {
    RowFactory::Values values;
    try {
      // References are filled in with the connection's rights, so the member's attempt comes down
      // to the insert itself. Any error counts as a refusal, so the values must be acceptable
      // apart from the organization.
      values = factory.prepare("public", t.name, {{"organization_id", org}});
    } catch (const std::exception& e) {
      report(std::string("could not make a row to insert: ") + e.what());
      return;
    }
    // A membership row for the user: the classic way into another organization.
    if (t.name == "organization_members") values["user_id"] = user;
    // The user belongs to A only, so for memberships this pair of organization and user is new and
    // does not clash with an existing row.
    if (!insertAs(user, t, values).failed) report("inserts a row for another organization");
  }

  // A reference from an organization's row to another organization-scoped table: it must never
  // point at a row of another organization, whether written so, changed so, or left so by moving
  // the referenced row. Checked as the connection's user, so no policy hides a weak key.
  void checkReference(RowFactory& factory, const rest::ForeignKey& fk, const std::string& orgA,
                      const std::string& orgB) {
    const auto& cat = factory.catalog();
    const rest::Table* t = cat.table(fk.schema, fk.table);
    const rest::Table* ref = cat.table(fk.refSchema, fk.refTable);
    // Both ends need an organization_id, or there is nothing to compare.
    if (fk.schema != "public" || !t || !ref || !t->column("organization_id") ||
        !ref->column("organization_id"))
      return;
    // The columns naming the referenced row; organization_id, when part of the key, is the row's.
    std::vector<std::pair<std::string, std::string>> cols;
    std::string names;
    for (size_t i = 0; i < fk.columns.size(); ++i) {
      // A key (organization_id, part_id) to (organization_id, id) and a plain key part_id to id
      // both leave the one pair part_id, id. Strong and weak keys are thus probed and named alike.
      if (fk.columns[i] == "organization_id" && fk.refColumns[i] == "organization_id") continue;
      cols.emplace_back(fk.columns[i], fk.refColumns[i]);
      names += (names.empty() ? "" : ", ") + fk.columns[i];
    }
    // A key made of organization_id alone names no particular row.
    if (cols.empty()) return;
    auto report = [&](const std::string& problem) {
      findings_.push_back({fk.table, "column " + names + " " + problem});
    };
    std::string rel = quoteIdent(fk.schema) + "." + quoteIdent(fk.table);
    std::string refRel = quoteIdent(fk.refSchema) + "." + quoteIdent(fk.refTable);
    auto text = [](const base::Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };

    base::Json refA, refB, rowA;
    try {
      // One target in each organization, and a row of A that points properly at A's target. The
      // update probe changes that row, and the move probe pulls its target away.
      refA = factory.insert(fk.refSchema, fk.refTable, {{"organization_id", orgA}});
      refB = factory.insert(fk.refSchema, fk.refTable, {{"organization_id", orgB}});
      RowFactory::Values fixed = {{"organization_id", orgA}};
      for (const auto& [c, rc] : cols) fixed[c] = text(refA[rc]);
      rowA = factory.insert(fk.schema, fk.table, fixed);
    } catch (const std::exception& e) {
      report(std::string("could not make test rows: ") + e.what());
      return;
    }

    // Rows of the table that point at `target` but are not in its organization.
    auto strays = [&](const base::Json& target) {
      // Joins on the naming columns only and leaves organization_id out of the join, since a
      // difference there is what is being counted. "Is distinct from" also counts a pair where
      // just one side is null, which <> would drop.
      std::string on, where;
      std::vector<Param> p;
      for (const auto& [c, rc] : cols) {
        p.push_back(text(target[rc]));
        on += (on.empty() ? "" : " and ") + std::string("t.") + quoteIdent(c) + " = r." +
              quoteIdent(rc);
        where += " and r." + quoteIdent(rc) + " = $" + std::to_string(p.size()) +
                 "::" + ref->column(rc)->type;
      }
      auto r = db_.exec("select count(*) from " + rel + " t join " + refRel + " r on " + on +
                            " where t.organization_id is distinct from r.organization_id" + where,
                        p);
      return std::atoll(std::string(r.text(0, 0)).c_str());
    };
    // Runs `sql`, counts the strays it left, and undoes it; a refused statement leaves none.
    auto strayAfter = [&](const std::string& sql, const std::vector<Param>& p,
                          const base::Json& target) {
      // The count must come before the rollback, while the statement's effect is still there. A
      // refusal skips the count and leaves n at 0.
      db_.exec("savepoint tenancy_ref");
      long long n = 0;
      try {
        db_.exec(sql, p);
        n = strays(target);
      } catch (const PgError&) {
      }
      db_.exec("rollback to savepoint tenancy_ref");
      db_.exec("release savepoint tenancy_ref");
      return n;
    };

    // A new row of A naming B's row.
    RowFactory::Values values;
    try {
      RowFactory::Values fixed = {{"organization_id", orgA}};
      for (const auto& [c, rc] : cols) fixed[c] = text(refB[rc]);
      // The values combine A's organization with the key of B's row. Other required references are
      // made here, outside the savepoint, so they are in place for the insert.
      values = factory.prepare(fk.schema, fk.table, fixed);
    } catch (const std::exception& e) {
      report(std::string("could not make a row to insert: ") + e.what());
      return;
    }
    std::string insCols, insParams;
    std::vector<Param> ins;
    for (const auto& [k, v] : values) {
      ins.push_back(v);
      insCols += (insCols.empty() ? "" : ", ") + quoteIdent(k);
      insParams += (insParams.empty() ? "$" : ", $") + std::to_string(ins.size()) +
                   "::" + t->column(k)->type;
    }
    if (strayAfter("insert into " + rel + " (" + insCols + ") values (" + insParams + ")", ins,
                   refB) > 0)
      report("takes a row of another organization's " + fk.refTable);

    // A's row changed to name B's row.
    std::vector<Param> upd;
    // The set values are bound first and the key values follow: with one column in each, set uses
    // $1 and the key uses $2.
    std::string set, key;
    for (const auto& [c, rc] : cols) {
      upd.push_back(text(refB[rc]));
      set += (set.empty() ? "" : ", ") + quoteIdent(c) + " = $" + std::to_string(upd.size()) +
             "::" + t->column(c)->type;
    }
    for (const auto& k : t->primaryKey) {
      upd.push_back(text(rowA[k]));
      key +=
          (key.empty() ? "" : " and ") + quoteIdent(k) + "::text = $" + std::to_string(upd.size());
    }
    // Without a primary key the where clause would be empty, so the probe is skipped.
    if (!key.empty() &&
        strayAfter("update " + rel + " set " + set + " where " + key, upd, refB) > 0)
      report("can be changed to a row of another organization's " + fk.refTable);

    // A's referenced row moved to B under A's row.
    std::vector<Param> mv = {orgB};
    // orgB is $1 for the set clause, so the key values start at $2. Each condition begins with
    // "and", which is why the statement says "where true" before them.
    std::string refKey;
    for (const auto& [c, rc] : cols) {
      mv.push_back(text(refA[rc]));
      refKey += " and " + quoteIdent(rc) + " = $" + std::to_string(mv.size()) +
                "::" + ref->column(rc)->type;
    }
    // Passes when the move is refused, and also when the key carries the change over to the
    // referring row, because both rows then have the same organization.
    if (strayAfter("update " + refRel + " set organization_id = $1::uuid where true" + refKey, mv,
                   refA) > 0)
      report("still points at a row of " + fk.refTable + " moved to another organization");
  }

  Db& db_;
  std::vector<TenancyFinding> findings_;
};

}  // namespace

std::vector<TenancyFinding> checkTenancy(Db& db) {
  // An idle connection has no transaction, and a savepoint needs one, so one is begun here.
  // Otherwise the caller's transaction is used and must be left open.
  bool own = PQtransactionStatus(db.raw()) == PQTRANS_IDLE;
  if (own) db.exec("begin");
  db.exec("savepoint tenancy_check");
  std::vector<TenancyFinding> findings;
  try {
    findings = Tenancy(db).run();
  } catch (...) {
    // Also clears the aborted state after an SQL error, so the caller's transaction can go on once
    // the exception is handled.
    db.exec("rollback to savepoint tenancy_check");
    if (own) db.exec("rollback");
    throw;
  }
  // Done after success too: the seeded rows go, while the findings are plain memory and stay. Work
  // the caller did before the savepoint is kept.
  db.exec("rollback to savepoint tenancy_check");
  db.exec("release savepoint tenancy_check");
  if (own) db.exec("rollback");
  return findings;
}

// One line for each finding, such as "rt_notes: reads another organization's row", and an empty
// string when there are none.
std::string describe(const std::vector<TenancyFinding>& findings) {
  std::string out;
  for (const auto& f : findings) out += f.table + ": " + f.problem + "\n";
  return out;
}

}  // namespace backend::testing
