// Vehicle chassis kept as serial stock until their build starts: one "CHASSIS" part per
// organization, one lot per VIN. Which build holds a chassis is written on the build only. Each
// receive, assignment, move and issue is one backend transaction queued behind the other changes
// of the same VIN, with every refusal decided before anything is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/clients/vin_decode_service.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/pdf/pdf.h"

namespace app {

struct ChassisStockItem {
  std::int64_t lotId = 0;
  std::int64_t partId = 0;
  std::string serialNumber;  // the VIN
  double qtyOnHand = 0;
  std::optional<int> year;
  std::optional<std::string> make, model, trim, color;
  std::optional<std::int64_t> buildOrderId;
  std::optional<std::string> orderNumber;

  bool isAvailable() const { return qtyOnHand > 0 && !buildOrderId; }
  // Year, make and model as present; "Chassis" when none is.
  std::string identityLabel() const;
};

struct ChassisReceiveResult {
  std::optional<std::string> error;
  std::optional<std::int64_t> lotId;
  std::optional<std::int64_t> partId;
  std::optional<std::string> vin;
  std::optional<std::int64_t> buildOrderId;
};

struct ChassisReceive {
  std::string vin;  // as typed
  std::optional<std::int64_t> buildOrderId;
  std::optional<std::int64_t> clientId;
  std::optional<std::string> color;
  std::optional<std::string> customerName;
  VinDecodeResult decoded;
  std::optional<std::string> jobRef;
  std::optional<std::string> machineSerial;
  std::optional<int> mileage;
  std::string nickname;
  std::string plate;
  std::string notes;
};

struct ChassisAssignment {
  std::optional<std::int64_t> clientId;
  std::optional<std::string> color;
  std::optional<std::string> customerName;
  VinDecodeResult decoded;
  std::optional<std::string> jobRef;
  std::optional<std::int64_t> lotId;
  std::optional<std::string> machineSerial;
  std::optional<std::int64_t> partId;
  std::string vin;
};

// The lot's vehicle columns for the values present: trimmed, the plate in upper case.
base::Json chassisVehicleIdentity(const std::optional<std::string>& color,
                                  const VinDecodeResult& decoded, std::optional<int> mileage,
                                  const std::string& nickname, const std::string& notes,
                                  const std::string& plate);

// What the receive slip prints, read from the build, its lot and the branding.
struct ChassisSlip {
  std::string companyName = "Baltrune";
  std::vector<std::uint8_t> logo;
  base::DateTime printedAt;
  std::optional<std::string> customerName, orderNumber, machineSerial, jobRef, vin;
  std::optional<int> year;
  std::optional<std::string> make, model, trim, color;
  std::optional<std::string> plate;
  std::optional<std::int64_t> mileage;
  std::optional<std::string> nickname, notes;
  bool issued = false;
};
pdf::Document chassisSlipDocument(const ChassisSlip& slip);

class ChassisIntakeService {
 public:
  static ChassisIntakeService& instance();

  // The organization's chassis part, made serial-tracked; fails with "Not signed in to an
  // organization." without one.
  base::Future<std::int64_t> ensureChassisPart();
  // The chassis on hand, newest first, with the build holding each.
  base::Future<std::vector<ChassisStockItem>> listChassisStock();

  base::Future<ChassisReceiveResult> receiveChassis(ChassisReceive receive);
  // These answer none when done, else the sentence to show; backend failures reach the caller.
  base::Future<std::optional<std::string>> assignChassisToBuild(std::int64_t buildOrderId,
                                                                ChassisAssignment assignment);
  base::Future<std::optional<std::string>> unassignChassis(std::int64_t buildOrderId);
  base::Future<std::optional<std::string>> releaseChassisOnCancel(std::int64_t buildOrderId);
  // A refused move leaves both builds as they were.
  base::Future<std::optional<std::string>> reassignChassis(std::int64_t fromBuildOrderId,
                                                           std::int64_t toBuildOrderId);
  // Issues the chassis from the place that holds it.
  base::Future<std::optional<std::string>> issueChassisOnBuildStart(std::int64_t buildOrderId);

  // The one-page receive slip; fails with kNoChassis when the build has no VIN.
  base::Future<std::vector<std::uint8_t>> generateChassisSlipPdf(std::int64_t buildOrderId);
  // The slip in the desktop's PDF viewer; none when shown, else the failure's text.
  base::Future<std::optional<std::string>> printChassisSlip(std::int64_t buildOrderId);
  static constexpr const char* kNoChassis = "No chassis assigned to this build.";

 private:
  base::Future<std::optional<std::string>> organizationId();
  base::Future<std::optional<std::string>> assign(std::int64_t buildOrderId,
                                                  ChassisAssignment assignment,
                                                  std::optional<std::int64_t> fromBuildOrderId);
};

}  // namespace app
