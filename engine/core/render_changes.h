// Listeners to the primitives a build owner changes, beside the list its renderer takes after each
// frame: the engine's layout keeps its own record of them this way, so that a frame reads only
// what changed.
#pragma once

namespace ui {

class BuildOwner;
class RenderElement;

class RenderChangeListener {
 public:
  // A primitive was created, given a new widget or a new child list.
  virtual void renderChanged(RenderElement* e) = 0;
  // A primitive is unmounting; e is still valid during the call.
  virtual void renderRemoved(RenderElement* e) = 0;

 protected:
  ~RenderChangeListener() = default;
};

// A listener hears of owner's changes until it stops or the owner is destroyed.
void listenToRenderChanges(BuildOwner& owner, RenderChangeListener* listener);
void stopListeningToRenderChanges(const BuildOwner* owner, RenderChangeListener* listener);

}  // namespace ui
