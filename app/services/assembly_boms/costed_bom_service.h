// What a build should cost by its BOM (the standard) against what it has cost (the actual), and
// the one sentence the build screen shows for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/future.h"

namespace app {

// Currency units, unrounded.
struct CostedBomResult {
  double standardMaterial = 0;
  double standardLabor = 0;
  double actualMaterial = 0;
  double actualLabor = 0;

  // Positive is over the BOM.
  double totalVariance() const {
    return (actualMaterial + actualLabor) - (standardMaterial + standardLabor);
  }
  // Half a cent either way is on the BOM.
  bool over() const { return totalVariance() > 0.005; }
  bool under() const { return totalVariance() < -0.005; }
  std::string plainEnglish() const;

  bool operator==(const CostedBomResult&) const = default;
};

// "$1250", "$12.50", "-$3": no decimals for a whole amount, else two; no separators.
std::string costedBomMoneyText(double amount);

struct CostedBomEngine {
  // Sum of quantity × unit cost; a line without a cost adds nothing.
  static double standardMaterial(
      const std::vector<std::pair<double, std::optional<double>>>& lines);
  static CostedBomResult compare(double actualLabor, double actualMaterial, double standardLabor,
                                 double standardMaterial);
};

class CostedBomService {
 public:
  static CostedBomService& instance();

  // The standard of building `quantity` from the BOM's own lines and routing (sub-assemblies not
  // opened), against every started or finished build of it in the organization. Labour of both
  // sides is priced at the organization's default hourly rate. Every failed read fails the call.
  base::Future<CostedBomResult> forAssemblyBom(std::int64_t bomId, double quantity);
  // The standard of the build's BOM and quantity against that build's own recorded costs.
  base::Future<CostedBomResult> forBuildOrder(std::int64_t buildOrderId);
};

}  // namespace app
