// The outermost view: holds the app back behind a spinner until the auth service is ready, and
// starts the connectivity listener the first time a user is signed in.
#pragma once

#include <functional>

#include "engine/core/widget.h"

namespace app {

struct AuthWrapperProps {
  ui::Key key;
  ui::Widget child;
  // Run once per wrapper; the connectivity listener unless a test gives another.
  std::function<void()> startConnectivity;
};
ui::Widget AuthWrapper(AuthWrapperProps p);

}  // namespace app
