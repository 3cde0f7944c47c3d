// The catalog products the 3D configurator offers, each with the camera views set up for it.
// Readers never throw: a failure is one debug line and an empty result.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/models/show_camera_view.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

struct ShowMachineSummary {
  std::string id;
  std::string name = "Product";
  std::optional<std::string> modelNumber;
  std::optional<std::string> glbUrl;
  std::optional<std::int64_t> assemblyBomId;
  std::string catalogKind = "equipment";
  std::vector<ShowCameraView> views;

  // A present value of the wrong type throws base::JsonTypeError.
  static ShowMachineSummary fromRow(const base::Json& row, std::vector<ShowCameraView> views);
  // "Name (Model)" when there is a model number, else the name.
  std::string displayName() const;

  bool operator==(const ShowMachineSummary&) const = default;
};

class ShowCatalogService {
 public:
  static ShowCatalogService& instance();
  virtual ~ShowCatalogService() = default;

  // The organization's products by name, descending; empty without an organization or on failure.
  virtual base::Future<std::vector<ShowMachineSummary>> listMachines();

  // `show_views` rows, in the order read, as each product's views; rows of no product are skipped.
  static std::map<std::string, std::vector<ShowCameraView>> groupViewRows(
      const std::vector<base::Json>& rows);

 private:
  base::Future<std::map<std::string, std::vector<ShowCameraView>>> loadViews(
      std::vector<std::string> machineIds);
};

}  // namespace app
