// Vehicle identification numbers: cleaning, checking, picking one out of noisy or scanned text, and
// decoding one into year, make, model and trim through the public vPIC decoder.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/future.h"

namespace app {

struct VinDecodeResult {
  std::string vin;
  std::optional<int> modelYear;
  std::optional<std::string> make, model, trim, bodyClass, errorText;

  bool hasIdentity() const;
};

// A decode refused before any request: no VIN, or one that cannot be used.
class VinArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};
// The decoder answered, but not with a usable vehicle.
class VinLookupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class VinDecodeService {
 public:
  static VinDecodeService& instance();

  // Where the decoder answers; the public one unless BALTRUNE_VPIC_URL says otherwise.
  void setBaseUrl(std::string url) { baseUrl_ = std::move(url); }
  const std::string& baseUrl() const { return baseUrl_; }

  static std::optional<std::string> normalizeVin(std::string_view text);
  static std::optional<std::string> validateVin(std::string_view text);
  static std::optional<std::string> extractVin(std::string_view text);
  // For text read from a photo: a VIN on a line labelled VIN, VEHICLE ID or IDENTIFICATION comes
  // before any elsewhere on the page.
  static std::optional<std::string> extractVinFromOcr(std::string_view text);
  static bool passesCheckDigit(std::string_view vin);

  // Fails with VinArgumentError before any request, VinLookupError on a useless answer; network
  // failures and the time limit reach the caller as the HTTP client gives them.
  base::Future<VinDecodeResult> decode(std::string text);

  static constexpr int kTimeLimitSeconds = 12;

 private:
  VinDecodeService();
  std::string baseUrl_;
};

}  // namespace app
