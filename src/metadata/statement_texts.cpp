// statement_texts.cpp - see statement_texts.h.
#include "statement_texts.h"

#include "common/memory.h"
#include "common/text.h"
#include "joined_text.h"
#include "vocabulary.h"

#include <string.h>

namespace {

const char LISTING_SELECT[] = "select ?property ?value ?value_type from ";
const char OPTIONAL_VALUE_TYPE[] = " ?(?value " TERM_RDF_TYPE " ?value_type)";

char *buildLiteralStatement(const char *commandWord, const char *databaseName, const char *resource,
                            const char *property, const char *literal)
{
    const char *const head[] = {commandWord, databaseName, " (<", resource, "> <", property, "> "};
    size_t headLength = 0;
    for (const char *piece : head)
        headLength += strlen(piece);
    // quotedCapacity counts the quotes, every byte escaped and the NUL; one more for ")".
    char *text = static_cast<char *>(memAlloc(headLength + quotedCapacity(strlen(literal)) + 1));
    if (text == nullptr)
        return nullptr;
    char *end = text;
    for (const char *piece : head)
        end = appendString(end, piece);
    end = appendQuoted(end, literal);
    appendString(end, ")");
    return text;
}

} // namespace

char *buildPropertyListingQuery(const char *databaseName, const char *resource, bool reverse)
{
    if (reverse)
        return joinTexts({LISTING_SELECT, databaseName, " where (?value ?property <", resource, ">)",
                          OPTIONAL_VALUE_TYPE});
    return joinTexts(
        {LISTING_SELECT, databaseName, " where (<", resource, "> ?property ?value)", OPTIONAL_VALUE_TYPE});
}

char *buildStatementText(const char *commandWord, const char *databaseName, const char *resource,
                         const FSData &record)
{
    const char *property = record.property;
    switch (record.value.type) {
    case VL_DATA_LITERAL:
        return buildLiteralStatement(commandWord, databaseName, resource, property, record.value.value.text);
    case VL_DATA_INTEGER: {
        char digits[16];
        appendDecimal(digits, record.value.value.integer);
        return joinTexts({commandWord, databaseName, " (<", resource, "> <", property, "> ", digits, ")"});
    }
    case VL_DATA_RESOURCE:
        if ((record.flags & VL_FSDATA_REVERSE) != 0)
            return joinTexts({commandWord, databaseName, " (<", record.value.value.text, "> <", property,
                              "> <", resource, ">)"});
        return joinTexts({commandWord, databaseName, " (<", resource, "> <", property, "> <",
                          record.value.value.text, ">)"});
    default:
        return nullptr;
    }
}
