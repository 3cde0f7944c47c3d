// Machine R&D engagements on the backend: the list, a new engagement with its seeded pack, one
// engagement with everything its screen shows, BOM links, deliverables, the cutover checklist and
// the gate advance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/assembly_bom.h"
#include "app/models/engagement.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

struct EngagementRecord {
  std::string id;
  std::string organizationId;
  std::string name = "Engagement";
  std::string packageType = "redesign";
  std::optional<std::string> clientId;
  std::optional<std::string> clientDisplayName;
  std::optional<std::string> machineName;
  std::string gate = "intake";
  bool doNotStopProduction = true;
  std::optional<double> contractAmount;
  std::optional<std::string> notes;
  std::optional<base::DateTime> startDate;
  std::optional<base::DateTime> targetCutover;
  std::string status = "active";

  // Throws base::JsonTypeError without "id" or "organization_id", or on a column of another kind.
  static EngagementRecord fromMap(const base::Json& row);
  // None for a missing value or text that is no ISO-8601 date.
  static std::optional<base::DateTime> date(const base::Json& value);

  // The trimmed machine name when there is one, else the name.
  std::string title() const;
  const EngagementGate& currentGate() const { return EngagementGate::byId(gate); }
  const EngagementPackage& package() const { return EngagementPackage::byId(packageType); }
  EngagementRecord copyWith(std::optional<std::string> clientDisplayName,
                            std::optional<std::string> gate = std::nullopt,
                            std::optional<std::string> status = std::nullopt) const;
};

struct EngagementClientRef {
  std::string clientId;
  std::string displayName;
  std::optional<std::int64_t> id;

  static EngagementClientRef fromMap(const base::Json& row);
  static std::string displayFromMap(const base::Json& row);
};

struct EngagementBomLink {
  std::string id;
  std::string engagementId;
  std::string role = "assembly";
  std::optional<std::int64_t> assemblyBomId;
  std::optional<std::int64_t> bomRecordId;
  std::optional<std::string> title;
  std::optional<std::string> revision;

  static EngagementBomLink fromMap(const base::Json& row);
  bool isAssembly() const { return assemblyBomId.has_value(); }
  std::string displayTitle() const;
};

struct EngagementDeliverable {
  std::string id;
  std::string title;
  std::string status = "draft";
  static EngagementDeliverable fromMap(const base::Json& row);
};

struct EngagementCutoverItem {
  std::string id;
  std::string title;
  bool isDone = false;
  static EngagementCutoverItem fromMap(const base::Json& row);
};

struct EngagementBundle {
  EngagementRecord record;
  std::vector<EngagementBomLink> boms;  // newest first
  std::vector<EngagementDeliverable> deliverables;
  std::vector<EngagementCutoverItem> cutover;
  std::optional<EngagementClientRef> customer;
  int protoBuildCount = 0;

  std::vector<std::string> attachedRoles() const;
  std::vector<std::string> missingBoms() const;
  int openCutover() const;
};

class EngagementService {
 public:
  static EngagementService& instance();

  // The checklist every new engagement starts with, in sort order.
  static const std::vector<std::string>& standardCutoverChecks();

  // Latest change first, cancelled ones left out; empty without an organization.
  base::Future<std::vector<EngagementRecord>> listEngagements();
  // The engagement, its deliverables and its checks are written together or not at all.
  base::Future<EngagementRecord> create(std::optional<std::string> clientId,
                                        std::optional<double> contractAmount, std::string name,
                                        std::string packageType);
  // None when not found or when any read fails.
  base::Future<std::optional<EngagementBundle>> load(std::string engagementId);
  base::Future<void> update(EngagementRecord record);
  base::Future<GateAdvance> advanceGate(EngagementBundle bundle);
  base::Future<void> cycleDeliverable(EngagementDeliverable deliverable);
  base::Future<void> setCutoverDone(std::string itemId, bool done);
  base::Future<EngagementBomLink> attachAssemblyBom(std::int64_t assemblyBomId,
                                                    std::string engagementId);
  base::Future<EngagementBomLink> attachBomRecord(std::int64_t bomRecordId,
                                                  std::string engagementId, std::string role);
  base::Future<void> detachBom(std::string linkId);
  base::Future<std::vector<EngagementBomLink>> listBoms(std::string engagementId);
  base::Future<std::vector<EngagementDeliverable>> listDeliverables(std::string engagementId);
  base::Future<std::vector<EngagementCutoverItem>> listCutoverItems(std::string engagementId);
  // None for a blank id, no match, or a failed read.
  base::Future<std::optional<EngagementClientRef>> resolveCustomer(
      std::optional<std::string> clientId);
  // Searched on the backend among all the organization's clients; at most 80, company names
  // from Z to A. Empty on failure.
  base::Future<std::vector<EngagementClientRef>> listCustomers(std::string query = "");
  base::Future<std::vector<AssemblyBom>> listAttachableAssemblyBoms();
  base::Future<std::vector<base::Json>> listAttachableBomRecords();

  // "2026-03-05" of the local day.
  static std::string dateStr(const base::DateTime& date);

 private:
  base::Future<std::vector<std::pair<std::string, std::string>>> clientNames(
      std::vector<std::string> clientIds);
  base::Future<int> countBuilds(std::vector<std::int64_t> assemblyBomIds);
};

}  // namespace app
