// The postcard designer: one side of a card, its PDF, and the mailing list of the clients it goes
// to, for a print-and-mail vendor to take over.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/sharing/desktop_share.h"
#include "base/future.h"
#include "engine/core/widget.h"
#include "platform/files/private_temp.h"

namespace app {

// Offers a PDF; none when handed off, else the failure's text.
using SharePdf = std::function<base::Future<std::optional<std::string>>(files::Bytes bytes,
                                                                         std::string subject)>;

struct PostcardDesignerProps {
  ui::Key key;
  SharePdf sharePdf;      // the document share service by default
  ShareFile shareFile;    // the desktop's save dialog and mail composer by default
};

class PostcardDesignerWidget : public ui::StatefulWidget {
 public:
  explicit PostcardDesignerWidget(PostcardDesignerProps props = {});
  std::shared_ptr<ui::StateBase> createState() const override;
  PostcardDesignerProps props;
};

}  // namespace app
