// Returns of parts, to the vendor or from a customer, as read from their backend rows, and a
// machine's warranty as the backend answers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/time.h"

namespace app {

enum class RmaDirection { toVendor, fromCustomer };

struct RmaDirections {
  static const std::vector<RmaDirection>& all();
  static std::string_view id(RmaDirection direction);
  static std::string_view label(RmaDirection direction);
  // toVendor for a missing or unknown id.
  static RmaDirection fromId(std::optional<std::string_view> id);
};

enum class RmaFailure {
  deadOnArrival,
  failedInTest,
  failedInField,
  damagedInTransit,
  wrongPartSupplied,
  outOfSpec,
  other,
};

struct RmaFailures {
  static const std::vector<RmaFailure>& all();
  static std::string_view id(RmaFailure failure);
  static std::string_view label(RmaFailure failure);
  // other for a missing or unknown id.
  static RmaFailure fromId(std::optional<std::string_view> id);
};

struct Rma {
  std::int64_t id = 0;
  std::string rmaNumber;
  RmaDirection direction = RmaDirection::toVendor;
  std::string status = "open";
  RmaFailure failureReason = RmaFailure::other;
  base::DateTime createdAt = base::DateTime::fromMicrosecondsSinceEpoch(0, true);
  std::optional<std::int64_t> partId;
  std::optional<std::string> partNumber;
  std::optional<std::string> description;
  std::optional<std::string> serialNumber;
  std::optional<std::string> machineSerial;
  std::optional<bool> underWarranty;
  std::optional<double> creditAmount;

  // A missing "id", or a column of the wrong type, raises base::JsonTypeError.
  static Rma fromMap(const base::Json& row);
  bool isOpen() const;
  std::string statusLabel() const;
};

struct WarrantyStatus {
  bool covered = false;
  std::optional<base::DateTime> expiresAt;
  std::optional<int> daysLeft;
  std::optional<std::string> machineId;

  // The row the backend answered, or the not-covered value for none; a value of the wrong type
  // raises base::JsonTypeError.
  static WarrantyStatus fromAnswer(const base::Json& rows, std::string machineId);
  std::string summary() const;
};

}  // namespace app
