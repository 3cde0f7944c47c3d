/*
 * Reads, writes and deletes rows of one Supabase table and converts them to and from storefront
 * values. Listing and saving both begin with the current organization id, without which a list is
 * empty and a save throws. A save turns the typed address into a slug, asks the sibling service
 * whether it is free, and only then inserts or updates. The row the database returns becomes the
 * result, so callers see stored values and not their draft.
 */
#include "app/show/show_storefronts_service.h"

#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/show/show_json_read.h"
#include "app/show/show_storefront_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"

namespace app {
namespace {

using base::Json;

// Text that trims to nothing becomes JSON null, so a headline of two spaces is stored as null and
// not as an empty string.
Json blank(const std::string& text) {
  std::string t = trimText(text);
  return t.empty() ? Json() : Json(t);
}

}  // namespace

ShowStorefrontRecord ShowStorefrontRecord::fromRow(const Json& row) {
  ShowStorefrontRecord r;
  r.id = show_read::text(row, "id", "");
  r.slug = show_read::text(row, "slug", "");
  r.name = show_read::text(row, "name", "Storefront");
  // Only a stored false disables a storefront; a missing or null column compares unequal to false
  // and reads as enabled.
  r.isEnabled = row.value("is_enabled", Json()) != Json(false);
  r.headline = show_read::optText(row, "headline");
  r.welcome = show_read::optText(row, "welcome");
  r.companyCode = show_read::optText(row, "company_code");
  // These two results are dropped; what the calls add is the type check, which rejects a row whose
  // column is not text.
  show_read::optText(row, "logo_url");
  show_read::optText(row, "accent");
  return r;
}

ShowStorefrontsService& ShowStorefrontsService::instance() {
  // Never deleted, so the reference stays valid even while other statics are torn down at exit.
  static ShowStorefrontsService* service = new ShowStorefrontsService();
  return *service;
}

base::Future<std::vector<ShowStorefrontRecord>> ShowStorefrontsService::list() {
  std::vector<ShowStorefrontRecord> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  try {
    auto query = SupaLoom::client()->from("show_storefronts");
    query.select("*").eq("organization_id", *org).order("name");
    const Json rows = co_await query.execute();
    if (rows.is_array())
      for (const Json& row : rows) out.push_back(ShowStorefrontRecord::fromRow(row));
  } catch (...) {
    base::debugConsole("ShowStorefrontsService.list: " +
                       base::describeError(std::current_exception()));
    // A bad row can throw after earlier ones were added; clearing keeps a partial list from
    // passing as the full one.
    out.clear();
  }
  co_return out;
}

base::Future<ShowStorefrontRecord> ShowStorefrontsService::save(ShowStorefrontDraft draft) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) throw std::runtime_error(ShowStorefrontService::kNoOrganization);
  const std::string slug = ShowStorefrontService::slugify(draft.slug);
  if (slug.empty()) throw std::runtime_error(kPickAddress);
  // An empty id counts as no id, so such a draft is inserted as a new storefront.
  const bool editing = draft.id && !draft.id->empty();
  const bool free = co_await ShowStorefrontService::instance().isSlugAvailable(
      slug, false, editing ? draft.id : std::nullopt);
  if (!free) throw std::runtime_error(ShowStorefrontService::takenMessage(slug));
  // One row serves insert and update alike, so on an edit a text field left blank overwrites the
  // old value with null.
  const Json row = {{"organization_id", *org},
                    {"slug", slug},
                    {"name", trimText(draft.name)},
                    {"headline", blank(draft.headline)},
                    {"welcome", blank(draft.welcome)},
                    {"company_code", blank(draft.companyCode)},
                    {"logo_url", nullptr},
                    {"accent", nullptr},
                    {"is_enabled", draft.isEnabled}};
  auto query = SupaLoom::client()->from("show_storefronts");
  if (editing) {
    query.update(row).eq("id", *draft.id).select("*");
  } else {
    query.insert(row).select("*");
  }
  // The exception is kept until after the handler, where a clash gets the taken message and
  // anything else is rethrown unchanged.
  std::exception_ptr failure;
  Json stored;
  try {
    stored = co_await query.single();
  } catch (...) {
    failure = std::current_exception();
  }
  // The address key decides between two saves of one address at once.
  if (failure && ShowStorefrontService::isAddressClash(failure))
    throw std::runtime_error(ShowStorefrontService::takenMessage(slug));
  if (failure) std::rethrow_exception(failure);
  co_return ShowStorefrontRecord::fromRow(stored);
}

base::Future<void> ShowStorefrontsService::remove(std::string id) {
  auto query = SupaLoom::client()->from("show_storefronts");
  query.deleteRows().eq("id", id);
  co_await query.execute();
}

}  // namespace app
