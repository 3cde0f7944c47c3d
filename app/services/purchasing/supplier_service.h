// The organization's supplier directory on the backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/supplier.h"
#include "app/services/purchasing/purchasing_organization.h"
#include "base/future.h"

namespace app {

// The nine values a supplier is saved with; every optional text is null rather than blank.
struct SupplierValues {
  std::string name;
  std::optional<std::string> street;
  std::optional<std::string> unit;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> zip;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> notes;

  bool operator==(const SupplierValues&) const = default;
};

// The supplier form's fields as typed.
struct SupplierFormText {
  std::string name, street, unit, city, state, zip, phone, email, notes;
};

// Names, streets, cities and states title-cased; the postal code and the rest trimmed, kept as
// typed ("02134" stays "02134").
SupplierValues supplierValuesFromForm(const SupplierFormText& form);

class SupplierService {
 public:
  static constexpr const char* kNoOrganization = kPurchasingNoOrganization;
  static constexpr const char* kNotFound = "Supplier not found.";

  static SupplierService& instance();

  // The current organization's suppliers by name, Z first, unnamed last; none without one.
  base::Future<std::vector<SupplierRow>> getSuppliers();
  // None when there is no such supplier in the caller's organization.
  base::Future<std::optional<SupplierRow>> getSupplier(std::int64_t id);
  // The inserted row. Fails with kNoOrganization, before writing, when no organization is known
  // even after a refresh.
  base::Future<SupplierRow> createSupplier(SupplierValues values);
  // Writes the nine values (nulls clear their columns). Fails with kNotFound when no row of the
  // caller's organization has that id.
  base::Future<void> updateSupplier(std::int64_t id, SupplierValues values);
  base::Future<void> deleteSupplier(std::int64_t id);
};

}  // namespace app
