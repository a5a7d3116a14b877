// id_hit_tally.cpp - see id_hit_tally.h.
#include "id_hit_tally.h"

#include "common/memory.h"

#include <stdlib.h>
#include <string.h>

namespace {

bool sameUri(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return strcmp(a, b) == 0;
}

int byHitsDescending(const void *left, const void *right)
{
    int a = static_cast<const IDHit *>(left)->hits;
    int b = static_cast<const IDHit *>(right)->hits;
    return (a < b) - (a > b);
}

} // namespace

bool tallyCandidate(IdHitTally *tally, char *identifier, char *secondIdentifier)
{
    // Searched from the newest record back.
    for (int i = tally->count - 1; i >= 0; --i) {
        IDHit &record = tally->hits[i];
        if (sameUri(record.identifier, identifier) && sameUri(record.secondIdentifier, secondIdentifier)) {
            ++record.hits;
            memFree(identifier);
            memFree(secondIdentifier);
            return true;
        }
    }
    size_t size = sizeof(IDHit) * static_cast<size_t>(tally->count + 1);
    IDHit *grown = static_cast<IDHit *>(memRealloc(tally->hits, size));
    if (grown == nullptr) {
        memFree(identifier);
        memFree(secondIdentifier);
        return false;
    }
    tally->hits = grown;
    IDHit &record = tally->hits[tally->count++];
    record.identifier = identifier;
    record.secondIdentifier = secondIdentifier;
    record.hits = 1;
    return true;
}

void sortTallyByHits(IdHitTally *tally)
{
    if (tally->count > 1)
        qsort(tally->hits, static_cast<size_t>(tally->count), sizeof(IDHit), byHitsDescending);
}

void releaseTally(IdHitTally *tally)
{
    VL_DestroyIDHitArray(tally->hits, tally->count);
    tally->hits = nullptr;
    tally->count = 0;
}
