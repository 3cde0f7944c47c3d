// A host that shows only where things end up (a browser page, where every frame costs a patch
// over the network): the animations of its binding reach their end on their first tick.
#pragma once

namespace ui {

class Binding;

void setAnimationsJumpToEnd(const Binding& binding, bool on);
bool animationsJumpToEnd(const Binding& binding);

}  // namespace ui
