// vesmer_properties.cpp - see vesmer_properties.h.
#include "vesmer_properties.h"

#include "colvane_ids.h"

// Pids 0 and 1 are reserved in every property set.
const PROPERTYKEY VESMER_PROPERTY_KEYS[VESMER_PROPERTY_COUNT] = {
    {FMTID_VesmerProperties, 2},
    {FMTID_VesmerProperties, 3},
};

const char *const VESMER_PROPERTY_PATHS[VESMER_PROPERTY_COUNT] = {"dc:title", "dc:creator/dc:title"};
const bool VESMER_PROPERTY_MULTIPLE[VESMER_PROPERTY_COUNT] = {false, true};

int vesmerPropertyIndex(REFPROPERTYKEY key)
{
    for (int i = 0; i < VESMER_PROPERTY_COUNT; ++i)
        if (IsEqualGUID(key.fmtid, VESMER_PROPERTY_KEYS[i].fmtid) && key.pid == VESMER_PROPERTY_KEYS[i].pid)
            return i;
    return -1;
}
