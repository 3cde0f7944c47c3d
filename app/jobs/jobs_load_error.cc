/*
 * Puts a centred, shortened message where jobs would have been listed when loading them failed;
 * JobsLoadError is the way in, and the private view behind it builds the text from its own copies
 * of the key prefix and the error.
 */
#include "app/jobs/jobs_load_error.h"

#include <utility>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

class JobsLoadErrorView : public StatelessWidget {
 public:
  // Both strings are taken by value and moved into the fields, so the view doesn't need the
  // caller's strings to outlive it.
  JobsLoadErrorView(std::string keyPrefix, std::string error)
      : keyPrefix(std::move(keyPrefix)), error(std::move(error)) {}
  Widget build(BuildContext& context) const override {
    // The database's message can hold a whole statement: a few lines of it are enough.
    return Center(Padding({.padding = EdgeInsets::all(16),
                           .child = Text("Could not load jobs.\n" + error,
                                         {.key = ValueKey(keyPrefix + "-error"),
                                          .style = WexloomTheme::of(context).bodyMedium(),
                                          .textAlign = TextAlign::center,
                                          .maxLines = 4,
                                          .overflow = TextOverflow::ellipsis})}));
  }
  std::string keyPrefix, error;
};

}  // namespace

Widget JobsLoadError(const std::string& keyPrefix, const std::string& error) {
  return make<JobsLoadErrorView>(keyPrefix, error);
}

}  // namespace app
