/*
 * Reads tools straight from their table and changes them only through backend procedures. Each
 * read or write first settles the organization: without one, reads come back empty and writes
 * answer a sentence before anything is sent. Checkout, check-in and move treat text answered by
 * the procedure as a refusal, and record an analytics event only once the change is accepted.
 * Query failures reach the caller, except in listHolders, which logs them and falls back. The
 * custody rules at the top hold no state and are not consulted by the service's own writes, which
 * rely on the procedure's verdict.
 */
#include "app/services/fleet/tool_tracking_service.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "app/backend/sqlite/part_search.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/backend_values.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/notify/org_messaging_service.h"
#include "app/utils/text_format.h"
#include "base/debug_log.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

// Used by the read queries only; writes name a procedure instead.
constexpr const char* kTools = "tool_assets";
// The bracketed part is PostgREST's embedding syntax: it follows the foreign key and nests the
// related row, so one request brings both the tool and its place.
constexpr const char* kToolColumns = "*, storage_locations(name, location_type)";
// Answered when there is no current organization, which is the only sign-in condition the writes
// test.
constexpr const char* kNotSignedIn = "Not signed in.";

// Blank text counts as missing: "   " gives none and " Depot " gives "Depot". profileName needs
// this so that a blank display name does not hide a usable full name.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
  std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

// The cast to unsigned char is required, because std::tolower is undefined for the negative values
// a plain char can take with non-ASCII bytes.
std::string lowered(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string messageOf(const std::exception& e) {
  return e.what();
}

// A procedure's answer: null on success, else the refusal's text.
std::optional<std::string> refusalOf(const base::Json& answer) {
  // Only a string means refusal. An object or a number counts as success just as null does, so a
  // procedure must answer text to stop the caller.
  if (answer.is_string()) return answer.get<std::string>();
  return std::nullopt;
}

// A missing column, a JSON null and a value of another type all give none, so callers need no
// separate null check before reading.
std::optional<std::string> textOfColumn(const base::Json& row, const char* column) {
  auto it = row.find(column);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A profile's name: display name, full name, else the e-mail's local part.
std::optional<std::string> profileName(const base::Json& profile) {
  for (const char* column : {"display_name", "full_name"})
    if (auto name = trimmedOrNone(textOfColumn(profile, column))) return name;
  const std::string email = trimmedText(textOfColumn(profile, "email"));
  if (const auto at = email.find('@'); at != std::string::npos) return email.substr(0, at);
  return std::nullopt;
}

// The id is copied out of the auth service's user, so listHolders can keep it across its awaits
// even if the sign-in state changes meanwhile.
std::optional<std::string> currentUserId() {
  const auto& user = AuthService::instance().currentUser();
  if (!user) return std::nullopt;
  return user->id;
}

}  // namespace

// Custody is judged by the holder's name alone: a name of spaces means the tool is in. The
// refusals below build on this, so they agree on what "out" means.
bool ToolCustody::isCheckedOut(const std::optional<std::string>& checkedOutName) {
  return !trimmedText(checkedOutName).empty();
}

// The present holder is tested before the new one, so a tool held by "Night crew" with no new
// holder chosen answers "Already checked out to Night crew." and not the request to choose
// someone. None means the checkout may go ahead.
std::optional<std::string> ToolCustody::refuseCheckout(
    const std::optional<std::string>& currentHolder, const std::string& newHolder) {
  if (isCheckedOut(currentHolder))
    return "Already checked out to " + trimmedText(currentHolder) + ".";
  if (trimmedText(newHolder).empty()) return "Choose who is taking the tool.";
  return std::nullopt;
}

std::optional<std::string> ToolCustody::refuseCheckIn(
    const std::optional<std::string>& currentHolder) {
  if (!isCheckedOut(currentHolder)) return "This tool is already in.";
  return std::nullopt;
}

// A held tool keeps its place as the last known one. Holder "Night crew" and place "Depot" give
// "With Night crew · last at Depot"; the place alone gives "Depot", and two blanks give the fixed
// text at the end.
std::string ToolCustody::placeLabel(const std::optional<std::string>& holder,
                                    const std::optional<std::string>& locationName) {
  const std::string who = trimmedText(holder), where = trimmedText(locationName);
  if (!who.empty() && !where.empty()) return "With " + who + " \u00b7 last at " + where;
  if (!who.empty()) return "With " + who;
  if (!where.empty()) return where;
  return "Location not set";
}

ToolTrackingService& ToolTrackingService::instance() {
  // Allocated once and never deleted, so the service stays usable while other static objects are
  // destroyed at exit. The language makes this first initialization thread-safe.
  static auto* service = new ToolTrackingService();
  return *service;
}

// Gathers the app's own client and organization, then hands them to the overload below, so both
// ways of listing share one query.
base::Future<std::vector<base::Json>> ToolTrackingService::listTools() {
  SyncContext ctx;
  ctx.client = SupaLoom::client();
  ctx.organizationId = AuthService::instance().currentOrganizationId();
  co_return co_await listTools(std::move(ctx));
}

// Takes the context by value, so the coroutine owns it while suspended. The client is not touched
// until an organization is known.
base::Future<std::vector<base::Json>> ToolTrackingService::listTools(SyncContext ctx) {
  std::vector<base::Json> out;
  if (!ctx.organizationId) co_return out;
  auto query = ctx.client->from(kTools);
  // The id breaks ties, so that pages neither overlap nor skip a row.
  query.select(kToolColumns).eq("organization_id", *ctx.organizationId).order("name").order("id");
  // Reads page after page, which is why the query above needs a total order.
  const auto rows = co_await query.listAll();
  for (const auto& row : rows) out.push_back(row.toJson());
  co_return out;
}

base::Future<std::optional<base::Json>> ToolTrackingService::getTool(std::int64_t id) {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return std::nullopt;
  auto query = SupaLoom::client()->from(kTools);
  // The organization filter makes another organization's id read as none. The limit keeps the
  // answer within the single row that maybeSingle accepts.
  query.select(kToolColumns).eq("organization_id", *organization).eq("id", id).limit(1);
  co_return co_await query.maybeSingle();
}

base::Future<std::optional<base::Json>> ToolTrackingService::findByBarcode(std::string code) {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return std::nullopt;
  // Variants are asked one request at a time and the first hit ends the search, so their order
  // decides which tool wins when several variants match different tools.
  for (const auto& variant : PartSearch::barcodeVariants(code)) {
    auto query = SupaLoom::client()->from(kTools);
    query.select(kToolColumns).eq("organization_id", *organization).eq("barcode", variant).limit(1);
    if (auto row = co_await query.maybeSingle()) co_return row;
  }
  co_return std::nullopt;
}

// Looks for the unique-violation code 23505 in the message and, for a PostgREST error, in its
// separate code field as well. The word "duplicate" is matched in any letter case. Any other error
// keeps its own text behind a general opening.
std::string ToolTrackingService::registrationFailure(const std::exception& error) {
  std::string text = messageOf(error);
  std::string codes = text;
  if (const auto* p = dynamic_cast<const supabase::PostgrestException*>(&error))
    codes += " " + p->code();
  if (codes.find("23505") != std::string::npos ||
      lowered(codes).find("duplicate") != std::string::npos)
    return "A tool with this barcode is already in inventory.";
  return "Could not register tool: " + text;
}

base::Future<std::optional<std::string>> ToolTrackingService::registerTool(
    std::string barcode, std::optional<std::int64_t> locationId, std::string name,
    std::optional<std::string> brand, std::optional<std::string> model,
    std::optional<std::string> serialNumber) {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return kNotSignedIn;
  // Both are trimmed before the checks, so spaces alone are refused, and the trimmed values go to
  // the procedure. The name is checked first: with both blank, the user is asked for the name.
  const std::string trimmedName = trimmedText(name), code = trimmedText(barcode);
  if (trimmedName.empty()) co_return "Enter a name for the tool.";
  if (code.empty()) co_return "A barcode or tool code is required.";
  try {
    co_await SupaLoom::client()->rpc("register_tool",
                                     {{"p_organization_id", *organization},
                                      {"p_barcode", code},
                                      {"p_name", trimmedName},
                                      {"p_brand", textOrNull(brand)},
                                      {"p_model", textOrNull(model)},
                                      {"p_serial_number", textOrNull(serialNumber)},
                                      {"p_location_id", numberOrNull(locationId)}});
    co_await AnalyticsService::instance().track("tool_registered", {{"barcode", barcode}});
  } catch (const std::exception& e) {
    // This is where a barcode already in use turns into its own sentence.
    co_return registrationFailure(e);
  }
  co_return std::nullopt;
}

base::Future<std::optional<std::string>> ToolTrackingService::checkoutTool(
    std::string holderName, std::optional<std::string> holderUserId, std::int64_t toolId) {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return kNotSignedIn;
  try {
    const auto refusal = refusalOf(co_await SupaLoom::client()->rpc(
        "checkout_tool", {{"p_organization_id", *organization},
                          {"p_tool_id", toolId},
                          {"p_holder_name", holderName},
                          {"p_holder_user_id", textOrNull(holderUserId)}}));
    // Leaving here keeps refused checkouts out of analytics. The procedure's text is returned
    // unchanged, whereas a thrown error gets an opening of its own in the handler below.
    if (refusal) co_return refusal;
    co_await AnalyticsService::instance().track("tool_moved",
                                                {{"tool_id", toolId}, {"action", "checkout"}});
  } catch (const std::exception& e) {
    co_return "Could not check out tool: " + messageOf(e);
  }
  co_return std::nullopt;
}

base::Future<std::optional<std::string>> ToolTrackingService::checkInTool(std::int64_t locationId,
                                                                          std::int64_t toolId) {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return kNotSignedIn;
  try {
    // Same pattern as checkoutTool, but a place is mandatory here: the tool comes in at a
    // location, and no holder is sent.
    const auto refusal = refusalOf(
        co_await SupaLoom::client()->rpc("checkin_tool", {{"p_organization_id", *organization},
                                                          {"p_tool_id", toolId},
                                                          {"p_location_id", locationId}}));
    if (refusal) co_return refusal;
    co_await AnalyticsService::instance().track("tool_moved",
                                                {{"tool_id", toolId}, {"action", "checkin"}});
  } catch (const std::exception& e) {
    co_return "Could not check in tool: " + messageOf(e);
  }
  co_return std::nullopt;
}

base::Future<std::optional<std::string>> ToolTrackingService::moveTool(
    std::int64_t toLocationId, std::int64_t toolId, std::optional<std::string> barcode) {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return kNotSignedIn;
  // No try surrounds this call, unlike the other writes, so callers must handle both a returned
  // refusal and an exception.
  const auto refusal = refusalOf(
      co_await SupaLoom::client()->rpc("move_tool", {{"p_organization_id", *organization},
                                                     {"p_tool_id", toolId},
                                                     {"p_to_location_id", toLocationId},
                                                     {"p_barcode", numberOrNull(barcode)}}));
  if (refusal) co_return refusal;
  // Shares the event name with checkout and check-in. Those carry an "action", while a plain move
  // carries the destination, which is how the records can be told apart.
  co_await AnalyticsService::instance().track(
      "tool_moved", {{"tool_id", toolId}, {"to_location_id", toLocationId}});
  co_return std::nullopt;
}

base::Future<std::vector<ToolHolderOption>> ToolTrackingService::listHolders() {
  std::vector<ToolHolderOption> out;
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return out;
  const auto self = currentUserId();
  try {
    auto members = SupaLoom::client()->from("organization_members");
    // Ordering by id gives paging a fixed sequence; it is also the order in which stable_sort
    // leaves members of equal name.
    members.select("user_id").eq("organization_id", *organization).order("user_id", true);
    std::vector<std::string> ids;
    const base::Json memberRows = (co_await members.listAll()).toJson();
    for (const auto& row : memberRows)
      if (auto id = textOfColumn(row, "user_id")) ids.push_back(*id);

    std::map<std::string, std::string> names;
    // Profiles are asked for in groups of kProfileBatch to bound the id list in one request. With
    // 250 members the groups start at 0, 100 and 200, and std::min ends the last one at 250.
    for (std::size_t start = 0; start < ids.size(); start += kProfileBatch) {
      std::vector<base::Json> batch(
          ids.begin() + static_cast<std::ptrdiff_t>(start),
          ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + kProfileBatch)));
      try {
        auto profiles = SupaLoom::client()->from("user_profiles");
        profiles.select("id, display_name, full_name, email").in("id", batch);
        const base::Json found = (co_await profiles.list()).toJson();
        for (const auto& profile : found)
          if (auto id = textOfColumn(profile, "id"))
            if (auto name = profileName(profile)) names[*id] = *name;
      } catch (const std::exception& e) {
        // Only this group's names are lost: the loop goes on, and the members concerned appear
        // under the placeholder below.
        base::debugConsole(std::string("ToolTrackingService.listHolders: ") + e.what());
      }
    }
    // Walks the member ids, not the names found, so a member without a readable profile still
    // appears and can be chosen.
    for (const auto& id : ids) {
      auto it = names.find(id);
      out.push_back({id, it != names.end() ? it->second : "Teammate"});
    }
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
      // Unless exactly one side is the signed-in user, the lowered names decide. Comparing the two
      // flags first keeps the ordering consistent, as the sort requires.
      const bool aSelf = self && a.userId == *self, bSelf = self && b.userId == *self;
      if (aSelf != bSelf) return aSelf;
      return lowered(a.name) < lowered(b.name);
    });
  } catch (const std::exception& e) {
    base::debugConsole(std::string("ToolTrackingService.listHolders: ") + e.what());
    // Drops anything gathered so far, so that the fallback below takes over instead of a partial
    // list.
    out.clear();
  }
  if (!out.empty()) co_return out;
  // Reached after a failure and also when no members were found. Without a signed-in user or a
  // display name the list stays empty.
  if (self)
    if (auto name = OrgMessagingService::instance()._selfDisplayName())
      out.push_back({*self, *name});
  co_return out;
}

}  // namespace app
