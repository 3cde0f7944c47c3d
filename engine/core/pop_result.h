// What a route's caller gets from a pop: every pop of the navigator and the router passes its
// result through here.
#pragma once

#include <any>

namespace ui {

// A C string (a text literal) becomes std::string, the type a route waiting for text is typed
// with (a null one, no value); any other value is kept.
std::any popResult(std::any result);

}  // namespace ui
