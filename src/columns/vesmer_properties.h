// vesmer_properties.h - the two properties of the property handler: their
// keys and the path expressions that fetch their values.
#ifndef COLVANE_VESMER_PROPERTIES_H
#define COLVANE_VESMER_PROPERTIES_H

#include <windows.h>
#include <propkeydef.h>

enum {
    VESMER_PROPERTY_COUNT = 2
};

// Vesmer.Title (pid 2) and Vesmer.Author (pid 3) of FMTID_VesmerProperties.
extern const PROPERTYKEY VESMER_PROPERTY_KEYS[VESMER_PROPERTY_COUNT];
extern const char *const VESMER_PROPERTY_PATHS[VESMER_PROPERTY_COUNT];
// Whether the property system gets each one as several values (Vesmer.Author,
// one per author, so that search, grouping and filters work per author) or
// as one text (Vesmer.Title, its values joined by ","), as Colvane.propdesc
// declares them.
extern const bool VESMER_PROPERTY_MULTIPLE[VESMER_PROPERTY_COUNT];

// The index of a Vesmer key, or -1 for any other key.
int vesmerPropertyIndex(REFPROPERTYKEY key);

#endif
