// metadata_connection.h - the record behind a MetadataConnection handle.
#ifndef VESMER_METADATA_METADATA_CONNECTION_H
#define VESMER_METADATA_METADATA_CONNECTION_H

#include "vesmerlib.h"

struct MetadataConnection {
    RdfdbConnection *rdfdbConnection; // borrowed: never closed here
    char *databaseName;               // owned, never changes
};

#endif
