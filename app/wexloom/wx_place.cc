/*
 * Renders a place as multi-line text, one field per line indented by eight spaces, the closing
 * bracket by six, with values inserted unescaped.
 */
#include "app/wexloom/wx_place.h"

namespace app {

std::string WxPlace::toString() const {
  const std::string indent(8, ' ');
  return "WxPlace(\n" + indent + "latLng: " + latLng.toString() + ",\n" + indent + "name: " + name +
         ",\n" + indent + "address: " + address + ",\n" + indent + "city: " + city + ",\n" +
         indent + "state: " + state + ",\n" + indent + "country: " + country + ",\n" + indent +
         "zipCode: " + zipCode + ",\n" + std::string(6, ' ') + ")";
}

}  // namespace app
