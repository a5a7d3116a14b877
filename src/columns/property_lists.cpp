// property_lists.cpp - see property_lists.h.
//
// Only functions that Windows XP's advapi32 exports are used (no
// RegDeleteTree, RegDeleteKeyEx or RegGetValue), so the x86 DLL keeps
// loading there even though its property handler is not registered there.
#include "property_lists.h"

#include "colvane_ids.h"
#include "property_handler_keys.h"
#include "registry_writing.h"

#include <string.h>
#include <wchar.h>
#include <wctype.h>

#ifdef _WIN64
const wchar_t THIS_ARCHITECTURE[] = L"x64";
#else
const wchar_t THIS_ARCHITECTURE[] = L"x86";
#endif

namespace {

const wchar_t *const LIST_NAMES[] = {L"FullDetails", L"PreviewDetails", L"InfoTip"};
const wchar_t *const VESMER_NAMES[] = {L"Vesmer.Title", L"Vesmer.Author"};
const wchar_t LIST_PREFIX[] = L"prop:";
const size_t LIST_PREFIX_LENGTH = 5;

const wchar_t RECORD_PARENT_KEY[] = L"SOFTWARE\\Vesmer\\Colvane";
const wchar_t RECORD_LEAF[] = L"PropertyLists";
const wchar_t RECORD_KEY[] = L"SOFTWARE\\Vesmer\\Colvane\\PropertyLists";
const wchar_t REGISTERED_VALUE[] = L"Registered";
const wchar_t HOLDER_VALUE[] = L"Key";
const wchar_t WRITTEN_VALUE[] = L"Written";
const wchar_t BEFORE_VALUE[] = L"Before";
const wchar_t CREATED_VALUE[] = L"CreatedKey";

// Both architectures' registrations share the 64-bit view: a 32-bit
// process on 64-bit Windows asks for it; for any other process it is the
// only view (and the flag is left out: Wine would then bypass a key the
// process has overridden with RegOverridePredefKey, as the tests do).
REGSAM sharedView()
{
#ifdef _WIN64
    return 0;
#else
    // Looked up: the first Windows XP has no IsWow64Process.
    typedef BOOL(WINAPI * IsWow64Function)(HANDLE, PBOOL);
    IsWow64Function isWow64 = reinterpret_cast<IsWow64Function>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64 != nullptr && isWow64(GetCurrentProcess(), &wow64) && wow64 ? KEY_WOW64_64KEY : 0;
#endif
}

const REGSAM VIEW = sharedView();

// Units of a list with its NUL; a longer one is left alone.
enum {
    LIST_CAPACITY = 2048,
    KEY_CAPACITY = 320,
    ARCHITECTURES_CAPACITY = 64
};

using ListText = wchar_t[LIST_CAPACITY];
using KeyPath = wchar_t[KEY_CAPACITY];

// A value as stored: its type and bytes.
struct RawValue {
    DWORD type;
    DWORD size;
    BYTE bytes[LIST_CAPACITY * sizeof(wchar_t)];
};

LONG openKey(HKEY root, const wchar_t *path, REGSAM access, HKEY *key)
{
    return RegOpenKeyExW(root, path, 0, access | VIEW, key);
}

bool readRaw(HKEY key, const wchar_t *name, RawValue *value)
{
    value->size = sizeof value->bytes;
    return RegQueryValueExW(key, name, nullptr, &value->type, value->bytes, &value->size) == ERROR_SUCCESS;
}

// A REG_SZ or REG_EXPAND_SZ value as text; *tooLong when it does not fit.
bool readText(HKEY key, const wchar_t *name, ListText &text, bool *tooLong)
{
    RawValue raw;
    DWORD size = sizeof raw.bytes;
    LONG error = RegQueryValueExW(key, name, nullptr, &raw.type, raw.bytes, &size);
    *tooLong = error == ERROR_MORE_DATA;
    if (error != ERROR_SUCCESS || (raw.type != REG_SZ && raw.type != REG_EXPAND_SZ))
        return false;
    size_t units = size / sizeof(wchar_t);
    if (units >= LIST_CAPACITY) {
        *tooLong = true;
        return false;
    }
    memcpy(text, raw.bytes, units * sizeof(wchar_t));
    text[units] = L'\0';
    return true;
}

bool readTextAt(const wchar_t *keyPath, const wchar_t *name, ListText &text, bool *tooLong)
{
    *tooLong = false;
    HKEY key = nullptr;
    if (openKey(HKEY_CLASSES_ROOT, keyPath, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    bool found = readText(key, name, text, tooLong);
    RegCloseKey(key);
    return found;
}

LONG writeText(HKEY key, const wchar_t *name, const wchar_t *text)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                          static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
}

// The names of a list, after its "prop:", one at a time: the entry from
// *at to the next ";" (its length in *length); false at the end.
bool nextEntry(const wchar_t **at, const wchar_t **entry, size_t *length)
{
    while (**at == L';')
        ++*at;
    if (**at == L'\0')
        return false;
    *entry = *at;
    while (**at != L'\0' && **at != L';')
        ++*at;
    *length = static_cast<size_t>(*at - *entry);
    return true;
}

// The first `length` units of both texts are the same but for case (ASCII
// names; towlower leaves others as they are).
bool sameIgnoringCase(const wchar_t *a, const wchar_t *b, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (towlower(a[i]) != towlower(b[i]))
            return false;
    }
    return true;
}

const wchar_t *listEntries(const wchar_t *list)
{
    return wcslen(list) >= LIST_PREFIX_LENGTH && sameIgnoringCase(list, LIST_PREFIX, LIST_PREFIX_LENGTH)
               ? list + LIST_PREFIX_LENGTH
               : list;
}

// An entry names a property, possibly after marks such as "*" (shown
// without its label).
bool entryNames(const wchar_t *entry, size_t length, const wchar_t *name)
{
    while (length != 0 && (*entry == L'*' || *entry == L'~' || *entry == L' ')) {
        ++entry;
        --length;
    }
    return length == wcslen(name) && sameIgnoringCase(entry, name, length);
}

bool listHasName(const wchar_t *list, const wchar_t *name)
{
    const wchar_t *at = listEntries(list);
    const wchar_t *entry = nullptr;
    size_t length = 0;
    while (nextEntry(&at, &entry, &length)) {
        if (entryNames(entry, length, name))
            return true;
    }
    return false;
}

bool hasBothNames(const wchar_t *list)
{
    return listHasName(list, VESMER_NAMES[0]) && listHasName(list, VESMER_NAMES[1]);
}

// Appends the names the list lacks, keeping everything in it; false when
// the result would not fit (the list is then unchanged).
bool appendVesmerNames(ListText &list)
{
    ListText result;
    if (list[0] == L'\0')
        wcscpy(result, LIST_PREFIX);
    else
        wcscpy(result, list);
    size_t length = wcslen(result);
    for (const wchar_t *name : VESMER_NAMES) {
        if (listHasName(result, name))
            continue;
        bool separator = length != 0 && result[length - 1] != L';' && result[length - 1] != L':';
        size_t added = (separator ? 1 : 0) + wcslen(name);
        if (length + added >= LIST_CAPACITY)
            return false;
        if (separator)
            result[length++] = L';';
        wcscpy(result + length, name);
        length += wcslen(name);
    }
    wcscpy(list, result);
    return true;
}

// Takes the Vesmer names out of the list, keeping the rest in its order.
void removeVesmerNames(ListText &list)
{
    ListText result;
    const wchar_t *entries = listEntries(list);
    size_t length = static_cast<size_t>(entries - list);
    memcpy(result, list, length * sizeof(wchar_t));
    const wchar_t *at = entries;
    const wchar_t *entry = nullptr;
    size_t entryLength = 0;
    bool first = true;
    while (nextEntry(&at, &entry, &entryLength)) {
        if (entryNames(entry, entryLength, VESMER_NAMES[0]) ||
            entryNames(entry, entryLength, VESMER_NAMES[1]))
            continue;
        if (!first)
            result[length++] = L';';
        memcpy(result + length, entry, entryLength * sizeof(wchar_t));
        length += entryLength;
        first = false;
    }
    result[length] = L'\0';
    wcscpy(list, result);
}

bool composePath(KeyPath &path, const wchar_t *first, const wchar_t *second)
{
    int written = swprintf(path, KEY_CAPACITY, L"%ls%ls", first, second);
    return written > 0 && written < KEY_CAPACITY;
}

// Where the type's list is: the first key of the type that has it, with its
// text. Without one, SystemFileAssociations\<ext> and the list the type
// inherits (its perceived type's, then "*"'s, else none). False when a list
// is too long to be read: then it is left alone.
bool findList(const wchar_t *extension, const wchar_t *listName, KeyPath &holder, ListText &text, bool *found)
{
    KeyPath progId = L"";
    KeyPath candidates[3];
    bool tooLong = false;
    ListText read;
    if (readTextAt(extension, nullptr, read, &tooLong) && wcslen(read) < KEY_CAPACITY &&
        wcschr(read, L'\\') == nullptr)
        wcscpy(progId, read);
    size_t count = 0;
    if (progId[0] != L'\0')
        wcscpy(candidates[count++], progId);
    wcscpy(candidates[count++], extension);
    if (!composePath(candidates[count++], L"SystemFileAssociations\\", extension))
        return false;
    *found = false;
    for (size_t i = 0; i < count; ++i) {
        if (readTextAt(candidates[i], listName, text, &tooLong)) {
            wcscpy(holder, candidates[i]);
            *found = true;
            return true;
        }
        if (tooLong)
            return false;
    }
    wcscpy(holder, candidates[count - 1]);
    text[0] = L'\0';
    KeyPath perceivedKey = L"";
    for (size_t i = count - 2; i < count && perceivedKey[0] == L'\0'; ++i) {
        if (readTextAt(candidates[i], L"PerceivedType", read, &tooLong) && read[0] != L'\0' &&
            !composePath(perceivedKey, L"SystemFileAssociations\\", read))
            perceivedKey[0] = L'\0';
    }
    if (perceivedKey[0] != L'\0' && readTextAt(perceivedKey, listName, text, &tooLong))
        return true;
    if (tooLong)
        return false;
    if (!readTextAt(L"*", listName, text, &tooLong))
        text[0] = L'\0';
    return !tooLong;
}

// The record of one list: RECORD_KEY\<ext>\<list>.
bool entryPath(KeyPath &path, const wchar_t *extension, const wchar_t *listName)
{
    int written = swprintf(path, KEY_CAPACITY, L"%ls\\%ls", extension, listName);
    return written > 0 && written < KEY_CAPACITY;
}

LONG writeEntry(HKEY record, const wchar_t *extension, const wchar_t *listName, const wchar_t *holder,
                const wchar_t *written, const RawValue *before, bool createdKey)
{
    KeyPath path;
    if (!entryPath(path, extension, listName))
        return ERROR_FILENAME_EXCED_RANGE;
    HKEY entry = nullptr;
    LONG error = RegCreateKeyExW(record, path, 0, nullptr, 0, KEY_SET_VALUE | VIEW, nullptr, &entry, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    error = writeText(entry, HOLDER_VALUE, holder);
    if (error == ERROR_SUCCESS)
        error = writeText(entry, WRITTEN_VALUE, written);
    if (error == ERROR_SUCCESS && before != nullptr)
        error = RegSetValueExW(entry, BEFORE_VALUE, 0, before->type, before->bytes, before->size);
    DWORD one = 1;
    if (error == ERROR_SUCCESS && createdKey)
        error = RegSetValueExW(entry, CREATED_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one),
                               sizeof one);
    RegCloseKey(entry);
    return error;
}

// Deletes `path` under `root` when it has neither values nor subkeys.
void deleteIfEmpty(HKEY root, const wchar_t *path)
{
    HKEY key = nullptr;
    if (openKey(root, path, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    bool empty = keyIsEmpty(key);
    RegCloseKey(key);
    if (!empty)
        return;
    const wchar_t *slash = wcsrchr(path, L'\\');
    if (slash == nullptr) {
        RegDeleteKeyW(root, path);
        return;
    }
    KeyPath parentPath;
    size_t parentLength = static_cast<size_t>(slash - path);
    if (parentLength >= KEY_CAPACITY)
        return;
    memcpy(parentPath, path, parentLength * sizeof(wchar_t));
    parentPath[parentLength] = L'\0';
    HKEY parent = nullptr;
    if (openKey(root, parentPath, KEY_ALL_ACCESS, &parent) == ERROR_SUCCESS) {
        RegDeleteKeyW(parent, slash + 1);
        RegCloseKey(parent);
    }
}

// Adds the names to one list of one type, recording what was there first.
// A list already recorded, or that has both names, is left as it is.
LONG addToList(HKEY record, const wchar_t *extension, const wchar_t *listName)
{
    KeyPath path;
    HKEY existing = nullptr;
    if (!entryPath(path, extension, listName))
        return ERROR_SUCCESS;
    if (RegOpenKeyExW(record, path, 0, KEY_QUERY_VALUE | VIEW, &existing) == ERROR_SUCCESS) {
        RegCloseKey(existing);
        return ERROR_SUCCESS;
    }
    KeyPath holder;
    ListText text;
    bool found = false;
    if (!findList(extension, listName, holder, text, &found) || (found && hasBothNames(text)) ||
        !appendVesmerNames(text))
        return ERROR_SUCCESS;
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, holder, 0, nullptr, 0,
                                 KEY_QUERY_VALUE | KEY_SET_VALUE | VIEW, nullptr, &key, &disposition);
    if (error != ERROR_SUCCESS)
        return error;
    RawValue before;
    bool hadValue = found && readRaw(key, listName, &before);
    // The record first: a list written without one could not be restored.
    error = writeEntry(record, extension, listName, holder, text, hadValue ? &before : nullptr,
                       disposition == REG_CREATED_NEW_KEY);
    if (error == ERROR_SUCCESS)
        error = writeText(key, listName, text);
    bool empty = keyIsEmpty(key);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY && empty)
        deleteIfEmpty(HKEY_CLASSES_ROOT, holder);
    return error;
}

bool servedByColvane(const wchar_t *extension)
{
    KeyPath path;
    if (!composePath(path, PROPERTY_HANDLERS_KEY, L"\\") || wcslen(path) + wcslen(extension) >= KEY_CAPACITY)
        return false;
    wcscat(path, extension);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    wchar_t handler[GUID_WIDE_TEXT_SIZE];
    char ours[GUID_TEXT_SIZE];
    formatGuidText(CLSID_VesmerPropertyHandler, ours);
    wchar_t oursWide[GUID_TEXT_SIZE];
    for (int i = 0; i < GUID_TEXT_SIZE; ++i)
        oursWide[i] = static_cast<wchar_t>(ours[i]);
    bool served = readGuidText(key, nullptr, handler) && _wcsicmp(handler, oursWide) == 0;
    RegCloseKey(key);
    return served;
}

// The architectures on the record, as a REG_MULTI_SZ in `names`.
DWORD readArchitectures(HKEY record, wchar_t (&names)[ARCHITECTURES_CAPACITY])
{
    DWORD type = 0;
    DWORD size = sizeof names - 2 * sizeof(wchar_t);
    memset(names, 0, sizeof names);
    if (RegQueryValueExW(record, REGISTERED_VALUE, nullptr, &type, reinterpret_cast<BYTE *>(names), &size) !=
            ERROR_SUCCESS ||
        type != REG_MULTI_SZ)
        memset(names, 0, sizeof names);
    DWORD units = 0;
    while (names[units] != L'\0')
        units += static_cast<DWORD>(wcslen(names + units)) + 1;
    return units;
}

// Writes the architectures in `names` but `left`, with `added` at the end
// (each may be null); the number of names written.
LONG updateArchitectures(HKEY record, const wchar_t *added, const wchar_t *left, int *count)
{
    wchar_t names[ARCHITECTURES_CAPACITY];
    readArchitectures(record, names);
    wchar_t updated[ARCHITECTURES_CAPACITY] = {};
    size_t units = 0;
    *count = 0;
    for (const wchar_t *name = names; *name != L'\0'; name += wcslen(name) + 1) {
        if ((left != nullptr && _wcsicmp(name, left) == 0) ||
            (added != nullptr && _wcsicmp(name, added) == 0))
            continue;
        wcscpy(updated + units, name);
        units += wcslen(name) + 1;
        ++*count;
    }
    if (added != nullptr && units + wcslen(added) + 2 <= ARCHITECTURES_CAPACITY) {
        wcscpy(updated + units, added);
        units += wcslen(added) + 1;
        ++*count;
    }
    updated[units++] = L'\0';
    return RegSetValueExW(record, REGISTERED_VALUE, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(updated),
                          static_cast<DWORD>(units * sizeof(wchar_t)));
}

// Puts back one recorded list: what was there when it is as Colvane wrote
// it, else the list without the Vesmer names.
LONG restoreList(HKEY entry, const wchar_t *listName)
{
    KeyPath holder;
    ListText written;
    ListText current;
    bool tooLong = false;
    {
        ListText holderText;
        if (!readText(entry, HOLDER_VALUE, holderText, &tooLong) || wcslen(holderText) >= KEY_CAPACITY)
            return ERROR_SUCCESS;
        wcscpy(holder, holderText);
    }
    if (!readText(entry, WRITTEN_VALUE, written, &tooLong))
        written[0] = L'\0';
    RawValue before;
    bool hadValue = readRaw(entry, BEFORE_VALUE, &before);
    DWORD created = 0;
    DWORD size = sizeof created;
    bool createdKey = RegQueryValueExW(entry, CREATED_VALUE, nullptr, nullptr,
                                       reinterpret_cast<BYTE *>(&created), &size) == ERROR_SUCCESS &&
                      created == 1;
    HKEY key = nullptr;
    LONG error = openKey(HKEY_CLASSES_ROOT, holder, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (error != ERROR_SUCCESS)
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    if (readText(key, listName, current, &tooLong)) {
        if (wcscmp(current, written) == 0) {
            if (hadValue)
                error = RegSetValueExW(key, listName, 0, before.type, before.bytes, before.size);
            else
                error = RegDeleteValueW(key, listName);
        } else if (listHasName(current, VESMER_NAMES[0]) || listHasName(current, VESMER_NAMES[1])) {
            removeVesmerNames(current);
            error = writeText(key, listName, current);
        }
    }
    RegCloseKey(key);
    if (error == ERROR_SUCCESS && createdKey)
        deleteIfEmpty(HKEY_CLASSES_ROOT, holder);
    return error;
}

// Restores every list of one type's record and deletes its keys.
LONG restoreType(HKEY record, const wchar_t *extension)
{
    HKEY type = nullptr;
    LONG error = RegOpenKeyExW(record, extension, 0, KEY_ALL_ACCESS | VIEW, &type);
    if (error != ERROR_SUCCESS)
        return error;
    LONG first = ERROR_SUCCESS;
    // Last written first: the key the first list made is then empty again
    // when its own list is restored, and goes with it.
    for (size_t i = sizeof LIST_NAMES / sizeof LIST_NAMES[0]; i-- > 0;) {
        const wchar_t *listName = LIST_NAMES[i];
        HKEY entry = nullptr;
        if (RegOpenKeyExW(type, listName, 0, KEY_QUERY_VALUE | VIEW, &entry) != ERROR_SUCCESS)
            continue;
        LONG restored = restoreList(entry, listName);
        RegCloseKey(entry);
        if (first == ERROR_SUCCESS)
            first = restored;
        if (restored == ERROR_SUCCESS)
            RegDeleteKeyW(type, listName);
    }
    RegCloseKey(type);
    if (first == ERROR_SUCCESS)
        first = RegDeleteKeyW(record, extension);
    return first;
}

} // namespace

LONG addVesmerToPropertyLists(const wchar_t *extensions, const wchar_t *architecture)
{
    HKEY record = nullptr;
    LONG error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, RECORD_KEY, 0, nullptr, 0, KEY_ALL_ACCESS | VIEW,
                                 nullptr, &record, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    int count = 0;
    // On the record before anything is written, so that a failure part-way
    // is undone by removeVesmerFromPropertyLists.
    error = updateArchitectures(record, architecture, nullptr, &count);
    for (const wchar_t *extension = extensions; error == ERROR_SUCCESS && *extension != L'\0';
         extension += wcslen(extension) + 1) {
        if (!servedByColvane(extension))
            continue;
        for (const wchar_t *listName : LIST_NAMES) {
            error = addToList(record, extension, listName);
            if (error != ERROR_SUCCESS)
                break;
        }
    }
    RegCloseKey(record);
    return error;
}

LONG removeVesmerFromPropertyLists(const wchar_t *architecture)
{
    HKEY record = nullptr;
    LONG error = openKey(HKEY_LOCAL_MACHINE, RECORD_KEY, KEY_ALL_ACCESS, &record);
    if (error != ERROR_SUCCESS)
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    int left = 0;
    error = updateArchitectures(record, nullptr, architecture, &left);
    if (error != ERROR_SUCCESS || left != 0) {
        RegCloseKey(record);
        return error;
    }
    // The names first: restoring deletes the keys being enumerated.
    enum {
        MOST_TYPES = 256
    };
    wchar_t names[MOST_TYPES][64];
    DWORD count = 0;
    for (DWORD index = 0; count < MOST_TYPES; ++index) {
        DWORD length = 64;
        if (RegEnumKeyExW(record, index, names[count], &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        ++count;
    }
    LONG first = ERROR_SUCCESS;
    for (DWORD i = 0; i < count; ++i) {
        LONG restored = restoreType(record, names[i]);
        if (first == ERROR_SUCCESS)
            first = restored;
    }
    RegCloseKey(record);
    // A record whose lists could not all be restored is kept, for the next
    // unregistration to try again.
    if (first == ERROR_SUCCESS) {
        HKEY parent = nullptr;
        if (openKey(HKEY_LOCAL_MACHINE, RECORD_PARENT_KEY, KEY_ALL_ACCESS, &parent) == ERROR_SUCCESS) {
            first = RegDeleteKeyW(parent, RECORD_LEAF);
            RegCloseKey(parent);
        }
        deleteIfEmpty(HKEY_LOCAL_MACHINE, RECORD_PARENT_KEY);
    }
    return first;
}
