// What the per-user connect screens (OneDrive, Immich) share: the page frame with its beta title
// and banner, the one message line, and the test-upload fields.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/auth/photos/photo_test_upload.h"
#include "engine/core/controllers.h"
#include "engine/core/widget.h"

namespace app {

inline constexpr ui::Color kConnectGreen{0xff388e3c}, kConnectDarkGreen{0xff1b5e20},
    kConnectRed{0xffd32f2f};

// One numbered step of a set-up list: a green circle, a title and a line of help.
ui::Widget ConnectSetupStep(ui::BuildContext& context, int number, const std::string& title,
                            const std::string& help);

// Back one page, or to "/" when there is none.
ui::Widget ConnectBackButton(ui::BuildContext& context);

// A page titled `title` (with the beta tag): the heading, the untested-feature banner, the
// explanation, then `children`, in one scrolled column.
ui::Widget ConnectScreenFrame(ui::BuildContext& context, const std::string& title,
                              const std::string& heading, const std::string& explanation,
                              std::vector<ui::Widget> children);

// The message in the error colour, or in green.
ui::Widget ConnectMessageLine(ui::BuildContext& context,
                              const std::optional<ScreenMessage>& message);

struct TestUploadFieldsProps {
  std::string heading;
  std::string nameLabel;
  std::string buttonText;
  std::shared_ptr<ui::TextEditingController> jobId, jobName;
  bool uploading = false;
  std::function<base::Future<void>()> onUpload;
};
// The divider, heading, the two fields and the upload button.
std::vector<ui::Widget> TestUploadFields(TestUploadFieldsProps p);

// "Connecting..." while busy, else the text; a busy button is disabled.
ui::Widget ConnectButton(const std::string& key, const std::string& text, bool busy,
                         const std::string& busyText, bool filled,
                         std::function<base::Future<void>()> onPressed);

}  // namespace app
