// registry_values.cpp - see registry_values.h.
#include "registry_values.h"

#include "column_text.h"
#include "common/memory.h"

#include <string.h>
#include <wincrypt.h>

namespace {

enum {
    VALUE_NAME_CAPACITY = 64
};

// The ASCII value name in UTF-16; false when it is too long.
bool wideName(const char *name, wchar_t (&wide)[VALUE_NAME_CAPACITY])
{
    size_t length = strlen(name);
    if (length >= VALUE_NAME_CAPACITY)
        return false;
    for (size_t i = 0; i <= length; ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    return true;
}

void releaseBlock(void *block, size_t size, bool secret)
{
    if (secret && block != nullptr)
        wipeMemory(block, size);
    memFree(block);
}

// Reads a value of type `wantedType` into a new block a little longer than
// its stored size, with NULs after the bytes read (one UTF-16 unit, whole);
// *size receives the stored size. Null when the value is missing, of
// another type, or cannot be read. `secret`: the block is wiped when a
// failed read gives it up.
char *queryValueBytes(HKEY key, const char *name, DWORD wantedType, DWORD *size, bool secret)
{
    wchar_t valueName[VALUE_NAME_CAPACITY];
    DWORD type = 0;
    DWORD storedSize = 0;
    if (!wideName(name, valueName) ||
        RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &storedSize) != ERROR_SUCCESS ||
        type != wantedType)
        return nullptr;
    size_t blockSize = static_cast<size_t>(storedSize) + 3;
    char *block = static_cast<char *>(memAlloc(blockSize));
    if (block == nullptr)
        return nullptr;
    DWORD readSize = storedSize;
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE *>(block), &readSize) !=
            ERROR_SUCCESS ||
        type != wantedType || readSize > storedSize) {
        releaseBlock(block, blockSize, secret);
        return nullptr;
    }
    block[readSize] = '\0';
    block[readSize + 1] = '\0';
    block[readSize + 2] = '\0';
    *size = readSize;
    return block;
}

// A REG_SZ value, stored in UTF-16, as a new UTF-8 text up to its first
// NUL; null when missing, of another type, or not valid UTF-16 (an
// unpaired surrogate). `secret`: every buffer that held the text is wiped.
char *queryUtf8Text(HKEY key, const char *name, bool secret)
{
    DWORD size = 0;
    char *stored = queryValueBytes(key, name, REG_SZ, &size, secret);
    if (stored == nullptr)
        return nullptr;
    size_t storedBlockSize = static_cast<size_t>(size) + 3;
    // The block is aligned for wchar_t: memAlloc's blocks are.
    const wchar_t *wide = reinterpret_cast<const wchar_t *>(stored);
    int length = hasUnpairedSurrogate(wide)
                     ? 0
                     : WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    char *text = length > 0 ? static_cast<char *>(memAlloc(static_cast<size_t>(length))) : nullptr;
    if (text != nullptr && WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, length, nullptr, nullptr) == 0) {
        releaseBlock(text, static_cast<size_t>(length), secret);
        text = nullptr;
    }
    releaseBlock(stored, storedBlockSize, secret);
    return text;
}

// The clear text of a protected blob, up to its first NUL, in a new block.
char *unprotectPassword(const char *blob, DWORD size)
{
    DATA_BLOB protectedData = {size, reinterpret_cast<BYTE *>(const_cast<char *>(blob))};
    DATA_BLOB clear = {0, nullptr};
    if (!CryptUnprotectData(&protectedData, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &clear))
        return nullptr;
    size_t length = 0;
    while (length < clear.cbData && clear.pbData[length] != 0)
        ++length;
    char *text = static_cast<char *>(memAlloc(length + 1));
    if (text != nullptr) {
        memcpy(text, clear.pbData, length);
        text[length] = '\0';
    }
    wipeMemory(clear.pbData, clear.cbData);
    LocalFree(clear.pbData);
    return text;
}

} // namespace

char *queryTextValue(HKEY key, const char *name)
{
    return queryUtf8Text(key, name, false);
}

DWORD queryNumberValue(HKEY key, const char *name, DWORD maximum, RefusedNumber *refused)
{
    wchar_t valueName[VALUE_NAME_CAPACITY];
    DWORD type = 0;
    DWORD number = 0;
    DWORD size = sizeof number;
    if (!wideName(name, valueName) ||
        RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE *>(&number), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof number)
        return 0;
    if (number > maximum) {
        refused->refused = true;
        refused->value = number;
        return 0;
    }
    return number;
}

char *queryPasswordValue(HKEY key, const char *name)
{
    char *text = queryUtf8Text(key, name, true);
    if (text != nullptr)
        return text;
    DWORD size = 0;
    char *blob = queryValueBytes(key, name, REG_BINARY, &size, false);
    if (blob == nullptr)
        return nullptr;
    char *password = unprotectPassword(blob, size);
    memFree(blob);
    return password;
}
