// registry_values.cpp - see registry_values.h.
#include "registry_values.h"

#include "common/memory.h"

#include <string.h>
#include <wincrypt.h>

namespace {

// Reads a value of type `wantedType` into a new block one byte longer than
// its stored size, with a NUL after the bytes read; *size receives the
// stored size. Null when the value is missing, of another type, or cannot
// be read. `secret`: the block is wiped when a failed read gives it up.
char *queryValueBytes(HKEY key, const char *name, DWORD wantedType, DWORD *size, bool secret)
{
    DWORD type = 0;
    DWORD storedSize = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &storedSize) != ERROR_SUCCESS ||
        type != wantedType)
        return nullptr;
    char *block = static_cast<char *>(memAlloc(static_cast<size_t>(storedSize) + 1));
    if (block == nullptr)
        return nullptr;
    DWORD readSize = storedSize;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(block), &readSize) !=
            ERROR_SUCCESS ||
        type != wantedType || readSize > storedSize) {
        if (secret)
            wipeMemory(block, static_cast<size_t>(storedSize) + 1);
        memFree(block);
        return nullptr;
    }
    block[readSize] = '\0';
    *size = readSize;
    return block;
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
    DWORD size = 0;
    return queryValueBytes(key, name, REG_SZ, &size, false);
}

DWORD queryPortValue(HKEY key, const char *name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_DWORD ||
        size != sizeof(DWORD))
        return 0;
    DWORD port = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&port), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(DWORD))
        return 0;
    return port;
}

char *queryPasswordValue(HKEY key, const char *name)
{
    DWORD size = 0;
    char *text = queryValueBytes(key, name, REG_SZ, &size, true);
    if (text != nullptr) {
        // The password ends at the first NUL; what a stored value has
        // behind it is wiped now, since the final wipe stops at that NUL.
        size_t length = strlen(text);
        wipeMemory(text + length, size - length);
        return text;
    }
    char *blob = queryValueBytes(key, name, REG_BINARY, &size, false);
    if (blob == nullptr)
        return nullptr;
    char *password = unprotectPassword(blob, size);
    memFree(blob);
    return password;
}
