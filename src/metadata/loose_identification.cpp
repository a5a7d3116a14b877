// loose_identification.cpp - VL_LooseIdentifyFile: the identifier of a
// marker, or else the identifiers that the {key=value} tags of a file name
// select, counted per row that names them and ranked by their hits.
#include "vesmerlib.h"

#include "common/data_values.h"
#include "common/last_error.h"
#include "common/memory.h"
#include "id_hit_tally.h"
#include "metadata_connection.h"
#include "name_scan.h"
#include "tag_queries.h"

namespace {

// One tag's select: every row whose field is a resource is counted.
// Leaves no query open; on failure the tally still holds what it held.
ResultCode runTagQuery(MetadataConnection *connection, RdfdbConnection *rdfdb, const TagKey &key,
                       TextRange value, IdHitTally *tally)
{
    char query[TAG_QUERY_MAX_LENGTH + 1];
    if (!formTagQuery(query, connection->databaseName, key, value))
        return failWith(VL_E_OUT_OF_MEMORY);
    Data field;
    Data *row = &field;
    int columnCount = 1;
    ResultCode result = RDFDB_QueryOpen(rdfdb, query, RDFDB_QUERY_SINGLE_VARIABLE, &columnCount, &row);
    while (result == VL_OK) {
        // The header row, a variable, is released by this rule too.
        if (field.type == VL_DATA_RESOURCE) {
            if (!tallyCandidate(tally, field.value.text, nullptr)) {
                RDFDB_QueryClose(rdfdb);
                return failWith(VL_E_OUT_OF_MEMORY);
            }
        } else {
            releaseDataValue(field);
        }
        result = RDFDB_QueryNext(rdfdb, &columnCount, &row);
    }
    return result == RDFDB_E_NO_MORE_RESULTS ? VL_OK : result;
}

ResultCode storeMarkerHit(URI identifier, URI secondIdentifier, IDHit **outHits, int *outCount)
{
    IDHit *hit = static_cast<IDHit *>(memAlloc(sizeof(IDHit)));
    if (hit == nullptr) {
        VL_DestroyURI(identifier);
        VL_DestroyURI(secondIdentifier);
        return failWith(VL_E_OUT_OF_MEMORY);
    }
    hit->identifier = identifier;
    hit->secondIdentifier = secondIdentifier;
    hit->hits = 1;
    *outHits = hit;
    *outCount = 1;
    return VL_OK;
}

} // namespace

extern "C" ResultCode VL_CALL VL_LooseIdentifyFile(MetadataConnection *connection, const char *fileName,
                                                   int /*reserved*/, IDHit **outHits, int *outCount)
{
    // This refusal leaves the last-error texts as they are.
    if (fileName == nullptr || outHits == nullptr || outCount == nullptr)
        return VL_E_INVALID_PARAMETER;
    URI identifier = nullptr;
    URI secondIdentifier = nullptr;
    ResultCode result = VL_IdentifyFile(connection, fileName, 0, &identifier, &secondIdentifier);
    if (result != VL_OK)
        return result;
    if (identifier != nullptr)
        return storeMarkerHit(identifier, secondIdentifier, outHits, outCount);

    RdfdbConnection *rdfdb = nullptr;
    result = VL_GetRDFDBConnection(connection, &rdfdb);
    if (result != VL_OK)
        return result;
    IdHitTally tally = {nullptr, 0};
    TagScan scan;
    startTagScan(&scan, fileName);
    TextRange key;
    TextRange value;
    while (nextTag(&scan, &key, &value)) {
        const TagKey *tagKey = findTagKey(key);
        if (tagKey == nullptr)
            continue;
        result = runTagQuery(connection, rdfdb, *tagKey, value, &tally);
        if (result != VL_OK) {
            releaseTally(&tally);
            return result;
        }
    }
    sortTallyByHits(&tally);
    *outHits = tally.hits;
    *outCount = tally.count;
    return VL_OK;
}
