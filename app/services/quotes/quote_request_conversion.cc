#include "app/services/quotes/quote_request_conversion.h"

#include <stdexcept>

#include "app/services/clients/lead_clients.h"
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

}  // namespace

base::Future<std::int64_t> QuoteRequestConversion::findOrCreateClient(Json request) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) throw std::runtime_error(kSignIn);
  const LeadContact contact{.name = textOf(request, "requester_name"),
                            .companyName = textOf(request, "company_name"),
                            .email = textOf(request, "requester_email"),
                            .phone = textOf(request, "requester_phone"),
                            .notes = textOf(request, "project_description")};
  if (auto found = co_await findLeadClient(*org, contact)) co_return *found;
  co_return co_await createLeadClient(*org, kClientNumberPrefix, contact, kUnnamedLead);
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
