// The form that creates a client or edits one: as a bottom sheet over any screen, and as the
// page "/CreateClient".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/backend/sqlite/queries/read.h"
#include "base/future.h"
#include "engine/core/widget.h"
#include "platform/images/image_fit.h"

namespace app {

enum class PhotoSource { gallery, camera };

// What the sheet does beyond drawing; an empty member uses the real one.
struct CreateClientSheetActions {
  // One picture from the source, fitted for upload; none when cancelled.
  std::function<base::Future<std::optional<images::EncodedImage>>(PhotoSource)> pickPhoto;
};

class CreateClientSheet : public ui::StatefulWidget {
 public:
  CreateClientSheet(std::optional<GetClientRow> existingClient = std::nullopt,
                    std::optional<std::string> prefillName = std::nullopt, bool fullPage = false,
                    CreateClientSheetActions actions = {}, ui::Key key = {});

  std::optional<GetClientRow> existingClient;  // edits when given
  std::optional<std::string> prefillName;      // only when creating
  bool fullPage = false;
  CreateClientSheetActions actions;

  // Opens the sheet at 92% of the window's height. The saved client's local row, or none when
  // the sheet was closed without saving or the row could not be read back.
  static base::Future<std::optional<GetClientsRow>> show(
      ui::BuildContext& context, std::optional<GetClientRow> existingClient = std::nullopt,
      std::optional<std::string> prefillName = std::nullopt);

  std::shared_ptr<ui::StateBase> createState() const override;
};

// The page "/CreateClient": the sheet full page; the saved row is the page's result.
class CreateClientWidget : public ui::StatelessWidget {
 public:
  explicit CreateClientWidget(CreateClientSheetActions actions = {}, ui::Key key = {});
  CreateClientSheetActions actions;
  ui::Widget build(ui::BuildContext& context) const override;
};

}  // namespace app
