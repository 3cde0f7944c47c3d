// Every build order of the organization ("/build-orders") and the screen that releases a new one
// from an assembly BOM ("/build-orders/new").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/models/assembly_bom.h"
#include "app/models/build_order.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

// What the two screens read and write: the build-order core by default; a test replaces members.
struct BuildOrderScreenServices {
  std::function<base::Future<std::vector<BuildOrder>>()> listBuildOrders;
  std::function<base::Future<std::vector<AssemblyBom>>()> listBoms;
  std::function<base::Future<std::vector<BomLine>>(std::int64_t bomId)> getLinesForBom;
  std::function<base::Future<BuildOrder>(std::int64_t bomId, double quantity,
                                         base::DateTime requiredDate,
                                         std::optional<std::string> notes,
                                         std::set<std::int64_t> selected,
                                         std::optional<base::DateTime> startDate)>
      releaseBuildOrder;
  struct DayChoice {
    base::DateTime first, initial, last;
  };
  // The chosen day; none when the picker is cancelled.
  std::function<base::Future<std::optional<base::DateTime>>(ui::BuildContext&, DayChoice)> pickDay;

  static BuildOrderScreenServices app();
  static BuildOrderScreenServices current();
  static void setForTesting(std::optional<BuildOrderScreenServices> services);
};

// The quantity typed, trimmed, when it is a number above zero.
std::optional<double> releaseQuantity(const std::string& text);
// The chosen option ids, in the order they were ticked, after ticking or unticking one line:
// ticking a line of a group first unticks the other lines of exactly that group.
std::vector<std::int64_t> toggleOption(const std::vector<BomLine>& lines, std::vector<std::int64_t> selected,
                                       const BomLine& line, bool ticked);

class BuildOrderListScreen : public ui::StatefulWidget {
 public:
  explicit BuildOrderListScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

struct ReleaseBuildOrderArgs {
  std::optional<std::int64_t> bomId;
  std::optional<std::set<std::int64_t>> selectedOptionalLineIds;  // none for an empty list
  std::optional<std::string> quantity;
};

class ReleaseBuildOrderScreen : public ui::StatefulWidget {
 public:
  explicit ReleaseBuildOrderScreen(ReleaseBuildOrderArgs args, ui::Key key = {})
      : StatefulWidget(std::move(key)), args(std::move(args)) {}
  ReleaseBuildOrderArgs args;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
