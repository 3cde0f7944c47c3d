// An organization's trade settings: its primary trade, its quick picks (job titles offered as
// one-tap chips) with their own steps and resources, and the homeowner verification switch. Read
// once from the organization's row and answered from memory; the catalog fills what the
// organization has not set.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/services/resources/assigned_resource.h"
#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

// Quick pick name (exact text) to its steps, in insertion order. A name with an empty list has
// no steps; an absent name takes the catalog's.
using QuickPickStepsMap = std::vector<std::pair<std::string, std::vector<std::string>>>;
// Quick pick name to its resources, in insertion order; never an empty list.
using QuickPickResourcesMap = std::vector<std::pair<std::string, std::vector<AssignedResource>>>;

class QuickPickSteps {
 public:
  // Stored text or decoded JSON; anything unreadable gives an empty map.
  static QuickPickStepsMap decode(const base::Json& raw);
  static QuickPickStepsMap decode(const std::optional<std::string>& raw);
  // None for an empty map.
  static std::optional<std::string> encode(const QuickPickStepsMap& steps);
  static std::vector<std::string> resolve(const QuickPickStepsMap& steps, const std::string& pick,
                                          const std::string& trade);
  static QuickPickStepsMap prune(const QuickPickStepsMap& steps,
                                 const std::vector<std::string>& names);
  static QuickPickStepsMap rename(const QuickPickStepsMap& steps, const std::string& oldName,
                                  const std::string& newName, const std::string& trade);
  static bool nameTaken(const std::vector<std::string>& names, const std::string& candidate);
  static std::string duplicateName(const std::vector<std::string>& names,
                                   const std::string& source);
};

class QuickPickResources {
 public:
  static QuickPickResourcesMap decode(const base::Json& raw);
  static QuickPickResourcesMap decode(const std::optional<std::string>& raw);
  // None when no name has a resource.
  static std::optional<std::string> encode(const QuickPickResourcesMap& resources);
  static std::vector<AssignedResource> resolve(const QuickPickResourcesMap& resources,
                                               const std::string& pick);
  static QuickPickResourcesMap prune(const QuickPickResourcesMap& resources,
                                     const std::vector<std::string>& names);
  static QuickPickResourcesMap rename(const QuickPickResourcesMap& resources,
                                      const std::string& oldName, const std::string& newName);
  // The stored form of a plain list (also a job's assigned_resources); none for an empty list.
  static std::optional<std::string> encodeList(const std::vector<AssignedResource>& list);
  static std::vector<AssignedResource> decodeList(const base::Json& raw);
  static std::vector<AssignedResource> decodeList(const std::optional<std::string>& raw);
};

class QuickPickService {
 public:
  using ContextSource = std::function<base::Future<SyncContext>()>;

  // The app's own, on SyncContext::current().
  static QuickPickService& instance();
  // Tests give their own backend and organization.
  explicit QuickPickService(ContextSource context);

  // Reads never fail: anything that cannot be loaded gives the defaults.
  base::Future<std::string> getPrimaryTrade();
  base::Future<std::vector<std::string>> getQuickPicks();
  base::Future<QuickPickStepsMap> getCustomSteps();
  base::Future<QuickPickResourcesMap> getCustomResources();
  base::Future<std::vector<std::string>> stepsForPick(std::string pick, std::string trade);
  base::Future<std::vector<AssignedResource>> resourcesForPick(std::string pick);
  base::Future<bool> getRequireHomeownerVerification();

  // None on success, else the message for the user.
  base::Future<std::optional<std::string>> saveQuickPicks(std::vector<std::string> names,
                                                          QuickPickResourcesMap resources,
                                                          QuickPickStepsMap steps);
  // A failure of the first write reaches the caller.
  base::Future<void> setPrimaryTrade(std::string trade);
  base::Future<void> resetToTradeDefaults();
  // None once stored; a refused write puts the cached value back and gives the message.
  base::Future<std::optional<std::string>> setRequireHomeownerVerification(bool value);

 private:
  struct Cache {
    std::optional<std::string> organizationId;
    std::optional<std::string> trade;
    std::optional<std::vector<std::string>> picks;
    std::optional<QuickPickStepsMap> steps;
    std::optional<QuickPickResourcesMap> resources;
    std::optional<bool> homeowner;
  };
  base::Future<SyncContext> contextFor();
  base::Future<std::optional<SyncContext>> readContext();
  base::Future<void> load(SyncContext ctx);
  base::Future<void> clearCustomDetails(SyncContext ctx);
  base::Future<void> writeQuickPicks(SyncContext ctx, std::vector<std::string> names,
                                     QuickPickResourcesMap resources, QuickPickStepsMap steps,
                                     std::shared_ptr<std::optional<std::string>> result);

  ContextSource context_;
  Cache cache_;
};

}  // namespace app
