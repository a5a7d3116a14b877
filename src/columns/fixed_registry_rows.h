// fixed_registry_rows.h - the registry values of Colvane's classes that are
// the same on every machine: each class key with its name, its
// InProcServer32 key (the DLL's path and threading model) and the shell's
// keys that name the class. DllRegisterServer writes them from this table,
// and the installer's registry rows are generated from it
// (cmake/colvane-registry-rows.cmake reads fixed_registry_rows.cpp), so the
// two never differ.
#ifndef COLVANE_FIXED_REGISTRY_ROWS_H
#define COLVANE_FIXED_REGISTRY_ROWS_H

#include <windows.h>

enum ColvaneFace {
    FACE_COLUMN_PROVIDER,
    FACE_PROPERTY_HANDLER,
    FACE_PROPERTY_SHEET
};

// One value under HKEY_CLASSES_ROOT. `name` null: the key's default value.
// `text` null: the full path of Colvane.dll. A row with `name` and `text`
// both empty ("") is a key that holds no value.
struct FixedRegistryRow {
    ColvaneFace face;
    const wchar_t *key;
    const wchar_t *name;
    const wchar_t *text;
};

extern const FixedRegistryRow FIXED_REGISTRY_ROWS[];
extern const size_t FIXED_REGISTRY_ROW_COUNT;

// Writes every row of `face` (keys before their values, parents first), in
// UTF-16, with the full path of `module` as the server's file. On the first
// failure what was written is deleted again and that failure is returned:
// the registry's error as an HRESULT, or when the module's own path cannot
// be had (nothing written then) that failure or E_OUTOFMEMORY.
HRESULT registerClassRows(HINSTANCE module, ColvaneFace face);

// Deletes every key of `face`'s rows, children before parents. A key that
// is not there counts as deleted; the first other error as an HRESULT, else
// S_OK.
HRESULT unregisterClassRows(ColvaneFace face);

#endif
