// What a page's tree asks of the device, answered by the page's browser: a picture from a file
// input (a phone's camera where the caller wants one) for "baltrune/file_selector", and the
// browser's position for the process's geolocation.
#pragma once

#include <cstddef>
#include <string>

#include "engine/channels/message_endpoint.h"
#include "platform/device/geolocation.h"

namespace ui::html {
class HtmlSession;
}

namespace web {

// The largest picture a page takes from its browser.
inline constexpr std::size_t kPagePictureBytes = 10u << 20;

// Answers one "baltrune/file_selector" call of a page's tree: "openFile" for pictures gives a
// list of one path (none when nothing was chosen) to the picture's bytes in the process's private
// folder, under a name of the server's own and kept a couple of minutes; a file larger than
// kPagePictureBytes, or whose bytes are no picture of the asked types, is refused. Any other
// method, or a call that asks for no picture type, is refused: a browser's files reach the server
// as pictures only, and the server saves nothing for it.
void answerFileSelector(ui::html::HtmlSession& page, const std::string& message,
                        ui::MessageEndpoint::Reply reply);

// The position of the page whose tree asks (found as it asks), from its browser within 20 s;
// the browser asks the person itself. Without a page there is no position.
class PageGeolocation final : public device::Geolocation {
 public:
  base::Future<bool> isLocationServiceEnabled() override;
  base::Future<device::LocationPermission> checkPermission() override;
  base::Future<device::LocationPermission> requestPermission() override;
  // One position, the browser's first: a page follows no one's movements.
  base::Subscription watchPositions(const device::PositionSettings& settings,
                                    std::function<void(const device::Position&)> onPosition,
                                    std::function<void(std::exception_ptr)> onError) override;
};

}  // namespace web
