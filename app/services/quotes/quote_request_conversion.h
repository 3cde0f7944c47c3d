// Turning a quote request into a client (the lead client rule: found by e-mail, then phone, else
// made on this device and the backend with one number) and a draft estimate linked to the request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/json.h"

namespace app {

struct QuoteConversion {
  std::int64_t clientId = 0;
  std::int64_t estimateId = 0;
  std::string estimateNumber;
};

class QuoteRequestConversion {
 public:
  static constexpr const char* kSignIn = "Sign in to convert quote requests.";
  static constexpr const char* kPlaceholderLine = "Quoted work (from website request)";
  // The start of the numbers of clients made from quote requests.
  static constexpr const char* kClientNumberPrefix = "QR-";
  // The name of a client made from a request that gives none.
  static constexpr const char* kUnnamedLead = "Lead";

  // The client of the current organization that matches the request's e-mail (ignoring case),
  // else its phone; else a new one. Fails with kSignIn without an organization.
  static base::Future<std::int64_t> findOrCreateClient(base::Json request);
  // The client, a draft estimate with one placeholder line, the estimate linked to the request.
  static base::Future<QuoteConversion> convert(base::Json request);
};

}  // namespace app
