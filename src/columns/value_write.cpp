// value_write.cpp - see value_write.h.
#include "value_write.h"

#include "column_text.h"
#include "common/memory.h"
#include "common/text.h"
#include "connection_pool.h"
#include "connection_slot.h"
#include "fetch_failure.h"
#include "value_fetch.h"

#include <string.h>
#include <wchar.h>

namespace {

const int TITLE_INDEX = 0; // Vesmer.Title; the other one is Vesmer.Author

// The values of a list as UTF-8 texts, each and the array in blocks of memAlloc.
struct Utf8Texts {
    char **texts;
    // Counts the texts already converted, not the size of the array, so releaseTexts is right for
    // a half-filled list too.
    int count;
};

// Resets the list to zero texts, since writeOver calls this again on a list that convertList has
// already released after a failure.
void releaseTexts(Utf8Texts *list)
{
    for (int i = 0; i < list->count; ++i)
        memFree(list->texts[i]);
    memFree(list->texts);
    *list = Utf8Texts{};
}

HRESULT convertList(const wchar_t *list, Utf8Texts *out)
{
    *out = Utf8Texts{};
    int count = 0;
    for (const wchar_t *value = list; value != nullptr && *value != L'\0'; value += wcslen(value) + 1)
        ++count;
    // The extra byte keeps the request above zero when the list is null or has no values, so that
    // a null result can be taken as out of memory.
    out->texts = static_cast<char **>(memAlloc(static_cast<size_t>(count) * sizeof(char *) + 1));
    if (out->texts == nullptr)
        return E_OUTOFMEMORY;
    HRESULT failure = S_OK;
    for (const wchar_t *value = list; value != nullptr && *value != L'\0'; value += wcslen(value) + 1) {
        char *text = convertPathToUtf8(value, &failure);
        if (text == nullptr) {
            releaseTexts(out);
            return failure;
        }
        out->texts[out->count++] = text;
    }
    return S_OK;
}

// Codes with a meaning of their own are matched first; for the rest the sign decides. A negative
// code is the server's refusal of a command, any other means that no usable answer came.
HRESULT writeResult(ResultCode code)
{
    switch (code) {
    case VL_OK:
        return S_OK;
    case VL_E_CHANGED:
        return WRITE_E_CHANGED;
    case VL_E_OUT_OF_MEMORY:
        return E_OUTOFMEMORY;
    case RDFDB_E_UNAUTHORIZED:
        return WRITE_E_REFUSED;
    case RDFDB_E_NO_DATABASE:
        return FETCH_E_NO_DATABASE;
    default:
        return code < 0 ? FETCH_E_SERVER_REFUSED : FETCH_E_NO_ANSWER;
    }
}

// A failure after which the connection is of no more use.
bool breaksConnection(ResultCode code)
{
    // After any other code, VL_E_CHANGED for example, writeFileValues gives the connection back to
    // the pool.
    return code == VL_E_ERROR || code == VL_E_NETWORK || code == VL_E_BAD_REPLY;
}

ResultCode writeProperty(MetadataConnection *connection, const char *identifier, int index,
                         const Utf8Texts &shown, const Utf8Texts &edited)
{
    // A title is a single text, so only the first edited value is passed, or "" when there is
    // none. The expected values go along whole, because a record may show several titles.
    if (index == TITLE_INDEX)
        return VL_ReplaceTitle(connection, identifier, edited.count != 0 ? edited.texts[0] : "", shown.texts,
                               shown.count);
    return VL_ReplaceAuthors(connection, identifier, edited.texts, edited.count, shown.texts, shown.count);
}

// Every changed property over one connection; the first failure ends it.
ResultCode writeOver(MetadataConnection *connection, const char *identifier, const FileValues &shown,
                     const FileValues &edited, const bool (&changed)[VESMER_PROPERTY_COUNT],
                     HRESULT *conversion)
{
    for (int i = 0; i < VESMER_PROPERTY_COUNT; ++i) {
        if (!changed[i])
            continue;
        // Both lists are converted before the connection is used, so a property whose texts do not
        // convert sends nothing.
        Utf8Texts expected = {};
        Utf8Texts wanted = {};
        *conversion = convertList(shown.texts[i], &expected);
        if (*conversion == S_OK)
            *conversion = convertList(edited.texts[i], &wanted);
        ResultCode code = VL_OK;
        if (*conversion == S_OK)
            code = writeProperty(connection, identifier, i, expected, wanted);
        releaseTexts(&expected);
        releaseTexts(&wanted);
        // VL_OK here means only that the connection is unharmed; the failure itself is in
        // *conversion, which the caller has to look at first.
        if (*conversion != S_OK)
            return VL_OK;
        if (code != VL_OK)
            return code;
    }
    return VL_OK;
}

// The identifier of the name's marker (VL_DestroyURI), or null.
URI identifierOf(MetadataConnection *connection, const char *name)
{
    URI identifier = nullptr;
    if (VL_IdentifyFile(connection, name, 0, &identifier, nullptr) != VL_OK)
        return nullptr;
    // The same test as in fetchOver: a file whose values are never fetched because of its
    // identifier cannot be written to either.
    if (identifier != nullptr && !identifierFitsUri(identifier, strlen(identifier))) {
        VL_DestroyURI(identifier);
        return nullptr;
    }
    return identifier;
}

} // namespace

HRESULT checkFileHasRecord(const wchar_t *name)
{
    HRESULT failure = S_OK;
    char *utf8Name = convertPathToUtf8(name, &failure);
    if (utf8Name == nullptr)
        return failure;
    // With a null connection the identifier comes from the name alone; every failure to get one
    // ends up as WRITE_E_NO_RECORD.
    URI identifier = identifierOf(nullptr, utf8Name);
    memFree(utf8Name);
    HRESULT result = identifier != nullptr ? S_OK : WRITE_E_NO_RECORD;
    VL_DestroyURI(identifier);
    return result;
}

HRESULT writeFileValues(const wchar_t *name, const FileValues &shown, const FileValues &edited,
                        const bool (&changed)[VESMER_PROPERTY_COUNT])
{
    HRESULT failure = S_OK;
    char *utf8Name = convertPathToUtf8(name, &failure);
    if (utf8Name == nullptr)
        return failure;
    // Done before a connection is taken, so a file without a usable marker costs neither a pooled
    // connection nor a login.
    URI identifier = identifierOf(nullptr, utf8Name);
    memFree(utf8Name);
    if (identifier == nullptr)
        return WRITE_E_NO_RECORD;
    // The whole write (every read and write of both values) within one time
    // limit, as a fetch.
    DWORD limit = fetchTimeLimit();
    ProviderConnection *connection = popConnection(true);
    if (connection == nullptr)
        connection = openNewConnection(limit, true, &failure);
    if (connection == nullptr) {
        VL_DestroyURI(identifier);
        // Makes sure that a missing connection is never reported as S_OK, even if no cause was
        // stored in failure.
        return failure != S_OK ? failure : FETCH_E_NO_ANSWER;
    }
    RDFDB_SetTimeLimit(connection->rdfdbConnection, static_cast<int>(limit));
    HRESULT conversion = S_OK;
    ResultCode code =
        writeOver(connection->metadataConnection, identifier, shown, edited, changed, &conversion);
    VL_DestroyURI(identifier);
    // The connection belongs to this function from here on, and exactly one of the two calls takes
    // it over. Pooling a broken one would make a later request fail on it.
    if (breaksConnection(code))
        closeProviderConnection(connection);
    else
        pushConnection(connection);
    // The conversion failure comes first because writeOver returns VL_OK along with it, which
    // alone would read as a successful write.
    return conversion != S_OK ? conversion : writeResult(code);
}
