#include "app/services/quotes/quote_request_conversion.h"

#include <random>
#include <stdexcept>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/client_service.h"
#include "app/services/estimates/estimate_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/quotes/quote_portal_service.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

using base::Json;

std::string textOf(const Json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t nowMs() {
  return base::DateTime::now().millisecondsSinceEpoch();
}

base::Future<std::optional<std::int64_t>> firstClient(supabase::PostgrestQuery query) {
  const Json rows = co_await query.execute();
  if (rows.is_array() && !rows.empty() && rows.front().contains("id") &&
      rows.front()["id"].is_number_integer())
    co_return rows.front()["id"].get<std::int64_t>();
  co_return std::nullopt;
}

}  // namespace

QuoteLeadName splitLeadName(const std::string& name) {
  std::vector<std::string> pieces;
  std::string piece;
  const std::string collapsed = collapseWhiteSpace(name);
  for (char c : collapsed) {
    if (c == ' ') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  QuoteLeadName out;
  if (pieces.empty()) return out;
  out.firstName = pieces.front();
  if (pieces.size() >= 2) {
    std::string rest;
    for (std::size_t i = 1; i < pieces.size(); ++i) rest += (i > 1 ? " " : "") + pieces[i];
    out.lastName = rest;
  }
  return out;
}

std::string likeLiteral(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

std::string leadClientNumber(std::int64_t id, int suffix) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string base36;
  std::uint64_t n = static_cast<std::uint64_t>(id < 0 ? -id : id);
  do {
    base36.insert(base36.begin(), kDigits[n % 36]);
    n /= 36;
  } while (n > 0);
  return "QR-" + base36 + "-" + std::to_string(suffix);
}

base::Future<std::int64_t> QuoteRequestConversion::findOrCreateClient(Json request) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) throw std::runtime_error(kSignIn);
  auto client = SupaLoom::client();
  const std::string email = trimText(textOf(request, "requester_email"));
  const std::string phone = trimText(textOf(request, "requester_phone"));
  if (!email.empty()) {
    auto query = client->from("clients");
    query.select("id").eq("organization_id", *org).ilike("email", likeLiteral(email)).limit(1);
    if (auto id = co_await firstClient(query)) co_return *id;
  }
  if (!phone.empty()) {
    auto query = client->from("clients");
    query.select("id").eq("organization_id", *org).eq("phone", phone).limit(1);
    if (auto id = co_await firstClient(query)) co_return *id;
  }

  std::string name = trimText(textOf(request, "requester_name"));
  if (name.empty()) name = "Lead";
  const QuoteLeadName split = splitLeadName(name);
  const std::string company = trimText(textOf(request, "company_name"));
  const std::string notes = trimText(textOf(request, "project_description"));
  const std::string type = company.empty() ? "individual" : "company";
  static std::mt19937 engine{std::random_device{}()};
  const std::int64_t id = newClientId();
  const std::string number =
      leadClientNumber(id, std::uniform_int_distribution<int>(0, 9998)(engine));
  const std::int64_t now = nowMs();

  auto db = SQLiteManager::database();
  if (db) {
    co_await SQLiteManager::instance().insertLocalClient({.firstName = split.firstName,
                                                          .lastName = split.lastName.value_or(""),
                                                          .clientId = number,
                                                          .createdAt = now,
                                                          .updatedAt = now,
                                                          .synced = 0,
                                                          .id = id,
                                                          .clientType = type,
                                                          .clientCompanyName = company,
                                                          .clientPhone = phone,
                                                          .clientEmail = email,
                                                          .clientNotes = notes});
  }
  const Json created =
      co_await createBackendClient({{"id", id},
                                    {"client_id", number},
                                    {"first_name", split.firstName},
                                    {"last_name", split.lastName ? Json(*split.lastName) : Json()},
                                    {"company_name", company},
                                    {"phone", phone},
                                    {"email", email},
                                    {"notes", notes},
                                    {"client_type", type},
                                    {"organization_id", *org}},
                                   db.get(), ClientIdGenerator::shared());
  if (created.contains("id") && created["id"].is_number_integer())
    co_return created["id"].get<std::int64_t>();
  co_return id;
}

base::Future<QuoteConversion> QuoteRequestConversion::convert(Json request) {
  auto idIt = request.find("id");
  if (idIt == request.end() || !idIt->is_number_integer())
    throw std::invalid_argument("The quote request has no id.");
  const std::int64_t requestId = idIt->get<std::int64_t>();
  QuoteConversion out;
  out.clientId = co_await findOrCreateClient(request);
  const std::string description = trimText(textOf(request, "project_description"));
  std::string title = trimText(textOf(request, "company_name"));
  if (title.empty()) title = trimText(textOf(request, "requester_name"));
  if (title.empty()) title = "Quote request";
  DocumentLineInput line{.description = kPlaceholderLine,
                         .quantity = Money::fromInt(1),
                         .unitPrice = Money(),
                         .unit = "ea"};
  CreateEstimateOptions options;
  options.title = title;
  if (!description.empty()) options.description = description;
  options.ensurePhotoJob = false;
  const std::optional<std::string> notes =
      description.empty() ? std::nullopt : std::optional<std::string>(description);
  EstimatesRow estimate =
      co_await EstimateService::instance().createEstimate(out.clientId, {line}, notes, options);
  out.estimateId = estimate.id();
  out.estimateNumber = estimate.estimateNumber();
  co_await QuotePortalService::instance().linkEstimate(out.estimateId, requestId);
  co_return out;
}

}  // namespace app
