// The one form in which staff write a new estimate or change an existing one ("/create-estimate").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/core/widget.h"

namespace app {

class CreateEstimateWidget : public ui::StatefulWidget {
 public:
  // Ids below 1 count as absent; with an estimate id the form edits that estimate.
  CreateEstimateWidget(std::optional<std::int64_t> clientId = std::nullopt,
                       std::optional<std::int64_t> estimateId = std::nullopt,
                       std::optional<std::int64_t> bomId = std::nullopt, ui::Key key = {});

  std::optional<std::int64_t> clientId;
  std::optional<std::int64_t> estimateId;
  std::optional<std::int64_t> bomId;

  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
