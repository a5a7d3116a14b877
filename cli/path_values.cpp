// path_values.cpp - reading a path's values to their end.
#include "path_values.h"

#include "cursor_reading.h"
#include "path_position.h"
#include "usage_text.h"

namespace cli {

bool forEachPathValue(MetadataConnection *connection, const std::string &uri, const std::string &path,
                      const std::function<void(const Data &)> &visit, Failure &failure)
{
    MetadataCursor cursor = nullptr;
    bool read =
        readCursor([&] { return VL_GetMetadataOpen(connection, uri.c_str(), path.c_str(), 0, &cursor); },
                   [&] {
                       Data value = {};
                       int code = VL_GetMetadataNext(cursor, &value);
                       if (code == VL_OK) {
                           visit(value);
                           VL_DestroyDataArrayMembers(&value, 1);
                       }
                       return code;
                   },
                   "the values of '" + path + "' from <" + uri + ">", failure);
    if (!read && failure.code == VL_E_SYNTAX) {
        // Nothing was sent: the path is the user's to mend.
        size_t position = pathFaultPosition(path);
        failure.explanation = "cannot parse the path '" + path + "'" +
                              (position ? " at character " + std::to_string(position) : std::string()) +
                              (failure.secondText.empty() ? "" : ": " + failure.secondText) +
                              " (the path language: " VESMER_PATHS_DOCUMENT ")";
        failure.secondText.clear();
        failure.firstText.clear();
        failure.exitCode = EXIT_CODE_USAGE;
    }
    return read;
}

} // namespace cli
