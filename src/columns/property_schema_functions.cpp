// property_schema_functions.cpp - see property_schema_functions.h.
#include "property_schema_functions.h"

#include <wchar.h>

namespace {

typedef HRESULT(WINAPI *SchemaFunction)(PCWSTR);

const wchar_t LIBRARY_NAME[] = L"\\propsys.dll";

// From the system folder only, never from the folder of the program that
// loaded Colvane.
HMODULE loadPropertySystem()
{
    wchar_t path[MAX_PATH];
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + wcslen(LIBRARY_NAME) >= MAX_PATH)
        return nullptr;
    wcscpy(path + length, LIBRARY_NAME);
    return LoadLibraryW(path);
}

SchemaFunction schemaFunction(HMODULE library, const char *name)
{
    return reinterpret_cast<SchemaFunction>(reinterpret_cast<void *>(GetProcAddress(library, name)));
}

HRESULT callSchemaFunction(const char *name, PCWSTR path)
{
    HMODULE library = loadPropertySystem();
    if (library == nullptr)
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    SchemaFunction function = schemaFunction(library, name);
    HRESULT result = function != nullptr ? function(path) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    FreeLibrary(library);
    return result;
}

HRESULT WINAPI registerSystemSchema(PCWSTR path)
{
    return callSchemaFunction("PSRegisterPropertySchema", path);
}

HRESULT WINAPI unregisterSystemSchema(PCWSTR path)
{
    return callSchemaFunction("PSUnregisterPropertySchema", path);
}

} // namespace

bool hasPropertySystem()
{
    HMODULE library = loadPropertySystem();
    if (library == nullptr)
        return false;
    bool complete = schemaFunction(library, "PSRegisterPropertySchema") != nullptr &&
                    schemaFunction(library, "PSUnregisterPropertySchema") != nullptr;
    FreeLibrary(library);
    return complete;
}

PropertySchemaFunctions systemPropertySchemaFunctions()
{
    return PropertySchemaFunctions{registerSystemSchema, unregisterSystemSchema};
}

HRESULT schemaRegistrationResult(HRESULT answer)
{
    if (answer == S_OK || FAILED(answer))
        return answer;
    return E_FAIL;
}
