// metadata_connection.h - the record behind a MetadataConnection handle.
#ifndef VESMER_METADATA_METADATA_CONNECTION_H
#define VESMER_METADATA_METADATA_CONNECTION_H

#include "query_template_cache.h"
#include "vesmerlib.h"

struct MetadataConnection {
    RdfdbConnection *rdfdbConnection; // borrowed: never closed here
    char *databaseName;               // owned, never changes
    // The compiled queries of the path texts asked for on this connection;
    // owned, null until the first. A clone starts without any.
    QueryTemplateCache *pathQueries;
};

#endif
