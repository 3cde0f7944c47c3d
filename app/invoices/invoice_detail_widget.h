// One invoice with its figures, lines and payments, and every action on it ("/invoice-detail").
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/widget.h"

namespace app {

class InvoiceDetailWidget : public ui::StatefulWidget {
 public:
  // An id of 0 (missing or not a number in the route) shows that the invoice is not found.
  explicit InvoiceDetailWidget(std::int64_t invoiceId, ui::Key key = {});
  std::int64_t invoiceId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
