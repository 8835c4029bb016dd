// The public half of update-lab.key (beside this file), as the lab's programs are built with it:
// the Base64 of its minisign public-key file.
#pragma once

#include <string_view>

namespace vessa::lab {

constexpr std::string_view kUpdateLabKeyBase64 =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRUVGQzY4RTAyREI4NjEwMgpSV1FDWWJndDRH"
    "ajg3dWRRcTZqQUVNaWFtL3ZiMG1SNkpEQmlGQk9TNkhOeWxpallsRkViRFdSTAo=";

} // namespace vessa::lab
