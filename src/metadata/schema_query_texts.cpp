// schema_query_texts.cpp - see schema_query_texts.h.
#include "schema_query_texts.h"

#include "vesmerlib.h"

#include "joined_text.h"
#include "vocabulary.h"

namespace {

// The optional columns in the order they take in the select list.
struct RestrictionColumn {
    int flag;
    const char *name;
    const char *term;
};

const RestrictionColumn OPTIONAL_COLUMNS[] = {
    {VL_RESTRICTION_ALL_VALUES_FROM, "allValuesFrom", TERM_OWL_ALL_VALUES_FROM},
    {VL_RESTRICTION_COMMENT, "comment", TERM_RDFS_COMMENT},
    {VL_RESTRICTION_LABEL, "label", TERM_RDFS_LABEL},
    {VL_RESTRICTION_MAX_CARDINALITY, "maxCardinality", TERM_OWL_MAX_CARDINALITY},
    {VL_RESTRICTION_MIN_CARDINALITY, "minCardinality", TERM_OWL_MIN_CARDINALITY},
};

const char RESTRICTION_PATTERNS_AFTER_CLASS[] = "> " TERM_RDFS_SUBCLASS_OF " ?restriction)"
                                                " (?restriction " TERM_RDF_TYPE " " TERM_OWL_RESTRICTION ")"
                                                " (?restriction " TERM_OWL_ON_PROPERTY " ?property)";

// "select", 2 per column, 2 for ?property, 3 for the patterns, 5 per optional pattern.
enum {
    MAX_RESTRICTION_PIECES = 1 + 2 * 5 + 2 + 3 + 5 * 5
};

} // namespace

char *buildInstancesQuery(const char *databaseName, const char *classUri)
{
    return joinTexts(
        {"select ?object from ", databaseName, " where (?object " TERM_RDF_TYPE " <", classUri, ">)"});
}

int restrictionColumnCount(int flags)
{
    int count = 1;
    for (const RestrictionColumn &column : OPTIONAL_COLUMNS)
        if ((flags & column.flag) != 0)
            ++count;
    return count;
}

char *buildRestrictionQuery(const char *databaseName, const char *classUri, int flags)
{
    const char *pieces[MAX_RESTRICTION_PIECES];
    int count = 0;
    pieces[count++] = "select";
    for (const RestrictionColumn &column : OPTIONAL_COLUMNS) {
        if ((flags & column.flag) != 0) {
            pieces[count++] = " ?";
            pieces[count++] = column.name;
        }
    }
    pieces[count++] = " ?property from ";
    pieces[count++] = databaseName;
    pieces[count++] = " where (<";
    pieces[count++] = classUri;
    pieces[count++] = RESTRICTION_PATTERNS_AFTER_CLASS;
    for (const RestrictionColumn &column : OPTIONAL_COLUMNS) {
        if ((flags & column.flag) != 0) {
            pieces[count++] = " ?(?property ";
            pieces[count++] = column.term;
            pieces[count++] = " ?";
            pieces[count++] = column.name;
            pieces[count++] = ")";
        }
    }
    return joinTexts(pieces, static_cast<size_t>(count));
}
