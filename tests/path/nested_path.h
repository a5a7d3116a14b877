// A path whose constraints nest `levels` deep: "a[a[a]]" for 2.
#pragma once

#include <string>

inline std::string nestedPath(int levels)
{
    std::string path = "a";
    for (int i = 0; i < levels; ++i)
        path += "[a";
    return path + std::string(static_cast<size_t>(levels), ']');
}
