// registry_names.h - the registry names that Colvane writes and reads and
// that `vesmer faces` reads back. Constants only, including nothing, so
// that the command line may include this header and link nothing of
// Colvane. The class keys of the fixed rows (fixed_registry_rows.cpp) stay
// spelled out there for the installer's build, and their test holds them
// to the names below.
#ifndef COLVANE_REGISTRY_NAMES_H
#define COLVANE_REGISTRY_NAMES_H

// The property handler's class identifier as text.
inline constexpr wchar_t PROPERTY_HANDLER_CLSID_TEXT[] = L"{832e44c7-fccc-4765-bf26-83b0dfeca641}";

// Under HKEY_CLASSES_ROOT: the key that makes the column provider a column
// handler of every folder, and the one that adds the "Vesmer" tab.
inline constexpr wchar_t COLUMN_HANDLER_KEY[] =
    L"Folder\\shellex\\ColumnHandlers\\{545ab4c6-b441-4b27-ad80-9eaa46fa4e17}";
inline constexpr wchar_t PROPERTY_SHEET_HANDLER_KEY[] = L"*\\shellex\\PropertySheetHandlers\\Vesmer";

// Under HKEY_LOCAL_MACHINE: a key per extension whose default value is the
// CLSID of the type's property handler, with the value Chained where
// Colvane keeps the handler it took over; and the key whose values, named
// after extensions, are the handlers Windows keeps for itself (looked at
// first: a handler under PROPERTY_HANDLERS_KEY for such a type is never
// used).
inline constexpr wchar_t PROPERTY_HANDLERS_KEY[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers";
inline constexpr wchar_t CHAINED_VALUE_NAME[] = L"Chained";
inline constexpr wchar_t SYSTEM_PROPERTY_HANDLERS_KEY[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\SystemPropertyHandlers";

// The property handler's settings: its keys, most specific first, each
// looked at under HKEY_CURRENT_USER before HKEY_LOCAL_MACHINE; the value
// that lists the types it serves, and the list without one (audio and video
// types that have a system property handler of their own on Windows 10 and
// 11, and the one the column provider's users mark), each name ended by a
// NUL and the list by one more.
inline constexpr const wchar_t *HANDLER_SETTINGS_KEYS[] = {
    L"Software\\Vesmer\\ShellExtensions\\PropertyHandler",
    L"Software\\Vesmer\\ShellExtensions",
    L"Software\\Vesmer",
};
inline constexpr wchar_t EXTENSIONS_VALUE_NAME[] = L"Extensions";
inline constexpr wchar_t DEFAULT_EXTENSIONS[] = L".mp3\0.flac\0.wma\0.m4a\0.aac\0.wav\0.ogg\0"
                                                L".mp4\0.m4v\0.mkv\0.avi\0.wmv\0.mov\0";

#endif
