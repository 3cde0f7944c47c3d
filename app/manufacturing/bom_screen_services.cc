/*
 * Hands the BOM screens their reads as a set of functions that forward to the shared services, or
 * as the set a test has installed. One static slot holds the test's set: while it is filled,
 * current() returns a copy of it, otherwise a newly built default set.
 */
#include "app/manufacturing/bom_screen_services.h"

#include "app/services/sourcing/part_sourcing_service.h"

namespace app {
namespace {

// Being local to the function, the slot is constructed on first use, whatever the order of static
// initialization elsewhere.
std::optional<BomScreenServices>& testServices() {
  static std::optional<BomScreenServices> services;
  return services;
}

}  // namespace

BomScreenServices BomScreenServices::app() {
  BomScreenServices s;
  // The service instance is looked up when the function is called, not when the set is built.
  s.listBoms = [] { return BuildOrderService::instance().listBoms(true); };
  s.directUses = [](std::optional<std::int64_t> id, std::optional<std::string> number) {
    return BuildOrderService::instance().whereUsed(id, std::move(number));
  };
  s.parents = [](std::optional<std::int64_t> id, std::optional<std::string> number) {
    return PartSourcingService::instance().whereUsed(id, std::move(number));
  };
  s.searchCatalogParts = [](std::string text) {
    return BuildOrderService::instance().searchCatalogParts(std::move(text));
  };
  s.listSnapshots = [](std::int64_t bomId) {
    return BomRevisionService::instance().listSnapshots(bomId);
  };
  s.getLinesForBom = [](std::int64_t bomId) {
    return BuildOrderService::instance().getLinesForBom(bomId);
  };
  return s;
}

BomScreenServices BomScreenServices::current() {
  return testServices() ? *testServices() : app();
}

void BomScreenServices::setForTesting(std::optional<BomScreenServices> services) {
  testServices() = std::move(services);
}

}  // namespace app
