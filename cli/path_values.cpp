// path_values.cpp - reading a path's values to their end.
#include "path_values.h"

#include "session.h"

namespace cli {

bool forEachPathValue(MetadataConnection *connection, const std::string &uri, const std::string &path,
                      const std::function<void(const Data &)> &visit, Failure &failure)
{
    MetadataCursor cursor = nullptr;
    int code = VL_GetMetadataOpen(connection, uri.c_str(), path.c_str(), 0, &cursor);
    if (code != VL_OK) {
        failure = libraryFailure("cannot evaluate '" + path + "' from <" + uri + ">", code);
        return false;
    }
    for (;;) {
        Data value = {};
        code = VL_GetMetadataNext(cursor, &value);
        if (code != VL_OK)
            break;  // the library has closed the cursor
        visit(value);
        VL_DestroyDataArrayMembers(&value, 1);
    }
    if (code != RDFDB_E_NO_MORE_RESULTS) {
        failure = libraryFailure("reading the values of '" + path + "' from <" + uri + "> failed", code);
        return false;
    }
    return true;
}

} // namespace cli
