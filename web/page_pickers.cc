/*
 * Serves two kinds of device request through a page's own browser. A file call is decoded, its
 * filter reduced to the picture types it names, and the browser asked for one file; the bytes that
 * come back are checked by content before a temporary file is written and its path answered. A
 * position watch asks the browser once and passes on one fix or one error. In both cases the page
 * is taken when the call is made, while the result comes later through a future.
 */
#include "web/page_pickers.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/clock.h"
#include "base/debug_log.h"
#include "base/run_loop.h"
#include "engine/channels/method_codec.h"
#include "engine/render_html/html_session.h"
#include "platform/files/private_temp.h"
#include "platform/images/image_fit.h"

namespace web {

namespace {

// A caller reads its path as the answer comes; a file left behind goes soon after.
constexpr auto kPictureFileLife = std::chrono::minutes(2);
constexpr auto kPositionLimit = std::chrono::seconds(20);

struct PictureType {
  const char* mime;
  const char* extension;  // of the file written
  // Lower case and without a dot, because a filter's extension is brought to that form before it
  // is compared.
  std::vector<const char*> names;  // extensions a filter may name it by
};
const PictureType kPictureTypes[] = {
    {"image/jpeg", ".jpg", {"jpg", "jpeg", "jpe"}},
    {"image/png", ".png", {"png"}},
    {"image/webp", ".webp", {"webp"}},
    {"image/gif", ".gif", {"gif"}},
    {"image/bmp", ".bmp", {"bmp"}},
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The picture types the call's filter names, by MIME type or extension; "image/*" names all.
std::vector<const PictureType*> askedPictureTypes(const base::Json& arguments) {
  std::vector<const PictureType*> out;
  // Compares addresses within kPictureTypes, so a type named twice is listed once: a filter with
  // "image/jpeg" and ".JPG" gives a single entry.
  auto add = [&](const PictureType& t) {
    if (std::find(out.begin(), out.end(), &t) == out.end()) out.push_back(&t);
  };
  // Arguments of another shape give an empty list, which answerFileSelector turns into a refusal.
  const base::Json groups = arguments.is_object() ? arguments.value("acceptedTypes", base::Json())
                                                  : base::Json();
  if (!groups.is_array()) return out;
  for (const auto& group : groups) {
    if (!group.is_object()) continue;
    for (const auto& mime : group.value("mimeTypes", base::Json::array())) {
      if (!mime.is_string()) continue;
      const std::string m = lower(mime.get<std::string>());
      for (const auto& t : kPictureTypes)
        if (m == t.mime || m == "image/*") add(t);
    }
    for (const auto& ext : group.value("extensions", base::Json::array())) {
      if (!ext.is_string()) continue;
      std::string e = lower(ext.get<std::string>());
      if (e.starts_with(".")) e.erase(0, 1);
      for (const auto& t : kPictureTypes)
        if (std::find(t.names.begin(), t.names.end(), e) != t.names.end()) add(t);
    }
  }
  return out;
}

std::string refusal(const std::string& code, const std::string& why) {
  return ui::codec::encodeError({.code = code, .message = why});
}

// The picture written under the process's private folder, named by the server; removed a while
// later (the folder goes at exit in any case).
std::string keepPicture(const std::string& bytes, const PictureType& type) {
  const std::string path = files::PrivateTempDir::instance().createFile(
      "page-picture", type.extension, files::Bytes(bytes.begin(), bytes.end()));
  base::Clock& clock = base::Clock::current();
  // Timed on the monotonic clock, so setting the wall clock neither shortens nor lengthens the
  // file's life. The error code keeps a file that is already gone from throwing inside the timer.
  clock.schedule(clock.monotonicMicros() + std::chrono::microseconds(kPictureFileLife).count(),
                 [path] {
                   std::error_code ignored;
                   std::filesystem::remove(path, ignored);
                 });
  return path;
}

}  // namespace

void answerFileSelector(ui::html::HtmlSession& page, const std::string& message,
                        ui::MessageEndpoint::Reply reply) {
  // Moves the reply out of the parameter, so it may run once at most and its caller must return
  // straight after.
  auto later = [&reply](std::string answer) {
    base::postTask([reply = std::move(reply), answer = std::move(answer)] { reply(answer); });
  };
  auto call = ui::codec::decodeCall(message);
  if (!call || call->method != "openFile") {
    later(refusal("unavailable", "a page's browser keeps its own files"));
    return;
  }
  auto types = askedPictureTypes(call->arguments);
  if (types.empty()) {
    later(refusal("unavailable", "a page takes pictures only"));
    return;
  }
  ui::html::FileRequest request{.maxBytes = kPagePictureBytes};
  // Builds a comma-separated list without a leading comma, such as "image/jpeg,image/png".
  for (const auto* t : types) request.accept += std::string(request.accept.empty() ? "" : ",") + t->mime;
  // The arguments are an object by now: anything else names no picture type and was refused above.
  request.capture = call->arguments.value("capture", false) == true;
  auto chosen = page.chooseFile(request);
  // The callback holds the future to read its result, but not the page, which may have closed
  // before the answer comes.
  chosen.onComplete([chosen, types = std::move(types), reply = std::move(reply)]() mutable {
    using Outcome = ui::html::ChosenFile::Outcome;
    std::string answer;
    if (chosen.error()) {
      answer = refusal("unavailable", "the page was closed");
    } else if (const auto& file = chosen.get(); file.outcome == Outcome::cancelled) {
      // Cancelling is a success with an empty list, so the caller can tell it from a failure.
      answer = ui::codec::encodeSuccess(base::Json::array());
    } else if (file.outcome == Outcome::tooLarge) {
      answer = refusal("too_large", "the picture is larger than 10 MB");
    } else {
      // The type is read from the bytes, not from the file's name: a PNG called photo.jpg passes
      // if PNG was asked for and is refused if JPEG alone was. It also decides the extension of
      // the file written.
      const auto sniffed = images::sniffedImageType(file.bytes);
      auto type = std::find_if(types.begin(), types.end(), [&](const PictureType* t) {
        return sniffed && *sniffed == t->mime;
      });
      if (file.outcome != Outcome::chosen || type == types.end()) {
        answer = refusal("not_a_picture", "the file is no picture of the kinds asked for");
      } else {
        try {
          answer = ui::codec::encodeSuccess(base::Json::array({keepPicture(file.bytes, **type)}));
        } catch (const std::exception& e) {
          // The details go to the server's log; the page gets a general message.
          base::debugConsole(std::string("oskendel_web: picture: ") + e.what());
          answer = refusal("unavailable", "the picture could not be kept");
        }
      }
    }
    base::postTask([reply = std::move(reply), answer = std::move(answer)] { reply(answer); });
  });
}

// True means no more than that a page's tree is at work now; whether its browser can give a
// position is not known yet.
base::Future<bool> PageGeolocation::isLocationServiceEnabled() {
  return base::Future<bool>::ready(ui::html::HtmlSession::current() != nullptr);
}

// Reports permission before the browser has been asked. If the person then declines, the caller
// learns it through onError of watchPositions.
base::Future<device::LocationPermission> PageGeolocation::checkPermission() {
  return base::Future<device::LocationPermission>::ready(
      ui::html::HtmlSession::current() ? device::LocationPermission::whileInUse
                                       : device::LocationPermission::denied);
}

base::Future<device::LocationPermission> PageGeolocation::requestPermission() {
  return checkPermission();
}

base::Subscription PageGeolocation::watchPositions(
    const device::PositionSettings&, std::function<void(const device::Position&)> onPosition,
    std::function<void(std::exception_ptr)> onError) {
  // Shared by the subscription and the callback. Cancelling does not recall the browser's request;
  // it clears this flag, and the late answer is dropped.
  auto live = std::make_shared<bool>(true);
  auto* page = ui::html::HtmlSession::current();
  // Without a page an empty result is ready at once and takes the same error path as a browser
  // that gave no position.
  auto fix = page ? page->currentPosition(kPositionLimit)
                  : base::Future<std::optional<ui::html::BrowserPosition>>::ready(std::nullopt);
  fix.onComplete([fix, live, onPosition = std::move(onPosition), onError = std::move(onError)] {
    if (!*live) return;
    if (fix.error() || !fix.get()) {
      onError(std::make_exception_ptr(std::runtime_error("the browser gave no position")));
      return;
    }
    const auto& p = *fix.get();
    onPosition({.latitude = p.latitude,
                .longitude = p.longitude,
                .accuracyMeters = p.accuracyMeters,
                .timestamp = base::DateTime::now()});
  });
  return base::Subscription([live] { *live = false; });
}

}  // namespace web
