// A machine's life history: the photos and notes posted while it is built, inspected, reworked
// and serviced, with the photo kept in "job-attachments" and the machine's status moved by the
// stage it was posted at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/build_order.h"
#include "app/services/machines/machine_records.h"
#include "base/future.h"

namespace app {

struct NewMachineUpdate {
  std::string lifecycleStage;
  std::optional<std::string> machineId;
  std::optional<std::string> notes;
  std::optional<std::string> photoBytes;
  // "png" or "jpg"; anything else is stored as "jpg".
  std::string photoExtension = "jpg";
  std::string processType;
  std::optional<std::string> title;
  bool visibleToCustomer = true;
  std::optional<std::int64_t> buildOrderId;
  // Resolves the machine when no machine id is given; else `buildOrderId` is read.
  std::optional<BuildOrder> buildOrder;
};

class MachineProcessUpdateService {
 public:
  static MachineProcessUpdateService& instance();

  static constexpr const char* kBucket = "job-attachments";
  static constexpr const char* kNotSignedIn = "Not signed in to an organization.";

  // Newest first; empty without an organization. Backend errors reach the caller.
  base::Future<std::vector<MachineProcessUpdate>> listForBuildOrder(std::int64_t buildOrderId);
  base::Future<std::vector<MachineProcessUpdate>> listForMachine(std::string machineId);
  // None on success, else the message to show. Resolving the machine is not guarded: its failure
  // reaches the caller.
  base::Future<std::optional<std::string>> create(NewMachineUpdate update);

  // The photo's public address in "job-attachments"; none for no path or when it cannot be formed.
  static std::optional<std::string> publicPhotoUrl(const std::optional<std::string>& photoPath);
  // "process_updates/<org>/<uuid>.png" or ".jpg".
  static std::string photoPathFor(const std::string& organizationId, const std::string& extension);
};

}  // namespace app
