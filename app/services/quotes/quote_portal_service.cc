/*
 * Runs a public quote portal: visitors look up an organization by its slug and submit requests,
 * and staff work those requests through to an estimate. The visitor calls try one backend route
 * and fall back to another when it fails, logging each failure. The staff calls take the
 * organization id from AuthService and filter their queries by it, so a request id from another
 * organization matches nothing. A request normally passes through respondWithPerMachineQuote,
 * which stores a price, before createEstimateFromRequest, which refuses a request without one.
 * Rows live in the quote_requests and organizations tables, and changes are read back from there
 * rather than kept in memory here.
 */
#include "app/services/quotes/quote_portal_service.h"

#include <algorithm>
#include <stdexcept>

#include "app/backend/supabase/database/newest_first.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/config/app_config.h"
#include "app/services/estimates/estimate_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/money.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using base::Json;

// Shared by the table fallback in resolveSlug and by getCurrentOrgSettings. A column read by
// either one has to be listed here, or columnText finds no key and the default is used silently.
constexpr const char* kSettingsColumns =
    "id,name,quote_portal_enabled,quote_portal_slug,quote_portal_mode,quote_portal_headline,"
    "quote_portal_welcome";

// Describes the exception being handled, so it has to be called inside a catch block; elsewhere
// std::current_exception() is null.
std::string error() {
  return base::describeError(std::current_exception());
}

// Whether a failed function call got as far as the function: a missing function (404), a gateway
// that could not reach it (502 to 504) and a failed connection did not.
bool functionAnswered(const std::exception_ptr& failure) {
  // Rethrowing is the way to get at the type held by an exception_ptr.
  try {
    std::rethrow_exception(failure);
  } catch (const supabase::FunctionException& e) {
    // A 400 or 429 counts as an answer, so the caller stops there; a 503 does not, so the caller
    // may try another route.
    return e.status() != 404 && (e.status() < 502 || e.status() > 504);
  } catch (...) {
    // Anything that is not a FunctionException carries no status and is treated as never having
    // reached the function.
    return false;
  }
}

std::string utcNow() {
  return base::DateTime::nowUtc().toIso8601String();
}

// A missing key, a null and a value that is not a string all give nullopt, so callers choose one
// default for the three. An empty string is returned as it is, not as nullopt.
std::optional<std::string> columnText(const Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The first row of a procedure's answer: a list's first map, or a map.
std::optional<Json> firstRpcRow(const Json& answer) {
  // An empty list, or a list whose first element is not a map, falls through to nullopt, which
  // resolveSlug takes as "no answer from here".
  if (answer.is_array() && !answer.empty() && answer.front().is_object()) return answer.front();
  if (answer.is_object()) return answer;
  return std::nullopt;
}

std::string money2(double value) {
  return Money::fromDouble(value).toString(2);
}

// True only for PostgreSQL's unique_violation code, 23505. Other database errors and other
// exception types give false, so updateSettings can let them through unchanged.
bool isSlugClash(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const supabase::PostgrestException& p) {
    return p.code() == "23505";
  } catch (...) {
  }
  return false;
}

}  // namespace

QuotePortalService& QuotePortalService::instance() {
  // Created on first use and never deleted, so no destructor runs at exit while other code may
  // still be using the service.
  static QuotePortalService* service = new QuotePortalService();
  return *service;
}

// The slug is used as given; normalizing it is left to the caller.
std::string QuotePortalService::quoteUrlForSlug(const std::string& slug) {
  return AppConfig::shareableAppOrigin() + quotePathForSlug(slug);
}

// Folds the title and the machine count into the description, because the call to
// submit_public_quote_request has no parameters for them. Title "Gear", quantity 3 and description
// "Steel" give three lines: "Gear", "Machines: 3", "Steel". A quantity of 1 and a blank title add
// no line.
std::string QuotePortalService::procedureDescription(const QuoteSubmission& s) {
  std::vector<std::string> lines;
  if (s.itemTitle && !trimText(*s.itemTitle).empty()) lines.push_back(trimText(*s.itemTitle));
  if (s.machineQuantity > 1) lines.push_back("Machines: " + std::to_string(s.machineQuantity));
  lines.push_back(trimText(s.projectDescription));
  std::string out;
  // The newline goes in front of a line only once there is text, so the result has no leading or
  // trailing break.
  for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

// Builds the text that createEstimateFromRequest stores with the estimate. Paragraphs run in a
// fixed order: company, requester, price basis, engineering notes, project; those with no text are
// left out, while requester and basis are present in every result.
std::string QuotePortalService::estimateNotes(const QuoteRequest& r) {
  const std::int64_t quantity = r.machineQuantity;
  const double perUnit = r.perUnitAmount.value_or(0);
  const double total = requestTotal(quantity, perUnit);
  // With 3 machines at 10 each this reads "Basis: 3 machines × $10.00 each = $30.00 total."; with
  // one machine the plural "s" is dropped.
  std::string basis = "Basis: " + std::to_string(quantity) + " machine" +
                      (quantity == 1 ? "" : "s") + " \u00d7 $" + money2(perUnit) + " each = $" +
                      money2(total) + " total.";
  if (r.notDesigned) basis += " Item not designed yet \u2014 engineering quote.";
  std::vector<std::string> paragraphs;
  if (r.companyName && !r.companyName->empty())
    paragraphs.push_back("Requester company: " + *r.companyName);
  std::string requester = "Requester: " + r.requesterName;
  if (r.requesterEmail && !r.requesterEmail->empty()) requester += " <" + *r.requesterEmail + ">";
  paragraphs.push_back(requester);
  paragraphs.push_back(basis);
  if (r.responseNotes && !r.responseNotes->empty())
    paragraphs.push_back("Engineering notes: " + *r.responseNotes);
  if (!r.projectDescription.empty()) paragraphs.push_back("Project: " + r.projectDescription);
  std::string out;
  for (const auto& p : paragraphs) out += (out.empty() ? "" : "\n\n") + p;
  return out;
}

// Capitals sort before lower case, so "Zoe" comes before "adam". The sort is stable, so people
// with equal labels keep the order they arrived in.
void QuotePortalService::sortAssignees(std::vector<QuoteAssignee>& assignees) {
  // UTF-8 byte order is code point order.
  std::stable_sort(
      assignees.begin(), assignees.end(),
      [](const QuoteAssignee& a, const QuoteAssignee& b) { return a.label < b.label; });
}

// Tries three sources in turn: the database procedure, the edge function, then the organizations
// table for signed-in users. A source that throws is logged and the next one is tried. Failures
// never reach the caller, who sees nullopt both for an unknown slug and for a lookup that broke
// down.
base::Future<std::optional<QuotePortalConfig>> QuotePortalService::resolveSlug(std::string slug) {
  const std::string normalized = CustomerFacingLinks::normalizeSlug(slug);
  // A slug with nothing left after normalizing ends here, before any request is sent.
  if (normalized.empty()) co_return std::nullopt;
  try {
    const Json answer =
        co_await SupaLoom::client()->rpc("resolve_quote_portal", {{"p_slug", normalized}});
    if (auto row = firstRpcRow(answer)) {
      QuotePortalConfig c;
      c.organizationName = columnText(*row, "organization_name").value_or("Company");
      c.slug = columnText(*row, "slug").value_or(normalized);
      // The procedure's row is not checked for an enabled flag: getting a row at all is taken to
      // mean the portal is on. The table fallback below has to test the column itself.
      c.enabled = true;
      c.mode = columnText(*row, "mode").value_or("customer");
      c.headline = columnText(*row, "headline");
      c.welcome = columnText(*row, "welcome");
      co_return c;
    }
  } catch (...) {
    base::debugConsole("QuotePortalService.resolveSlug rpc: " + error());
  }
  // Reached when the procedure failed and also when it returned no row. This sits after the catch
  // block rather than inside it because C++ does not allow co_await in a handler.
  try {
    const auto response = co_await SupaLoom::client()->functions().invoke(
        "quote-portal-api", {{"action", "resolve"}, {"slug", normalized}});
    // A reply without a config map is final: it returns nullopt instead of moving on to the table.
    // Only an exception leads to the third source.
    if (!response.data.is_object()) co_return std::nullopt;
    auto config = response.data.find("config");
    if (config == response.data.end() || !config->is_object()) co_return std::nullopt;
    co_return QuotePortalConfig::fromMap(*config);
  } catch (...) {
    base::debugConsole("QuotePortalService.resolveSlug: " + error());
  }
  // A visitor never reads the organizations table; staff read their own organization's row.
  if (!AuthService::instance().currentUser()) co_return std::nullopt;
  try {
    auto query = SupaLoom::client()->from("organizations");
    query.select(kSettingsColumns).eq("quote_portal_slug", normalized).limit(1);
    const Json rows = co_await query.execute();
    if (!rows.is_array() || rows.empty()) co_return std::nullopt;
    const Json& row = rows.front();
    // Only a JSON true passes; a null, a missing column or the text "true" counts as disabled.
    if (row.value("quote_portal_enabled", Json()) != Json(true)) co_return std::nullopt;
    QuotePortalConfig c;
    // A null name and an empty one both end up as "Company" here, so the visitor's page has a name
    // to show.
    const std::string name = columnText(row, "name").value_or("");
    c.organizationName = name.empty() ? "Company" : name;
    c.slug = normalized;
    c.enabled = true;
    c.mode = columnText(row, "quote_portal_mode").value_or("customer");
    c.headline = columnText(row, "quote_portal_headline");
    c.welcome = columnText(row, "quote_portal_welcome");
    co_return c;
  } catch (...) {
    base::debugConsole("QuotePortalService.resolveSlug fallback: " + error());
  }
  co_return std::nullopt;
}

// Returns the stored request's id, or nullopt when no id came back, whether the request was
// refused or both routes failed. Errors are logged here and not thrown to the caller.
base::Future<std::optional<std::int64_t>> QuotePortalService::submitQuoteRequest(
    QuoteSubmission s) {
  s.slug = CustomerFacingLinks::normalizeSlug(s.slug);
  // A quantity of 0 or below becomes 1, and both routes below see the corrected value.
  s.machineQuantity = std::max<std::int64_t>(s.machineQuantity, 1);
  // The function answers the stored request's id, or why it stored nothing; the procedure runs
  // only when the function could not be reached, so a request is never stored twice and one it
  // refused (over its limits) is not stored the other way without its quantity and flags.
  try {
    // ordered_json keeps the keys in the order they are added, whereas the plain json type sorts
    // them.
    nlohmann::ordered_json body;
    body["action"] = "submit";
    body["slug"] = s.slug;
    body["requester_name"] = trimText(s.requesterName);
    body["requester_email"] = s.requesterEmail;
    body["requester_phone"] = s.requesterPhone;
    body["company_name"] = s.companyName;
    body["project_description"] = trimText(s.projectDescription);
    // A missing title is sent as an explicit null, so the key is present in every body.
    body["item_title"] = s.itemTitle ? nlohmann::ordered_json(*s.itemTitle) : nullptr;
    body["not_designed"] = s.notDesigned;
    body["needs_engineering"] = s.needsEngineering;
    body["machine_quantity"] = s.machineQuantity;
    const auto response =
        co_await SupaLoom::client()->functions().invokeOrdered("quote-portal-api", body);
    if (response.data.is_object()) {
      auto id = response.data.find("id");
      // A reply without an integer id still came from the function, so it ends in nullopt below
      // and the procedure is not tried.
      if (id != response.data.end() && id->is_number_integer()) co_return id->get<std::int64_t>();
    }
    co_return std::nullopt;
  } catch (...) {
    base::debugConsole("QuotePortalService.submitQuoteRequest edge: " + error());
    // Must stay inside the handler, where current_exception() still refers to the function's
    // failure. Leaving the handler normally is what leads on to the procedure.
    if (functionAnswered(std::current_exception())) co_return std::nullopt;
  }
  try {
    Json params = {{"p_slug", s.slug},
                   {"p_requester_name", trimText(s.requesterName)},
                   {"p_project_description", procedureDescription(s)},
                   {"p_requester_email", s.requesterEmail},
                   {"p_requester_phone", s.requesterPhone},
                   {"p_company_name", s.companyName}};
    const Json answer =
        co_await SupaLoom::client()->rpc("submit_public_quote_request", std::move(params));
    if (answer.is_number_integer()) co_return answer.get<std::int64_t>();
    // The id may also arrive as text. It counts only if the whole string is a number: "42" is
    // accepted, while "42x" stops after two of its three characters and is rejected. Empty or
    // overflowing text makes stoll throw, which is swallowed and ends in nullopt.
    if (answer.is_string()) {
      const std::string text = answer.get<std::string>();
      std::size_t used = 0;
      try {
        const long long id = std::stoll(text, &used);
        if (used == text.size()) co_return id;
      } catch (...) {
      }
    }
  } catch (...) {
    base::debugConsole("QuotePortalService.submitQuoteRequest rpc: " + error());
  }
  co_return std::nullopt;
}

// Unlike resolveSlug, this returns the settings even when the portal is disabled, leaves a missing
// name empty instead of using "Company", and lets query errors reach the caller.
base::Future<std::optional<QuotePortalConfig>> QuotePortalService::getCurrentOrgSettings() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  auto query = SupaLoom::client()->from("organizations");
  query.select(kSettingsColumns).eq("id", *org);
  const auto row = co_await query.maybeSingle();
  if (!row) co_return std::nullopt;
  QuotePortalConfig c;
  c.organizationName = columnText(*row, "name").value_or("");
  c.slug = columnText(*row, "quote_portal_slug").value_or("");
  c.enabled = row->value("quote_portal_enabled", Json()) == Json(true);
  c.mode = columnText(*row, "quote_portal_mode").value_or("customer");
  c.headline = columnText(*row, "quote_portal_headline");
  c.welcome = columnText(*row, "quote_portal_welcome");
  co_return c;
}

// Throws for users who may not manage the organization, but returns quietly when there is no
// current organization. All the settings are written together, so the caller has to pass the ones
// that are not changing too.
base::Future<void> QuotePortalService::updateSettings(bool enabled, std::string slug,
                                                      std::string mode, std::string headline,
                                                      std::string welcome) {
  if (!AuthService::instance().canManageOrganization())
    throw std::runtime_error(kOnlyAdminsSettings);
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  const std::string normalized = CustomerFacingLinks::normalizeSlug(slug);
  auto query = SupaLoom::client()->from("organizations");
  // The same normalized value goes into quote_portal_slug and slug, keeping the two columns equal.
  // select("id") makes the update return the rows it changed; without it the empty-result check at
  // the end could not tell a refused update from a successful one.
  query
      .update({{"quote_portal_enabled", enabled},
               {"quote_portal_slug", normalized},
               {"quote_portal_mode", mode},
               {"quote_portal_headline", headline},
               {"quote_portal_welcome", welcome},
               {"slug", normalized},
               {"updated_at", utcNow()}})
      .eq("id", *org)
      .select("id");
  bool clash = false;
  Json rows;
  try {
    rows = co_await query.execute();
  } catch (...) {
    // Only a uniqueness violation is turned into the "slug taken" message; other errors go on to
    // the caller as they were.
    if (!isSlugClash(std::current_exception())) throw;
    clash = true;
  }
  if (clash) throw std::runtime_error(kSlugTaken);
  // The policies hand the row back only to those who may change it.
  if (!rows.is_array() || rows.empty()) throw std::runtime_error(kOnlyAdminsSettings);
}

base::Future<std::vector<QuoteRequestsRow>> QuotePortalService::listQuoteRequests() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::vector<QuoteRequestsRow>{};
  auto query = SupaLoom::client()->from("quote_requests");
  query.select("*").eq("organization_id", *org);
  co_return newestFirst<QuoteRequestsRow>(co_await query.listByKeyRanges("id"));
}

// Filters on both id and organization, so a request that belongs to another organization looks the
// same as one that does not exist. markReviewing and respondWithPerMachineQuote rely on this for
// their "not found" errors.
base::Future<std::optional<QuoteRequest>> QuotePortalService::getQuoteRequest(std::int64_t id) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  auto query = SupaLoom::client()->from("quote_requests");
  query.select("*").eq("id", id).eq("organization_id", *org).limit(1);
  const Json rows = co_await query.execute();
  if (!rows.is_array() || rows.empty()) co_return std::nullopt;
  co_return QuoteRequest::fromMap(rows.front());
}

// An update that matches no row raises no error, so the read afterwards is what detects a wrong
// id. With no current organization the update is skipped and the read finds nothing, which also
// ends in the exception.
base::Future<QuoteRequest> QuotePortalService::markReviewing(std::int64_t id) {
  if (const auto org = AuthService::instance().currentOrganizationId()) {
    auto query = SupaLoom::client()->from("quote_requests");
    query.update({{"status", "reviewing"}, {"updated_at", utcNow()}})
        .eq("id", id)
        .eq("organization_id", *org);
    co_await query.execute();
  }
  auto request = co_await getQuoteRequest(id);
  if (!request) throw std::runtime_error("Quote request " + std::to_string(id) + " not found.");
  co_return *request;
}

base::Future<void> QuotePortalService::updateStatus(std::int64_t id, std::string status) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  // Statuses are stored trimmed and in lower case, so " Won " is saved as "won". Text that is
  // blank after trimming is rejected; the key is not compared with the pipeline stages.
  const std::string key = toLowerText(trimText(status));
  if (key.empty()) throw std::invalid_argument("Invalid argument (status): \"" + status + "\"");
  auto query = SupaLoom::client()->from("quote_requests");
  query.update({{"status", key}}).eq("id", id).eq("organization_id", *org);
  co_await query.execute();
}

// Falls back to the default stages when there is no organization, no row, no stage left after
// cleaning, or an error, so a failed read does not stop the caller from showing a pipeline.
base::Future<std::vector<std::string>> QuotePortalService::pipelineStages() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return defaultPipelineStages();
  try {
    auto query = SupaLoom::client()->from("organizations");
    query.select("crm_pipeline_stages").eq("id", *org);
    const auto row = co_await query.maybeSingle();
    if (row) {
      auto stages = cleanPipelineStages(row->value("crm_pipeline_stages", Json()));
      if (!stages.empty()) co_return stages;
    }
  } catch (...) {
    base::debugConsole("QuotePortalService.pipelineStages: " + error());
  }
  co_return defaultPipelineStages();
}

base::Future<void> QuotePortalService::savePipelineStages(std::vector<std::string> stages) {
  if (!AuthService::instance().canManageOrganization()) throw std::runtime_error(kOnlyAdminsStages);
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  // Uses the same cleaning as pipelineStages. A list that cleans to nothing is refused, since on
  // reading it would be replaced by the defaults.
  const auto cleaned = cleanPipelineStages(stages);
  if (cleaned.empty()) throw std::runtime_error(kStageRequired);
  auto query = SupaLoom::client()->from("organizations");
  // The returned ids serve the check below: no row back means the update was not permitted or
  // matched nothing, and is reported as an admin-only action.
  query.update({{"crm_pipeline_stages", cleaned}, {"updated_at", utcNow()}})
      .eq("id", *org)
      .select("id");
  const Json rows = co_await query.execute();
  if (!rows.is_array() || rows.empty()) throw std::runtime_error(kOnlyAdminsStages);
}

// For owner, close date and probability, the clear flag wins over a value and stores null; with
// neither set, the column is left out of the update and keeps what it had. lost_reason works
// differently, as noted below.
base::Future<void> QuotePortalService::updateDealFields(std::int64_t id, QuoteDealFields f) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  Json values = {{"updated_at", utcNow()}};
  if (f.clearOwner)
    values["owner_user_id"] = nullptr;
  else if (f.ownerUserId)
    values["owner_user_id"] = *f.ownerUserId;
  if (f.clearExpectedCloseDate) {
    values["expected_close_date"] = nullptr;
  } else if (f.expectedCloseDate) {
    const std::string iso = f.expectedCloseDate->toIso8601String();
    // Keeps the part before the "T", so only the calendar day is stored and the time of day is
    // dropped.
    values["expected_close_date"] = iso.substr(0, iso.find('T'));
  }
  // Probability is a percentage limited to 0 through 100: 140 is stored as 100 and -5 as 0.
  if (f.clearProbability)
    values["probability"] = nullptr;
  else if (f.probability)
    values["probability"] = std::clamp(*f.probability, 0.0, 100.0);
  const std::string reason = trimText(f.lostReason);
  // Written on every call: blank text or the clear flag stores null. A caller who changes only
  // another field has to pass the existing reason again to keep it.
  values["lost_reason"] = !f.clearLostReason && !reason.empty() ? Json(reason) : Json();
  auto query = SupaLoom::client()->from("quote_requests");
  query.update(values).eq("id", id).eq("organization_id", *org);
  co_await query.execute();
}

// Here nullopt means "clear the value" and stores null; it does not mean "leave unchanged".
base::Future<void> QuotePortalService::updateDealValue(std::int64_t id,
                                                       std::optional<double> value) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  auto query = SupaLoom::client()->from("quote_requests");
  query.update({{"deal_value", value ? Money::fromDouble(*value).toJson() : Json()}})
      .eq("id", id)
      .eq("organization_id", *org);
  co_await query.execute();
}

// Reads the member ids first, then the matching profiles, and joins the two in memory.
base::Future<std::vector<QuoteAssignee>> QuotePortalService::listOrgAssignees() {
  std::vector<QuoteAssignee> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  try {
    auto client = SupaLoom::client();
    auto members = client->from("organization_members");
    members.select("user_id").eq("organization_id", *org);
    const Json rows = co_await members.execute();
    std::vector<std::string> ids;
    for (const Json& row : rows) {
      auto it = row.find("user_id");
      if (it == row.end() || it->is_null()) continue;
      ids.push_back(it->is_string() ? it->get<std::string>() : it->dump());
    }
    // With no members there is nothing to look up, so the profile query is not sent with an empty
    // id list.
    if (ids.empty()) co_return out;
    std::vector<Json> idValues(ids.begin(), ids.end());
    auto profiles = client->from("user_profiles");
    profiles.select("id, display_name").in("id", idValues);
    const Json profileRows = co_await profiles.execute();
    std::map<std::string, std::string> names;
    for (const Json& row : profileRows) {
      const std::string id = columnText(row, "id").value_or("");
      const std::string name = trimText(columnText(row, "display_name").value_or(""));
      // A blank display name is replaced by the first eight characters of the id, so
      // "abcdefgh-1234" is shown as "abcdefgh".
      names[id] = name.empty() ? id.substr(0, 8) : name;
    }
    // Goes through the member ids, not the profiles, so a member whose profile row did not come
    // back is still listed, under the shortened id.
    for (const auto& id : ids) {
      auto it = names.find(id);
      out.push_back({it != names.end() ? it->second : id.substr(0, 8), id});
    }
    sortAssignees(out);
  } catch (...) {
    base::debugConsole("QuotePortalService.listOrgAssignees: " + error());
    // After a failure the caller gets an empty list, never a partly filled one.
    out.clear();
  }
  co_return out;
}

// Attaching an estimate also moves the request to "quoted"; both columns change in one update, so
// they cannot disagree.
base::Future<void> QuotePortalService::linkEstimate(std::int64_t estimateId,
                                                    std::int64_t requestId) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  auto query = SupaLoom::client()->from("quote_requests");
  query.update({{"estimate_id", estimateId}, {"status", "quoted"}})
      .eq("id", requestId)
      .eq("organization_id", *org);
  co_await query.execute();
}

base::Future<QuoteRequest> QuotePortalService::respondWithPerMachineQuote(std::int64_t id,
                                                                          std::string notes,
                                                                          double amount) {
  // Checked before any query is sent. Zero is allowed.
  if (amount < 0) throw std::runtime_error(kNegativeAmount);
  // Loaded only to prove that the request exists in this organization, because the update below
  // would match nothing without complaint.
  auto request = co_await getQuoteRequest(id);
  if (!request) throw std::runtime_error("Quote request " + std::to_string(id) + " not found.");
  const auto org = AuthService::instance().currentOrganizationId();
  const auto& user = AuthService::instance().currentUser();
  const std::string trimmed = trimText(notes);
  auto query = SupaLoom::client()->from("quote_requests");
  // Answering again replaces the earlier price, notes, time and responder. Blank notes are stored
  // as null, and so is the responder when no user is signed in.
  query
      .update({{"per_unit_amount", Money::fromDouble(amount).toJson()},
               {"response_notes", trimmed.empty() ? Json() : Json(trimmed)},
               {"responded_at", utcNow()},
               {"responded_by", user ? Json(user->id) : Json()},
               {"status", "quoted"},
               {"updated_at", utcNow()}})
      .eq("id", id)
      .eq("organization_id", org.value_or(""));
  co_await query.execute();
  // Read again so the caller gets the row as the database now holds it, not the copy loaded before
  // the update.
  auto reread = co_await getQuoteRequest(id);
  if (!reread)
    throw std::runtime_error("Quote request " + std::to_string(id) + " missing after response.");
  co_return *reread;
}

// Works from the request the caller passes in and does not reload it, so price, quantity and notes
// are those of that copy.
base::Future<EstimatesRow> QuotePortalService::createEstimateFromRequest(std::int64_t clientId,
                                                                         QuoteRequest request) {
  if (!request.perUnitAmount) throw std::runtime_error(kRespondFirst);
  const std::int64_t quantity = request.machineQuantity;
  const std::string title = request.itemTitle && !trimText(*request.itemTitle).empty()
                                ? trimText(*request.itemTitle)
                                : "Custom / undesigned item";
  const std::string notes = estimateNotes(request);
  // The estimate gets a single line whose quantity is the machine count and whose unit price is
  // the price per machine.
  DocumentLineInput line{
      .description = title + " (per machine; qty " + std::to_string(quantity) + ")",
      .quantity = Money::fromInt(quantity),
      // In cents, as the basis sentence shows it, so the estimate's total is the request's.
      .unitPrice = Money::fromDouble(*request.perUnitAmount).roundedTo(2),
      .unit = "ea"};
  CreateEstimateOptions options;
  options.description = notes;
  // The estimate has to be created first because its id goes into the request row. If creation
  // throws, the request keeps its old status and link.
  EstimatesRow estimate =
      co_await EstimateService::instance().createEstimate(clientId, {line}, notes, options);
  const auto org = AuthService::instance().currentOrganizationId();
  auto query = SupaLoom::client()->from("quote_requests");
  query.update({{"estimate_id", estimate.id()}, {"status", "quoted"}, {"updated_at", utcNow()}})
      .eq("id", request.id)
      .eq("organization_id", org.value_or(""));
  co_await query.execute();
  co_return estimate;
}

}  // namespace app
