/*
 * Builds the backend queries behind storefront pricing: it reads and writes the markup rules,
 * reads parts and listings, and calls database procedures that quote, reprice and publish. The
 * list reads, the quote and the reprice take the organization from AuthService and give an empty
 * answer without one, whereas saving a rule throws. No state is kept between calls. Saving or
 * deleting a rule does not reprice anything here; that takes a separate call to repriceCatalog.
 */
#include "app/show/show_pricing_service.h"

#include <algorithm>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/show/show_json_read.h"
#include "app/show/show_storefront_service.h"
#include "app/utils/unicode_text.h"
#include "base/time.h"

namespace app {

using base::Json;

// Gives two conditions, on number and description, which the callers join with or. A search for
// "ab" becomes the pattern "%ab%", while "M8*20" takes the regular expression branch. The text is
// escaped first and the outer percent signs are added afterwards, so they stay wildcards.
std::vector<supabase::Condition> showSearchConditions(const std::string& search) {
  using supabase::Condition;
  // A like pattern has no way to say "*" itself, so a search holding one is matched as a regular
  // expression of the text instead.
  if (search.find('*') != std::string::npos) {
    const std::string pattern = supabase::regexLiteral(search);
    return {Condition::imatch("part_number", pattern), Condition::imatch("description", pattern)};
  }
  const std::string pattern = "%" + supabase::likeLiteral(search) + "%";
  return {Condition::ilike("part_number", pattern), Condition::ilike("description", pattern)};
}

base::Future<std::vector<Json>> showReadPublishableParts(ShowPartsQuery query) {
  std::vector<Json> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  auto q = SupaLoom::client()->from("parts");
  q.select("id, part_number, description, part_type, quantity, cost, price")
      .eq("organization_id", *org)
      .eq("is_active", true);
  // The or-group is joined to the organization and active filters by and, so a match on the
  // description cannot bring in an inactive part.
  if (!query.search.empty()) {
    q.or_(showSearchConditions(query.search));
  }
  if (query.partType) q.eq("part_type", *query.partType);
  q.order("part_number").limit(kShowPublishPartLimit);
  const Json rows = co_await q.execute();
  if (rows.is_array())
    for (const Json& r : rows) out.push_back(r);
  co_return out;
}

// Created on first use and not deleted, so it can still be used while other static objects are
// destroyed at exit.
ShowPricingService& ShowPricingService::instance() {
  static ShowPricingService* service = new ShowPricingService();
  return *service;
}

// A row's missing match value is a normal case, so the order on match_value says explicitly where
// nulls go.
base::Future<std::vector<ShowPricingRule>> ShowPricingService::listRules() {
  std::vector<ShowPricingRule> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  auto query = SupaLoom::client()->from("show_pricing_rules");
  query.select("*").eq("organization_id", *org).order("scope").order("match_value", false, true);
  const Json rows = co_await query.execute();
  if (rows.is_array())
    for (const Json& row : rows) out.push_back(ShowPricingRule::fromRow(row));
  co_return out;
}

// The id decides the kind of write: a rule without one is inserted, any other is updated in place.
// The organization is added for an insert only.
base::Future<void> ShowPricingService::saveRule(ShowPricingRule rule) {
  const auto org = AuthService::instance().currentOrganizationId();
  // Refused rather than skipped, so that the editor stays open and says why.
  if (!org) throw std::runtime_error(ShowStorefrontService::kNoOrganization);
  Json payload = rule.toPayload();
  payload["updated_at"] = base::DateTime::now().toUtc().toIso8601String();
  auto query = SupaLoom::client()->from("show_pricing_rules");
  if (!rule.id.empty()) {
    query.update(payload).eq("id", rule.id);
  } else {
    payload["organization_id"] = *org;
    query.insert(payload);
  }
  co_await query.execute();
}

base::Future<void> ShowPricingService::deleteRule(std::string id) {
  auto query = SupaLoom::client()->from("show_pricing_rules");
  query.deleteRows().eq("id", id);
  co_await query.execute();
}

// Gives the number of listings the procedure reports as repriced, and 0 without an organization.
base::Future<int> ShowPricingService::repriceCatalog() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return 0;
  const Json result =
      co_await SupaLoom::client()->rpc("reprice_show_catalog", {{"p_organization_id", *org}});
  if (result.is_null()) co_return 0;
  // The reader works on a member of an object, so the bare result is wrapped first: 3 becomes
  // {"count": 3} and is read back as 3. A result that does not read as a whole number counts as 0.
  co_return static_cast<int>(show_read::whole(Json{{"count", result}}, "count").value_or(0));
}

// None without an organization; otherwise the price comes from the database procedure, and nothing
// is computed here.
base::Future<std::optional<ShowPriceQuote>> ShowPricingService::previewPrice(std::int64_t partId) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  const Json result = co_await SupaLoom::client()->rpc(
      "show_price_for_part", {{"p_organization_id", *org}, {"p_part_id", partId}});
  co_return ShowPriceQuote::fromJson(result);
}

base::Future<std::vector<std::string>> ShowPricingService::partTypes() {
  std::vector<std::string> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  auto query = SupaLoom::client()->from("parts");
  query.select("part_type").eq("organization_id", *org).not_("part_type", "is", Json()).limit(500);
  const Json rows = co_await query.execute();
  if (rows.is_array()) {
    for (const Json& row : rows) {
      // Trimmed before duplicates are removed, so " hose" and "hose" end up as one entry and a
      // blank type is dropped.
      const std::string t = trimText(show_read::optText(row, "part_type").value_or(""));
      if (!t.empty()) out.push_back(t);
    }
  }
  // Byte order: capitals before small letters, no locale rules.
  std::sort(out.begin(), out.end());
  // unique removes neighbouring duplicates only, so it depends on the sort just before it.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  co_return out;
}

base::Future<std::set<std::int64_t>> ShowPricingService::publishedPartIds() {
  std::set<std::int64_t> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  auto query = SupaLoom::client()->from("show_machines");
  query.select("part_id").eq("organization_id", *org).not_("part_id", "is", Json());
  // A fixed order keeps the pages of listAll from overlapping or leaving gaps between reads. A
  // part with several listings is still one entry, since the result is a set.
  query.order("part_id", true);
  // A large store has more listings than one read returns.
  const Json rows = (co_await query.listAll()).toJson();
  if (rows.is_array())
    for (const Json& row : rows)
      if (auto id = show_read::whole(row, "part_id")) out.insert(*id);
  co_return out;
}

base::Future<ShowPublishResult> ShowPricingService::publishParts(std::vector<std::int64_t> partIds,
                                                                 bool publish, bool buyable) {
  // An empty choice is answered with a default result, without calling the backend.
  if (partIds.empty()) co_return ShowPublishResult{};
  // The category is sent as null and the stock policy is the same for each part published this
  // way; only the two flags vary.
  const Json result = co_await SupaLoom::client()->rpc("publish_parts_to_show",
                                                       {{"p_part_ids", partIds},
                                                        {"p_publish", publish},
                                                        {"p_buyable", buyable},
                                                        {"p_category", nullptr},
                                                        {"p_stock_policy", "in_stock_only"}});
  co_return ShowPublishResult::fromJson(result);
}

}  // namespace app
