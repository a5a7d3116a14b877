// file_names.cpp - what of a file argument the library is asked about.
#include "file_names.h"

namespace cli {

std::string lastPathComponent(const std::string &path)
{
#ifdef _WIN32
    size_t separator = path.find_last_of("/\\");
#else
    size_t separator = path.find_last_of('/');
#endif
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool looksLikeUri(const std::string &text)
{
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2 || colon + 1 == text.size())
        return false;
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(text[0]))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = text[i];
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

} // namespace cli
