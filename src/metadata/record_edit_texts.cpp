// record_edit_texts.cpp - see record_edit_texts.h.
#include "record_edit_texts.h"

#include "common/memory.h"
#include "common/random_bytes.h"
#include "common/text.h"
#include "joined_text.h"
#include "vocabulary.h"

#include <string.h>

namespace {

// Room for the text of one value term, NUL included; 0 for a type that has none.
size_t termCapacity(const Data &value)
{
    switch (value.type) {
    case VL_DATA_LITERAL:
        return quotedCapacity(strlen(value.value.text));
    case VL_DATA_INTEGER:
        return 12; // "-2147483648" + NUL
    case VL_DATA_RESOURCE:
        return strlen(value.value.text) + 3;
    default:
        return 0;
    }
}

char *appendTerm(char *end, const Data &value)
{
    switch (value.type) {
    case VL_DATA_LITERAL:
        return appendQuoted(end, value.value.text);
    case VL_DATA_INTEGER:
        return appendDecimal(end, value.value.integer);
    default:
        end = appendString(end, "<");
        end = appendString(end, value.value.text);
        return appendString(end, ">");
    }
}

} // namespace

char *buildTitlesQuery(const char *databaseName, const char *resource)
{
    return joinTexts(
        {"select ?title from ", databaseName, " where (<", resource, "> " TERM_DC_TITLE " ?title)"});
}

char *buildCreatorsQuery(const char *databaseName, const char *resource)
{
    return joinTexts({"select ?creator ?name from ", databaseName, " where (<", resource,
                      "> " TERM_DC_CREATOR " ?creator) ?(?creator " TERM_DC_TITLE " ?name)"});
}

char *buildArtistsNamedQuery(const char *databaseName, const char *name)
{
    char *quoted = static_cast<char *>(memAlloc(quotedCapacity(strlen(name))));
    if (quoted == nullptr)
        return nullptr;
    appendQuoted(quoted, name);
    char *text = joinTexts(
        {"select ?artist from ", databaseName,
         " where (?artist " TERM_RDF_TYPE " " TERM_MM_ARTIST ") (?artist " TERM_DC_TITLE " ", quoted, ")"});
    memFree(quoted);
    return text;
}

char *buildStatementsCommand(const char *commandWord, const char *databaseName,
                             const EditStatement *statements, size_t count)
{
    size_t capacity = strlen(commandWord) + strlen(databaseName) + 1;
    for (size_t i = 0; i < count; ++i) {
        size_t term = termCapacity(*statements[i].value);
        if (term == 0)
            return nullptr;
        // " (<" + subject + "> " + property + " " + term + ")"
        capacity += strlen(statements[i].subject) + strlen(statements[i].propertyTerm) + term + 7;
    }
    char *text = static_cast<char *>(memAlloc(capacity));
    if (text == nullptr)
        return nullptr;
    char *end = appendString(text, commandWord);
    end = appendString(end, databaseName);
    for (size_t i = 0; i < count; ++i) {
        end = appendString(end, " (<");
        end = appendString(end, statements[i].subject);
        end = appendString(end, "> ");
        end = appendString(end, statements[i].propertyTerm);
        end = appendString(end, " ");
        end = appendTerm(end, *statements[i].value);
        end = appendString(end, ")");
    }
    return text;
}

bool makeArtistUri(char uri[ARTIST_URI_CAPACITY])
{
    unsigned char bytes[16];
    if (!fillRandomBytes(bytes, sizeof bytes))
        return false;
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // the RFC 4122 variant
    static const char HEX[] = "0123456789abcdef";
    char *end = appendString(uri, "urn:uuid:");
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *end++ = '-';
        *end++ = HEX[bytes[i] >> 4];
        *end++ = HEX[bytes[i] & 0x0F];
    }
    *end = '\0';
    return true;
}
