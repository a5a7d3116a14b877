// id_hit_tally.h - counting the identifiers that loose identification finds.
#ifndef VESMER_METADATA_ID_HIT_TALLY_H
#define VESMER_METADATA_ID_HIT_TALLY_H

#include "vesmerlib.h"

// Records in the order their identifiers were first found; grows by one
// record per new identifier.
struct IdHitTally {
    IDHit *hits;
    int count;
};

// Counts one candidate and takes over its texts: an equal record (same
// identifier bytes and same second identifier, null equal to null) gets one
// more hit and the candidate's texts are released; otherwise the candidate
// becomes a new record with 1 hit. False when the tally cannot grow: the
// candidate's texts are released then too.
bool tallyCandidate(IdHitTally *tally, char *identifier, char *secondIdentifier);

// Most hits first; the order of equal hits is not fixed.
void sortTallyByHits(IdHitTally *tally);

// Releases every record's texts and the array, and empties the tally.
void releaseTally(IdHitTally *tally);

#endif
