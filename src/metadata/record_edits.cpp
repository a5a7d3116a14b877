// record_edits.cpp - replacing a record's titles and its authors
// (VL_ReplaceTitle, VL_ReplaceAuthors): read the current values, compare
// them with the expected ones, add what is new, then remove what is old.
#include "vesmerlib.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "common/text.h"
#include "metadata_connection.h"
#include "query_text_checks.h"
#include "record_edit_texts.h"
#include "vocabulary.h"

#include <string.h>

namespace {

// The expected values as given: 0 when they may be compared (or are not
// asked for), else 2.
int checkExpected(const char *const *expected, int count)
{
    if (count == VL_EXPECT_ANY)
        return VL_OK;
    if (count < 0 || (count > 0 && expected == nullptr))
        return VL_E_INVALID_PARAMETER;
    for (int i = 0; i < count; ++i)
        if (expected[i] == nullptr)
            return VL_E_INVALID_PARAMETER;
    return VL_OK;
}

int checkRecord(MetadataConnection *connection, const char *resource)
{
    if (connection == nullptr || resource == nullptr || !isSafeUri(resource))
        return VL_E_INVALID_PARAMETER;
    return VL_OK;
}

// Runs a select (the text is freed) and hands out its rows after the
// header, each of `columns` fields; *outRows owns the whole list (header
// first). A reply without its header row gives 4.
ResultCode runSelect(MetadataConnection *connection, char *text, int columns, RdfdbResultRow **outRows)
{
    if (text == nullptr)
        return failWith(VL_E_OUT_OF_MEMORY);
    RdfdbResultRow *rows = nullptr;
    ResultCode result = RDFDB_Query(connection->rdfdbConnection, text, RDFDB_QUERY_GENERAL, &rows);
    memFree(text);
    if (result == RDFDB_E_NO_MORE_RESULTS)
        return failWith(VL_E_BAD_REPLY);
    if (result != VL_OK)
        return result;
    if (rows->columnCount != columns) {
        RDFDB_DestroyQueryResult(rows);
        return failWith(VL_E_BAD_REPLY);
    }
    *outRows = rows;
    return VL_OK;
}

// Sends one insert or delete of `count` statements; none: nothing is sent.
ResultCode runStatements(MetadataConnection *connection, const char *commandWord,
                         const EditStatement *statements, size_t count)
{
    if (count == 0)
        return VL_OK;
    char *text = buildStatementsCommand(commandWord, connection->databaseName, statements, count);
    if (text == nullptr)
        return failWith(VL_E_OUT_OF_MEMORY);
    ResultCode result = RDFDB_Query(connection->rdfdbConnection, text, RDFDB_QUERY_GENERAL, nullptr);
    memFree(text);
    return result;
}

// The text a value is compared by: its own, or an integer's digits written
// into `digits`; null for an unbound field.
const char *textOf(const Data &value, char digits[16])
{
    switch (value.type) {
    case VL_DATA_LITERAL:
    case VL_DATA_RESOURCE:
        return value.value.text;
    case VL_DATA_INTEGER:
        appendDecimal(digits, value.value.integer);
        return digits;
    default:
        return nullptr;
    }
}

bool isAmong(const char *text, const char *const *texts, int count)
{
    for (int i = 0; i < count; ++i)
        if (strcmp(texts[i], text) == 0)
            return true;
    return false;
}

bool columnHolds(const RdfdbResultRow *rows, int column, const char *text)
{
    char digits[16];
    for (const RdfdbResultRow *row = rows; row != nullptr; row = row->next) {
        const char *own = textOf(row->columns[column], digits);
        if (own != nullptr && strcmp(own, text) == 0)
            return true;
    }
    return false;
}

// True when the texts of `column` over `rows` and the expected texts are
// the same set.
bool sameTexts(const RdfdbResultRow *rows, int column, const char *const *expected, int count)
{
    char digits[16];
    for (const RdfdbResultRow *row = rows; row != nullptr; row = row->next) {
        const char *own = textOf(row->columns[column], digits);
        if (own != nullptr && !isAmong(own, expected, count))
            return false;
    }
    for (int i = 0; i < count; ++i)
        if (!columnHolds(rows, column, expected[i]))
            return false;
    return true;
}

ResultCode failChanged(const char *what)
{
    setLastErrorTexts("values changed", what);
    return VL_E_CHANGED;
}

size_t countRows(const RdfdbResultRow *rows)
{
    size_t count = 0;
    for (; rows != nullptr; rows = rows->next)
        ++count;
    return count;
}

bool sameValue(const Data &a, const Data &b)
{
    if (a.type != b.type)
        return false;
    if (a.type == VL_DATA_INTEGER)
        return a.value.integer == b.value.integer;
    return strcmp(a.value.text, b.value.text) == 0;
}

// True when an earlier row of the list holds the same value in `column`.
bool repeatsEarlierRow(const RdfdbResultRow *rows, const RdfdbResultRow *row, int column)
{
    for (; rows != row; rows = rows->next)
        if (sameValue(rows->columns[column], row->columns[column]))
            return true;
    return false;
}

// ---- authors --------------------------------------------------------------

// The artist chosen for one name; `uri` owned.
struct ArtistChoice {
    const char *name;
    char *uri;
    bool created; // a new artist, to be added with its type and title
    bool linked;  // already a creator of the record
};

bool isLinked(const RdfdbResultRow *creators, const char *uri)
{
    for (const RdfdbResultRow *row = creators; row != nullptr; row = row->next) {
        const Data &creator = row->columns[0];
        if (creator.type == VL_DATA_RESOURCE && strcmp(creator.value.text, uri) == 0)
            return true;
    }
    return false;
}

// Of the artists named `choice->name`, one already linked (the smallest
// URI of those), else the smallest of all; a new artist when there is none.
ResultCode chooseArtist(MetadataConnection *connection, const RdfdbResultRow *creators, ArtistChoice *choice)
{
    RdfdbResultRow *rows = nullptr;
    ResultCode result =
        runSelect(connection, buildArtistsNamedQuery(connection->databaseName, choice->name), 1, &rows);
    if (result != VL_OK)
        return result;
    const char *best = nullptr;
    bool bestLinked = false;
    for (const RdfdbResultRow *row = rows->next; row != nullptr; row = row->next) {
        const Data &artist = row->columns[0];
        if (artist.type != VL_DATA_RESOURCE)
            continue;
        bool linked = isLinked(creators, artist.value.text);
        if (best == nullptr || (linked && !bestLinked) ||
            (linked == bestLinked && strcmp(artist.value.text, best) < 0)) {
            best = artist.value.text;
            bestLinked = linked;
        }
    }
    if (best != nullptr) {
        choice->uri = duplicateString(best);
        choice->linked = bestLinked;
    } else {
        choice->uri = static_cast<char *>(memAlloc(ARTIST_URI_CAPACITY));
        choice->created = true;
    }
    RDFDB_DestroyQueryResult(rows);
    if (choice->uri == nullptr)
        return failWith(VL_E_OUT_OF_MEMORY);
    if (choice->created && !makeArtistUri(choice->uri)) {
        setLastErrorTexts("no random bytes", "a new artist's identifier could not be drawn");
        return VL_E_ERROR;
    }
    return VL_OK;
}

int checkNames(const char *const *names, int count)
{
    if (count < 0 || (count > 0 && names == nullptr))
        return VL_E_INVALID_PARAMETER;
    for (int i = 0; i < count; ++i)
        if (names[i] == nullptr || names[i][0] == '\0')
            return VL_E_INVALID_PARAMETER;
    return VL_OK;
}

bool isChosen(const ArtistChoice *choices, int count, const Data &creator)
{
    if (creator.type != VL_DATA_RESOURCE)
        return false;
    for (int i = 0; i < count; ++i)
        if (strcmp(choices[i].uri, creator.value.text) == 0)
            return true;
    return false;
}

// The links, types and titles of the chosen artists that are not there yet.
ResultCode addArtists(MetadataConnection *connection, const char *resource, const ArtistChoice *choices,
                      int count)
{
    size_t capacity = 3 * static_cast<size_t>(count);
    EditStatement *statements = static_cast<EditStatement *>(memAlloc(capacity * sizeof(EditStatement) + 1));
    Data *values = static_cast<Data *>(memAlloc(capacity * sizeof(Data) + 1));
    if (statements == nullptr || values == nullptr) {
        memFree(statements);
        memFree(values);
        return failWith(VL_E_OUT_OF_MEMORY);
    }
    static const Data ARTIST_CLASS = {VL_DATA_RESOURCE, {const_cast<char *>(NAMESPACE_MM "Artist")}};
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        const ArtistChoice &choice = choices[i];
        if (choice.linked)
            continue;
        values[used].type = VL_DATA_RESOURCE;
        values[used].value.text = choice.uri;
        statements[used] = {resource, TERM_DC_CREATOR, &values[used]};
        ++used;
        if (!choice.created)
            continue;
        statements[used++] = {choice.uri, TERM_RDF_TYPE, &ARTIST_CLASS};
        values[used].type = VL_DATA_LITERAL;
        values[used].value.text = const_cast<char *>(choice.name);
        statements[used] = {choice.uri, TERM_DC_TITLE, &values[used]};
        ++used;
    }
    ResultCode result = runStatements(connection, "insert into ", statements, used);
    memFree(statements);
    memFree(values);
    return result;
}

// Removes every link to a creator that is not chosen.
ResultCode removeOtherCreators(MetadataConnection *connection, const char *resource,
                               const RdfdbResultRow *creators, const ArtistChoice *choices, int count)
{
    EditStatement *statements =
        static_cast<EditStatement *>(memAlloc(countRows(creators) * sizeof(EditStatement) + 1));
    if (statements == nullptr)
        return failWith(VL_E_OUT_OF_MEMORY);
    size_t used = 0;
    for (const RdfdbResultRow *row = creators; row != nullptr; row = row->next) {
        const Data &creator = row->columns[0];
        if (creator.type == VL_DATA_NULL || creator.type == VL_DATA_VARIABLE ||
            isChosen(choices, count, creator) || repeatsEarlierRow(creators, row, 0))
            continue;
        statements[used++] = {resource, TERM_DC_CREATOR, &creator};
    }
    ResultCode result = runStatements(connection, "delete from ", statements, used);
    memFree(statements);
    return result;
}

// The distinct names, in the order given, into `choices`; their number.
int collectNames(const char *const *names, int nameCount, ArtistChoice *choices)
{
    int count = 0;
    for (int i = 0; i < nameCount; ++i) {
        bool repeated = false;
        for (int j = 0; j < count && !repeated; ++j)
            repeated = strcmp(choices[j].name, names[i]) == 0;
        if (!repeated)
            choices[count++] = {names[i], nullptr, false, false};
    }
    return count;
}

ResultCode replaceAuthors(MetadataConnection *connection, const char *resource,
                          const RdfdbResultRow *creators, const char *const *names, int nameCount)
{
    ArtistChoice *choices =
        static_cast<ArtistChoice *>(memAlloc(static_cast<size_t>(nameCount) * sizeof(ArtistChoice) + 1));
    if (choices == nullptr)
        return failWith(VL_E_OUT_OF_MEMORY);
    int count = collectNames(names, nameCount, choices);
    ResultCode result = VL_OK;
    int chosen = 0;
    for (; chosen < count && result == VL_OK; ++chosen)
        result = chooseArtist(connection, creators, &choices[chosen]);
    if (result == VL_OK)
        result = addArtists(connection, resource, choices, count);
    if (result == VL_OK)
        result = removeOtherCreators(connection, resource, creators, choices, count);
    for (int i = 0; i < chosen; ++i)
        memFree(choices[i].uri);
    memFree(choices);
    return result;
}

} // namespace

extern "C" ResultCode VL_CALL VL_ReplaceTitle(MetadataConnection *connection, const char *resource,
                                              const char *title, const char *const *expected,
                                              int expectedCount)
{
    if (checkRecord(connection, resource) != VL_OK || title == nullptr ||
        checkExpected(expected, expectedCount) != VL_OK)
        return failWith(VL_E_INVALID_PARAMETER);
    RdfdbResultRow *rows = nullptr;
    ResultCode result = runSelect(connection, buildTitlesQuery(connection->databaseName, resource), 1, &rows);
    if (result != VL_OK)
        return result;
    const RdfdbResultRow *titles = rows->next;
    if (expectedCount != VL_EXPECT_ANY && !sameTexts(titles, 0, expected, expectedCount)) {
        RDFDB_DestroyQueryResult(rows);
        return failChanged("the record's dc:title values are not the ones expected");
    }
    Data newTitle;
    newTitle.type = VL_DATA_LITERAL;
    newTitle.value.text = const_cast<char *>(title);
    EditStatement *statements =
        static_cast<EditStatement *>(memAlloc(countRows(titles) * sizeof(EditStatement) + 1));
    if (statements == nullptr) {
        RDFDB_DestroyQueryResult(rows);
        return failWith(VL_E_OUT_OF_MEMORY);
    }
    // An empty title only removes.
    bool clearing = title[0] == '\0';
    bool present = clearing;
    size_t oldCount = 0;
    for (const RdfdbResultRow *row = titles; row != nullptr; row = row->next) {
        const Data &value = row->columns[0];
        if (!clearing && sameValue(value, newTitle))
            present = true;
        else if (value.type != VL_DATA_NULL && value.type != VL_DATA_VARIABLE &&
                 !repeatsEarlierRow(titles, row, 0))
            statements[oldCount++] = {resource, TERM_DC_TITLE, &value};
    }
    EditStatement addition = {resource, TERM_DC_TITLE, &newTitle};
    result = runStatements(connection, "insert into ", &addition, present ? 0 : 1);
    if (result == VL_OK)
        result = runStatements(connection, "delete from ", statements, oldCount);
    memFree(statements);
    RDFDB_DestroyQueryResult(rows);
    return result;
}

extern "C" ResultCode VL_CALL VL_ReplaceAuthors(MetadataConnection *connection, const char *resource,
                                                const char *const *names, int nameCount,
                                                const char *const *expected, int expectedCount)
{
    if (checkRecord(connection, resource) != VL_OK || checkNames(names, nameCount) != VL_OK ||
        checkExpected(expected, expectedCount) != VL_OK)
        return failWith(VL_E_INVALID_PARAMETER);
    RdfdbResultRow *rows = nullptr;
    ResultCode result =
        runSelect(connection, buildCreatorsQuery(connection->databaseName, resource), 2, &rows);
    if (result != VL_OK)
        return result;
    const RdfdbResultRow *creators = rows->next;
    if (expectedCount != VL_EXPECT_ANY && !sameTexts(creators, 1, expected, expectedCount))
        result = failChanged("the titles of the record's dc:creator links are not the ones expected");
    else
        result = replaceAuthors(connection, resource, creators, names, nameCount);
    RDFDB_DestroyQueryResult(rows);
    return result;
}
