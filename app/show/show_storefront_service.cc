/*
 * Talks to the backend for the public store pages and for the staff's product and option lists.
 * Store addresses are trimmed and lower-cased before a lookup, and a blank one ends the call
 * without a request. Public pages use the backend's answer when there is one and the demo catalog
 * otherwise. Some staff reads come in two forms: the plain one wraps the OrFail one, logs its
 * exception and answers empty, so an empty result may also mean a failure. The selected
 * organization is looked up anew by the calls that need it, not kept in the object.
 */
#include "app/show/show_storefront_service.h"

#include <set>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/show/show_demo_catalog.h"
#include "app/show/show_json_read.h"
#include "app/show/show_public_links.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using base::Json;

// Must be called from inside a catch block: the text comes from std::current_exception(), which is
// null once no exception is being handled.
void logFailure(const char* operation) {
  base::debugConsole(std::string("ShowStorefrontService.") + operation + ": " +
                     base::describeError(std::current_exception()));
}

// Empty when no organization is selected. Callers differ in what they do then: reads answer an
// empty value, while saveSettings, upsertOption and importOptionsFromBomOrFail throw
// kNoOrganization.
std::optional<std::string> organization() {
  return AuthService::instance().currentOrganizationId();
}

// Turns a missing or blank filter into JSON null, so that the backend gets no filter instead of an
// empty one: "  " becomes null and " pump " becomes "pump".
Json blankToNull(const std::optional<std::string>& text) {
  std::string t = trimText(text.value_or(""));
  return t.empty() ? Json() : Json(t);
}

}  // namespace

// The object is created on first use and never deleted, so it stays usable for code that still
// runs while the program shuts down.
ShowStorefrontService& ShowStorefrontService::instance() {
  static ShowStorefrontService* service = new ShowStorefrontService();
  return *service;
}

std::string ShowStorefrontService::slugify(std::string_view text) {
  return showSlugify(text);
}

std::string ShowStorefrontService::takenMessage(const std::string& slug) {
  return "\u201c" + slug + "\u201d is already taken";
}

// Recognises a clash by two marks together: 23505, the PostgreSQL code for a unique violation, and
// the name show_slugs in the message. The code alone would also match a duplicate in some other
// unique key. The pointer must hold an exception, because rethrowing a null one is undefined.
// Other exception types end in false and do not escape.
bool ShowStorefrontService::isAddressClash(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const supabase::PostgrestException& e) {
    return e.code() == "23505" && e.message().find("show_slugs") != std::string::npos;
  } catch (...) {
  }
  return false;
}

// Answers whether an address may be used by this caller. A blank address is refused, and one
// without a holder is free. A failed lookup also answers true, so true is no reservation: the
// write can still meet the unique key, which isAddressClash recognises.
base::Future<bool> ShowStorefrontService::isSlugAvailable(
    std::string slug, bool allowOwnPrimary, std::optional<std::string> ignoreStorefrontId) {
  const std::string s = toLowerText(trimText(slug));
  if (s.empty()) co_return false;
  try {
    // One look across every organization's addresses; the rows of other organizations are not
    // readable to the caller, so the backend answers who holds it.
    const Json holder = co_await SupaLoom::client()->rpc("show_slug_holder", {{"p_slug", s}});
    // The holder comes back as an object; another kind of answer, such as null, means that nobody
    // has the address.
    if (!holder.is_object()) co_return true;
    const bool own = holder.value("own", false);
    // An address held as a primary one is settled here, before the storefront id is looked at: it
    // is available just when it is the caller's own and allowOwnPrimary is set.
    if (holder.value("primary", false)) co_return allowOwnPrimary&& own;
    const Json id = holder.value("storefront_id", Json());
    // An extra storefront may keep its own address while it is edited. With ignoreStorefrontId
    // "7", a holder that is the caller's own with id "7" passes, while id "8" does not. An empty
    // or missing ignore id excuses nothing.
    co_return own&& ignoreStorefrontId && !ignoreStorefrontId->empty() && id.is_string() &&
        id.get<std::string>() == *ignoreStorefrontId;
  } catch (...) {
    logFailure("isSlugAvailable");
  }
  co_return true;
}

// Gives nullopt both when no organization is selected and when the read fails; only the second
// case leaves a line in the log.
base::Future<std::optional<Json>> ShowStorefrontService::loadSettings() {
  const auto org = organization();
  if (!org) co_return std::nullopt;
  try {
    auto query = SupaLoom::client()->from("organizations");
    query
        .select(
            "id,name,show_slug,show_store_enabled,show_store_headline,show_store_welcome,"
            "show_store_logo_url,show_store_accent,show_store_show_pricing,"
            "show_store_require_contact,show_store_allow_feature_requests,"
            "show_store_allow_embed,show_store_embed_domains,show_store_contact_email,"
            "show_store_visible_kinds")
        .eq("id", *org);
    co_return co_await query.maybeSingle();
  } catch (...) {
    logFailure("loadSettings");
  }
  co_return std::nullopt;
}

// Unlike loadSettings, this lets failures through, so that a form can tell the user the save did
// not happen. Only the columns present in fields are written.
base::Future<void> ShowStorefrontService::saveSettings(Json fields) {
  const auto org = organization();
  if (!org) throw std::runtime_error(kNoOrganization);
  auto query = SupaLoom::client()->from("organizations");
  // The id filter keeps the update to the selected organization's row; without it the statement
  // would not be limited to one organization.
  query.update(std::move(fields)).eq("id", *org);
  co_await query.execute();
}

// Asks the backend first and goes to the demo catalog when the answer is null or the try block
// throws, which includes a failure while the page is parsed. The offset is fixed at 0, so a larger
// limit is the way to get more rows.
base::Future<std::optional<ShowCatalogPage>> ShowStorefrontService::resolveCatalog(
    std::string slug, std::optional<std::string> kind, std::int64_t limit,
    std::optional<std::string> search) {
  const std::string s = toLowerText(trimText(slug));
  if (s.empty()) co_return std::nullopt;
  try {
    const Json answer =
        co_await SupaLoom::client()->rpc("resolve_show_catalog", {{"p_slug", s},
                                                                  {"p_category", nullptr},
                                                                  {"p_search", blankToNull(search)},
                                                                  {"p_kind", blankToNull(kind)},
                                                                  {"p_limit", limit},
                                                                  {"p_offset", 0}});
    if (!answer.is_null()) co_return ShowCatalogPage::fromJson(answer);
  } catch (...) {
    logFailure("resolveCatalog");
  }
  // Reached after a null answer as well as after a logged failure. The demo gets the cleaned
  // address but kind and search as the caller passed them, not the trimmed forms sent to the
  // backend.
  co_return ShowDemoCatalog::catalog(s, kind, search);
}

// Follows the same path as resolveCatalog, with two addresses that must both be non-blank: the
// store's and the product's.
base::Future<std::optional<ShowProductDetail>> ShowStorefrontService::resolveProduct(
    std::string slug, std::string productSlug) {
  const std::string s = toLowerText(trimText(slug));
  const std::string p = toLowerText(trimText(productSlug));
  if (s.empty() || p.empty()) co_return std::nullopt;
  try {
    const Json answer = co_await SupaLoom::client()->rpc("resolve_show_product",
                                                         {{"p_slug", s}, {"p_product_slug", p}});
    if (!answer.is_null()) co_return ShowProductDetail::fromJson(answer);
  } catch (...) {
    logFailure("resolveProduct");
  }
  co_return ShowDemoCatalog::product(s, p);
}

// Tries the live lookup function first and falls back to record_show_part_lookup only when that
// attempt throws. A reply that arrives without an availability object ends the call with nullopt
// and does not start the fallback.
base::Future<std::optional<ShowAvailability>> ShowStorefrontService::refreshLiveAvailability(
    std::string slug, std::string productSlug) {
  const std::string s = toLowerText(trimText(slug));
  const std::string p = toLowerText(trimText(productSlug));
  if (s.empty() || p.empty()) co_return std::nullopt;
  bool failed = false;
  try {
    const auto response = co_await SupaLoom::client()->functions().invoke(
        "show-mrp-live", {{"action", "lookup"}, {"slug", s}, {"product_slug", p}});
    if (!response.data.is_object()) co_return std::nullopt;
    auto it = response.data.find("availability");
    if (it == response.data.end() || !it->is_object()) co_return std::nullopt;
    // Parsing happens inside the try, so an availability object that makes fromJson throw is
    // treated like a failed call and leads to the fallback below.
    co_return ShowAvailability::fromJson(*it);
  } catch (...) {
    logFailure("refreshLiveAvailability");
    failed = true;
  }
  if (!failed) co_return std::nullopt;
  try {
    // A null or other non-object answer gives nullopt, as does a failure here, which is logged
    // under its own label to tell it from the first attempt.
    const Json answer = co_await SupaLoom::client()->rpc("record_show_part_lookup",
                                                         {{"p_slug", s}, {"p_product_slug", p}});
    if (answer.is_object()) co_return ShowAvailability::fromJson(answer);
  } catch (...) {
    logFailure("record lookup");
  }
  co_return std::nullopt;
}

base::Future<std::vector<Json>> ShowStorefrontService::listProductsForStaff() {
  try {
    co_return co_await listProductsForStaffOrFail();
  } catch (...) {
    logFailure("listProductsForStaff");
  }
  co_return std::vector<Json>{};
}

// Having no organization gives an empty list here, not an error; only backend failures reach the
// caller. Rows are sorted by sort_order, and name decides between products that share a position.
base::Future<std::vector<Json>> ShowStorefrontService::listProductsForStaffOrFail() {
  const auto org = organization();
  if (!org) co_return std::vector<Json>{};
  auto query = SupaLoom::client()->from("show_machines");
  query
      .select(
          "id,slug,name,product_kind,sku,model_number,summary,description,published,"
          "access_mode,allow_embed,base_price_cents,currency,glb_url,hero_image_url,"
          "lead_time_days,sort_order,assembly_bom_id")
      .eq("organization_id", *org)
      .order("sort_order")
      .order("name");
  co_return show_read::objectRows(co_await query.execute());
}

// The row goes in unchanged: no organization is added here, so the caller has to supply it.
base::Future<std::string> ShowStorefrontService::insertProduct(Json row) {
  auto query = SupaLoom::client()->from("show_machines");
  // Selecting id makes the insert hand back the stored row, which is where the new id is read
  // from.
  query.insert(std::move(row)).select("id");
  const Json stored = co_await query.single();
  const Json& id = stored.is_object() && stored.contains("id") ? stored["id"] : Json();
  if (id.is_string()) co_return id.get<std::string>();
  // Ids may be text or whole numbers. Both leave as text, so 42 becomes "42".
  if (id.is_number_integer()) co_return std::to_string(id.get<std::int64_t>());
  throw std::runtime_error("The new product came back without an id");
}

// A failed read looks like a product without options here, so code that decides on writes from the
// list should use listOptionsOrFail.
base::Future<std::vector<Json>> ShowStorefrontService::listOptions(std::string productId) {
  try {
    co_return co_await listOptionsOrFail(std::move(productId));
  } catch (...) {
    logFailure("listOptions");
  }
  co_return std::vector<Json>{};
}

// Writes one option, replacing the stored row when the key matches and adding a row otherwise.
base::Future<void> ShowStorefrontService::upsertOption(Json fields) {
  const auto org = organization();
  if (!org) throw std::runtime_error(kNoOrganization);
  // A value that is not an object is replaced by an empty one, because the key assignment below
  // needs an object to write into.
  if (!fields.is_object()) fields = Json::object();
  // Set after the caller's fields, so the selected organization wins over an organization_id
  // already in them.
  fields["organization_id"] = *org;
  auto query = SupaLoom::client()->from("show_machine_options");
  query.upsert(std::move(fields));
  co_await query.execute();
}

base::Future<void> ShowStorefrontService::deleteOption(std::string optionId) {
  auto query = SupaLoom::client()->from("show_machine_options");
  query.deleteRows().eq("id", optionId);
  co_await query.execute();
}

// Zero can mean no organization, nothing new to import or a logged failure. Checking the
// organization first keeps the ordinary "none selected" case out of the log, since the OrFail form
// would throw for it.
base::Future<int> ShowStorefrontService::importOptionsFromBom(std::int64_t bomId,
                                                              std::string productId) {
  if (!organization()) co_return 0;
  try {
    co_return co_await importOptionsFromBomOrFail(bomId, std::move(productId));
  } catch (...) {
    logFailure("importOptionsFromBom");
  }
  co_return 0;
}

base::Future<std::vector<Json>> ShowStorefrontService::listOptionsOrFail(std::string productId) {
  auto query = SupaLoom::client()->from("show_machine_options");
  query.select("*").eq("machine_id", productId).order("sort_order");
  co_return show_read::objectRows(co_await query.execute());
}

// Copies a bill of materials' optional lines into the product's options and answers how many were
// added. Lines that already have an option are left alone, so a repeated import adds only what is
// new and does not overwrite edited names or prices.
base::Future<int> ShowStorefrontService::importOptionsFromBomOrFail(std::int64_t bomId,
                                                                    std::string productId) {
  const auto org = organization();
  if (!org) throw std::runtime_error(kNoOrganization);
  auto lines = SupaLoom::client()->from("assembly_bom_lines");
  lines
      .select(
          "id,option_code,option_group,default_included,is_optional,reference_designator,"
          "notes,quantity")
      .eq("bom_id", bomId)
      .eq("is_optional", true)
      // The lines in the order they were added: without an order the database may return them
      // in any, and the options' positions would follow it.
      .order("id", true);
  const std::vector<Json> bomLines = show_read::objectRows(co_await lines.execute());
  // A failed read of the options must not pass for "none imported yet": that would copy every
  // line again.
  const std::vector<Json> existing = co_await listOptionsOrFail(productId);
  // Ids of the lines that already have an option, held as text. The line ids below pass through
  // the same showTextForm, so both sides are compared in one form.
  std::set<std::string> linked;
  for (const Json& o : existing)
    if (auto it = o.find("bom_line_id"); it != o.end())
      if (auto t = showTextForm(*it)) linked.insert(*t);
  // New options are placed after the existing ones. With 3 options stored, the first imported line
  // gets sort_order 3 and, if it has no name, is called "Option 4".
  std::int64_t n = static_cast<std::int64_t>(existing.size());
  Json rows = Json::array();
  for (const Json& line : bomLines) {
    const Json id = line.value("id", Json());
    const auto idText = showTextForm(id);
    // A line without a usable id is skipped as well: it could not be linked, so later imports
    // would not recognise it.
    if (!idText || linked.count(*idText)) continue;
    const Json code = line.value("option_code", Json());
    const Json designator = line.value("reference_designator", Json());
    // The designator stands in only when the code is null. A code that is present but blank goes
    // on to the numbered name instead.
    std::string name =
        trimText((code.is_null() ? showTextForm(designator) : showTextForm(code)).value_or(""));
    if (name.empty()) name = "Option " + std::to_string(n + 1);
    // Imported options start unpublished and at price 0. A missing or null default_included
    // compares unequal to true and so counts as not selected.
    rows.push_back({{"organization_id", *org},
                    {"machine_id", productId},
                    {"bom_line_id", id},
                    {"option_code", code},
                    {"option_group", line.value("option_group", Json())},
                    {"name", name},
                    {"description", line.value("notes", Json())},
                    {"price_cents", 0},
                    {"default_selected", line.value("default_included", Json()) == Json(true)},
                    {"published", false},
                    {"sort_order", n}});
    // Counts added rows only, so skipped lines leave no gap in the positions.
    ++n;
  }
  if (rows.empty()) co_return 0;
  // Taken before the insert, because rows is moved into the request and can no longer be counted
  // afterwards.
  const int count = static_cast<int>(rows.size());
  auto insert = SupaLoom::client()->from("show_machine_options");
  insert.insert(std::move(rows));
  co_await insert.execute();
  co_return count;
}

}  // namespace app
