// file_identification.cpp - identifying a file by the marker in its name
// (VL_IdentifyFile), VL_AddFileToDB, and the release of identifiers and
// IDHit arrays.
#include "vesmerlib.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "common/text.h"
#include "name_scan.h"

namespace {

const char IDENTIFIER_PREFIX[] = "luid:";

} // namespace

extern "C" ResultCode VL_CALL VL_IdentifyFile(MetadataConnection * /*connection*/, const char *fileName,
                                              int /*reserved*/, URI *outIdentifier, URI *outSecondIdentifier)
{
    if (fileName == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    if (outIdentifier != nullptr) {
        *outIdentifier = nullptr;
        TextRange marker;
        if (findLuidMarker(fileName, &marker)) {
            size_t length = sizeof IDENTIFIER_PREFIX - 1 + static_cast<size_t>(marker.end - marker.begin);
            char *identifier = static_cast<char *>(memAlloc(length + 1));
            if (identifier == nullptr)
                return failWith(VL_E_OUT_OF_MEMORY);
            appendRange(appendString(identifier, IDENTIFIER_PREFIX), marker.begin, marker.end);
            *outIdentifier = identifier;
        }
    }
    if (outSecondIdentifier != nullptr)
        *outSecondIdentifier = nullptr;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_AddFileToDB(MetadataConnection * /*connection*/, const char * /*fileName*/,
                                             int /*reserved*/)
{
    return VL_OK;
}

extern "C" void VL_CALL VL_DestroyURI(URI uri)
{
    memFree(uri);
}

extern "C" void VL_CALL VL_DestroyIDHitArrayMembers(IDHit *hits, int count)
{
    if (hits == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        memFree(hits[i].identifier);
        memFree(hits[i].secondIdentifier);
    }
}

extern "C" void VL_CALL VL_DestroyIDHitArray(IDHit *hits, int count)
{
    if (hits == nullptr)
        return;
    VL_DestroyIDHitArrayMembers(hits, count);
    memFree(hits);
}
