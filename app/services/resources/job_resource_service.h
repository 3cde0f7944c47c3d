// The resources assigned to one job. The device copy (local_jobs.assigned_resources) is what
// screens show; the backend holds the bookable ones as the job's requirements and the trucks as
// its truck assignments. Technicians stay on the device. A change made on the device is marked
// (assigned_resources_pending) until it has been sent; on load a marked list is sent first,
// otherwise the backend's copy wins, also when it is empty.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "app/services/resources/assigned_resource.h"
#include "app/services/sync/sync_context.h"
#include "base/future.h"

namespace app {

class JobResourceService {
 public:
  using ContextSource = std::function<base::Future<SyncContext>()>;

  // The app's own, on SyncContext::current().
  static JobResourceService& instance();
  // One per simulated device in tests.
  explicit JobResourceService(ContextSource context);

  // Never fails: an empty id, no row or an unreadable column give an empty list.
  base::Future<std::vector<AssignedResource>> readLocal(std::string localJobId);
  // Never fails; problems are only printed. markUnsynced: a change made on the device, kept
  // until it has been sent.
  base::Future<void> writeLocal(std::string localJobId, std::vector<AssignedResource> resources,
                                bool markUnsynced = false);
  // Nothing without a backend job id. A failed requirement write reaches the caller; a failed
  // truck write is only printed. Clears the device's mark once the whole list is sent.
  base::Future<void> syncToCloud(std::string localJobId, std::vector<AssignedResource> resources);
  // The job's push carrying the list: one call where the backend takes it along, else the push
  // and then syncToCloud. The push's failure reaches the caller; the list's is returned (none:
  // sent, or nothing to send it to).
  base::Future<std::exception_ptr> pushJobWith(std::string localJobId,
                                               std::vector<AssignedResource> resources);
  // Failures reach the caller; nothing without an organization.
  base::Future<void> replaceTrucks(std::int64_t jobId, std::vector<AssignedResource> trucks);
  base::Future<std::vector<AssignedResource>> trucksForJob(std::int64_t jobId);
  // The device's unsent list after sending it, else the backend's groups with the device's
  // technicians; the device list on any failure.
  base::Future<std::vector<AssignedResource>> loadForJob(std::string localJobId);
  // Bookable resources, then trucks, then technicians; a failing source is left out.
  base::Future<std::vector<AssignedResource>> loadCatalog();

  static bool _same(const std::vector<AssignedResource>& a, const std::vector<AssignedResource>& b);

 private:
  // Requirements (failures reach the caller), then trucks; true when both were written.
  base::Future<bool> send(SyncContext ctx, std::string localJobId, std::int64_t jobId,
                          std::vector<AssignedResource> resources);

  ContextSource context_;
};

}  // namespace app
