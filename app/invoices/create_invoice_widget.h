// The one form in which office staff write a new invoice or change an existing one
// ("/create-invoice").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/widget.h"

namespace app {

class CreateInvoiceWidget : public ui::StatefulWidget {
 public:
  // Ids below 1 and a blank job id count as absent; with an invoice id the form edits that
  // invoice.
  CreateInvoiceWidget(std::optional<std::int64_t> clientId = std::nullopt,
                      std::optional<std::int64_t> jobId = std::nullopt,
                      std::optional<std::string> localJobId = std::nullopt,
                      std::optional<std::int64_t> invoiceId = std::nullopt, ui::Key key = {});

  std::optional<std::int64_t> clientId;
  std::optional<std::int64_t> jobId;
  std::optional<std::string> localJobId;
  std::optional<std::int64_t> invoiceId;

  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
