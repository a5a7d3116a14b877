// property_schema.h - finding a property's key and label by its canonical
// name in a .propdesc file, as the property system does for its schemas
// (Wine's property system reads no schema, so the host reads the file).
#ifndef COLVANE_HOST_PROPERTY_SCHEMA_H
#define COLVANE_HOST_PROPERTY_SCHEMA_H

#include <windows.h>
#include <propkeydef.h>

#include <string>

struct SchemaProperty {
    PROPERTYKEY key;
    std::string label; // UTF-8
};

// The propertyDescription element named `canonicalName` in the schema's
// text: its formatID, propID and the label of its labelInfo. False when it
// is not there or its attributes do not parse.
bool findSchemaProperty(const std::string &schemaText, const std::string &canonicalName,
                        SchemaProperty *property);

#endif
