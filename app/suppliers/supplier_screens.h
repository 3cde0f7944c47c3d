// The supplier directory's screens: the list with add, edit and delete, and the form that adds a
// supplier or edits one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/services/purchasing/supplier_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screens read and write; an empty member uses SupplierService and the router.
struct SupplierScreenServices {
  std::function<base::Future<std::vector<SupplierRow>>()> list;
  std::function<base::Future<std::optional<SupplierRow>>(std::int64_t)> get;
  std::function<base::Future<SupplierRow>(SupplierValues)> create;
  std::function<base::Future<void>(std::int64_t, SupplierValues)> update;
  std::function<base::Future<void>(std::int64_t)> remove;
  // Opens the form (for that supplier, or a new one); completes when it closes.
  std::function<base::Future<void>(ui::BuildContext&, std::optional<std::int64_t>)> openForm;
  // Leaves the form after a save or the back arrow.
  std::function<void(ui::BuildContext&)> close;
};

// "Supplier " and the id when the supplier has no name.
std::string supplierTitle(const SupplierRow& row);
// City, state and e-mail, those present, joined by " · ".
std::string supplierSubtitle(const SupplierRow& row);

class SupplierListWidget : public ui::StatefulWidget {
 public:
  explicit SupplierListWidget(SupplierScreenServices services = {}, ui::Key key = {});
  SupplierScreenServices services;
  std::shared_ptr<ui::StateBase> createState() const override;
};

class SupplierFormWidget : public ui::StatefulWidget {
 public:
  explicit SupplierFormWidget(std::optional<std::int64_t> supplierId = std::nullopt,
                              SupplierScreenServices services = {}, ui::Key key = {});
  std::optional<std::int64_t> supplierId;
  SupplierScreenServices services;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
