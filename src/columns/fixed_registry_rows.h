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
// UTF-16. The first registry error, else ERROR_SUCCESS; rows after a
// refused one are not written.
LONG writeFixedRows(ColvaneFace face, const wchar_t *modulePath);

// Deletes every key of `face`'s rows, children before parents. A key that
// is not there counts as deleted; the first other error, else ERROR_SUCCESS.
LONG deleteFixedRows(ColvaneFace face);

#endif
