// The page's files, compiled into the program from sim/live/assets/ (see room.cmake): the server answers
// only these paths.
#pragma once

#include <string_view>

namespace sim::live {

struct Asset {
    std::string_view path;  // "/cockpit.js"
    std::string_view type;  // "text/javascript; charset=utf-8"
    std::string_view body;
};

// The asset at exactly this path ("/" is "/index.html"), or null.
const Asset* find_asset(std::string_view path);

}  // namespace sim::live
