// Returns of parts: listing the organization's, raising one and moving it on; and the warranty
// lookup of the machine a part came from.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/services/returns/rma_records.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

class RmaStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct NewRma {
  std::optional<std::int64_t> buildOrderId;
  RmaDirection direction = RmaDirection::toVendor;
  RmaFailure failureReason = RmaFailure::failedInTest;
  std::optional<std::string> failureDetail;
  std::optional<std::string> machineSerial;
  std::string partNumber;
  std::optional<std::string> serialNumber;
  std::optional<bool> underWarranty;
};

class RmaService {
 public:
  static RmaService& instance();

  static constexpr const char* kOrganizationRequired = "Organization required";
  static constexpr const char* kReturnNotFound = "Return not found";

  // Newest first; empty without an organization.
  base::Future<std::vector<Rma>> list();
  // Raises RmaStateError without an organization. The number and first status are the backend's.
  base::Future<Rma> create(NewRma rma);
  // Any status may follow any other; a closing one stamps the closing time. Raises RmaStateError
  // when no return was changed (gone, or another organization's).
  base::Future<void> setStatus(std::int64_t id, std::string status,
                               std::optional<double> creditAmount = std::nullopt,
                               std::optional<std::string> replacementSerial = std::nullopt);

 private:
  RmaService() = default;
};

class WarrantyService {
 public:
  static WarrantyService& instance();

  // The organization's machine row with that serial (trimmed), or none; no request for a blank
  // serial or without an organization.
  base::Future<std::optional<base::Json>> findBySerial(std::string serial);
  // Failures reach the caller: a lookup that failed must not read as "not covered".
  base::Future<WarrantyStatus> statusFor(std::string machineId);

 private:
  WarrantyService() = default;
};

}  // namespace app
