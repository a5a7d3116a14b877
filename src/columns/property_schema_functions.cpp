// property_schema_functions.cpp - see property_schema_functions.h.
#include "property_schema_functions.h"

#include <propsys.h>

PropertySchemaFunctions systemPropertySchemaFunctions()
{
    return PropertySchemaFunctions{PSRegisterPropertySchema, PSUnregisterPropertySchema};
}

HRESULT schemaRegistrationResult(HRESULT answer)
{
    if (answer == S_OK || FAILED(answer))
        return answer;
    return E_FAIL;
}
