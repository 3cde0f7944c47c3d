/*
 * Keeps an organization's tool brand preferences as rows of one table, and turns stored or typed
 * values into labels and a priority. Reading, writing and deleting first ask for the current
 * organization, end quietly when there is none, and otherwise bind the request to it. The helpers
 * at the end touch no stored data.
 */
#include "app/services/fleet/tool_preferences_service.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"

namespace app {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

ToolPreferencesService& ToolPreferencesService::instance() {
  static auto* service = new ToolPreferencesService();
  return *service;
}

base::Future<std::vector<base::Json>> ToolPreferencesService::getPreferences() {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return std::vector<base::Json>{};
  auto query = SupaLoom::client()->from("organization_tool_preferences");
  query.select("*").eq("organization_id", *organization).order("priority");
  std::vector<base::Json> out;
  for (const auto& row : co_await query.listAll()) out.push_back(row.toJson());
  co_return out;
}

base::Future<void> ToolPreferencesService::setPreference(std::string brand, std::string category,
                                                         std::optional<std::string> notes,
                                                         std::int64_t priority) {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return;
  auto upsert = SupaLoom::client()->from("organization_tool_preferences");
  // A missing note is sent as null and not left out, so saving without one clears an earlier note.
  upsert.upsert({{"organization_id", *organization},
                 {"brand", lower(brand)},
                 {"category", category},
                 {"priority", priority},
                 {"notes", notes ? base::Json(*notes) : base::Json()}});
  co_await upsert.execute();
}

base::Future<void> ToolPreferencesService::remove(std::string brand, std::string category) {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return;
  auto del = SupaLoom::client()->from("organization_tool_preferences");
  // The brand is folded as in setPreference(), so DEWALT deletes what was saved as DeWalt. The
  // category must match exactly.
  del.deleteRows()
      .eq("organization_id", *organization)
      .eq("brand", lower(brand))
      .eq("category", category);
  co_await del.execute();
}

// Not a coroutine: the references are read and copied into strings before it returns, so the
// arguments needn't outlive the call.
base::Future<void> ToolPreferencesService::remove(const base::Json& brand,
                                                  const base::Json& category) {
  if (!brand.is_string() || !category.is_string()) return base::readyFuture();
  return remove(brand.get<std::string>(), category.get<std::string>());
}

// Changes the first byte only: "klein tools" gives "Klein tools".
std::string toolBrandLabel(const std::string& brand) {
  if (brand.empty()) return brand;
  std::string out = brand;
  out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

std::string toolCategoryLabel(const std::string& category) {
  std::string out = category;
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

// from_chars skips no spaces, so the text is trimmed first, and it must be used up to count. "12"
// gives 12; "12a", "+3" and a number too large for 64 bits give 1. Zero and negative numbers pass
// unchanged.
std::int64_t toolPreferencePriority(const std::string& text) {
  const std::string t = trimmedText(text);
  std::int64_t value = 0;
  const char* end = t.data() + t.size();
  const auto [p, ec] = std::from_chars(t.data(), end, value);
  if (t.empty() || ec != std::errc() || p != end) return 1;
  return value;
}

}  // namespace app
