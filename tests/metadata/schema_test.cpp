// Schema queries: the instances of a class and the property restrictions of
// a class, against the scripted peer.
#include "metadata_on_peer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const std::string RDFS = "http://www.w3.org/2000/01/rdf-schema#";
const std::string OWL = "http://www.w3.org/2002/07/owl#";

const std::string RESTRICTION_PATTERNS = " where (<mm:Track> <" + RDFS +
                                         "subClassOf> ?restriction) (?restriction <" + RDF + "type> <" + OWL +
                                         "Restriction>) (?restriction <" + OWL + "onProperty> ?property)";

using Instances = MetadataOnPeer;
using Restrictions = MetadataOnPeer;

TEST_F(Instances, QueryAndRows)
{
    long live = memLiveBlocks();
    script("?object\t\n<luid:1>\t\n<luid:2>\t\n#0\n");
    MetadataCursor cursor = nullptr;
    ASSERT_EQ(VL_FindObjectByTypeOpen(metadata_, "mm:Track", 12345, &cursor), VL_OK);
    EXPECT_EQ(peer_.lastRequest(),
              request("select ?object from music where (?object <" + RDF + "type> <mm:Track>)"));
    std::vector<std::string> instances;
    URI instance = nullptr;
    while (VL_FindObjectByTypeNext(cursor, &instance) == VL_OK) {
        instances.push_back(instance);
        VL_DestroyURI(instance);
    }
    EXPECT_EQ(instances, (std::vector<std::string>{"luid:1", "luid:2"}));
    EXPECT_EQ(memLiveBlocks(), live);
}

TEST_F(Instances, CursorProtocol)
{
    long live = memLiveBlocks();
    // A row that is not a resource ends the listing with 4 and releases the cursor.
    script("?object\t\n<luid:1>\t\n\"literal\"\t\n<luid:2>\t\n#0\n");
    MetadataCursor cursor = nullptr;
    ASSERT_EQ(VL_FindObjectByTypeOpen(metadata_, "mm:Track", 0, &cursor), VL_OK);
    URI instance = nullptr;
    ASSERT_EQ(VL_FindObjectByTypeNext(cursor, &instance), VL_OK);
    VL_DestroyURI(instance);
    EXPECT_EQ(VL_FindObjectByTypeNext(cursor, nullptr), VL_E_INVALID_PARAMETER); // still open
    dirtyLastErrorTexts();
    EXPECT_EQ(VL_FindObjectByTypeNext(cursor, &instance), VL_E_BAD_REPLY);
    EXPECT_EQ(lastErrorTexts(), "|");
    EXPECT_EQ(memLiveBlocks(), live);
    EXPECT_EQ(runEmptyCommand(), VL_OK);

    // A class without instances; then Close to stop early.
    script("?object\t\n#0\n");
    ASSERT_EQ(VL_FindObjectByTypeOpen(metadata_, "mm:Track", 0, &cursor), VL_OK);
    EXPECT_EQ(VL_FindObjectByTypeNext(cursor, &instance), RDFDB_E_NO_MORE_RESULTS);
    script("?object\t\n<luid:1>\t\n<luid:2>\t\n#0\n");
    ASSERT_EQ(VL_FindObjectByTypeOpen(metadata_, "mm:Track", 0, &cursor), VL_OK);
    EXPECT_EQ(VL_FindObjectByTypeClose(cursor), VL_OK);
    EXPECT_EQ(VL_FindObjectByTypeClose(nullptr), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(memLiveBlocks(), live);
    EXPECT_EQ(runEmptyCommand(), VL_OK);
}

TEST_F(Restrictions, QueryTextAndColumnCountFollowTheFlags)
{
    struct Case {
        int flags;
        int columns;
        std::string select;   // the select list
        std::string optional; // the optional patterns after the fixed ones
    };
    auto optional = [](const std::string &term, const std::string &name) {
        return " ?(?property <" + term + "> ?" + name + ")";
    };
    const Case cases[] = {
        {0, 1, "select ?property", ""},
        {0x4, 1, "select ?property", ""},
        {0x1000, 1, "select ?property", ""},
        {0x1, 2, "select ?label ?property", optional(RDFS + "label", "label")},
        {0x313, 6, "select ?allValuesFrom ?comment ?label ?maxCardinality ?minCardinality ?property",
         optional(OWL + "allValuesFrom", "allValuesFrom") + optional(RDFS + "comment", "comment") +
             optional(RDFS + "label", "label") + optional(OWL + "maxCardinality", "maxCardinality") +
             optional(OWL + "minCardinality", "minCardinality")},
        {0x102, 3, "select ?comment ?minCardinality ?property",
         optional(RDFS + "comment", "comment") + optional(OWL + "minCardinality", "minCardinality")},
    };
    for (const Case &c : cases) {
        // The header row names the columns; a class without restrictions has no other row.
        std::string header;
        for (size_t at = c.select.find('?'); at != std::string::npos; at = c.select.find('?', at + 1))
            header += c.select.substr(at, c.select.find(' ', at) - at) + "\t";
        script(header + "\n#0\n");
        MetadataCursor cursor = nullptr;
        int columns = -1;
        ASSERT_EQ(VL_FindPropertyByClassOpen(metadata_, "mm:Track", c.flags, &cursor, &columns), VL_OK)
            << c.flags;
        EXPECT_EQ(columns, c.columns) << c.flags;
        EXPECT_EQ(peer_.lastRequest(), request(c.select + " from music" + RESTRICTION_PATTERNS + c.optional))
            << c.flags;
        KeyValuePair *pairs = nullptr;
        EXPECT_EQ(VL_FindPropertyByClassNext(cursor, &pairs), RDFDB_E_NO_MORE_RESULTS) << c.flags;
        EXPECT_EQ(pairs, nullptr);
    }
}

std::string describePairs(const KeyValuePair *pairs, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += std::string(i != 0 ? " | " : "") + (pairs[i].key != nullptr ? pairs[i].key : "(null)") + "=" +
               describeData(pairs[i].value);
    return out;
}

TEST_F(Restrictions, OneArrayServesTheListingKeysMadeOnce)
{
    long live = memLiveBlocks();
    script("?label\t?property\t\n"
           "\"Title\"\t<dc:title>\t\n"
           "\t<dc:creator>\t\n"       // no label: the optional column is empty
           "3\t\"anything goes\"\t\n" // values are handed on whatever their type
           "#0\n");
    MetadataCursor cursor = nullptr;
    int columns = 0;
    ASSERT_EQ(VL_FindPropertyByClassOpen(metadata_, "mm:Track", VL_RESTRICTION_LABEL, &cursor, &columns),
              VL_OK);
    ASSERT_EQ(columns, 2);
    KeyValuePair *pairs = nullptr;
    ASSERT_EQ(VL_FindPropertyByClassNext(cursor, &pairs), VL_OK);
    EXPECT_EQ(describePairs(pairs, columns), "label=lit:Title | property=res:dc:title");
    const char *firstKeys[] = {pairs[0].key, pairs[1].key};
    KeyValuePair *firstArray = pairs;

    std::vector<std::string> rows;
    do {
        VL_DestroyKeyValuePairArrayMembers(pairs, columns, 0);
        ResultCode result = VL_FindPropertyByClassNext(cursor, &pairs);
        if (result != VL_OK) {
            EXPECT_EQ(result, RDFDB_E_NO_MORE_RESULTS);
            break;
        }
        rows.push_back(describePairs(pairs, columns));
        EXPECT_EQ(pairs, firstArray);
        EXPECT_EQ(pairs[0].key, firstKeys[0]);
        EXPECT_EQ(pairs[1].key, firstKeys[1]);
    } while (true);
    EXPECT_EQ(rows, (std::vector<std::string>{"label=null | property=res:dc:creator",
                                              "label=int:3 | property=lit:anything goes"}));
    VL_DestroyKeyValuePairArray(pairs, columns, 1);
    EXPECT_EQ(memLiveBlocks(), live);
}

TEST_F(Restrictions, CursorProtocol)
{
    long live = memLiveBlocks();
    // A Next that fails has released the cursor, its header and its row buffer.
    script("?label\t?property\t\n\"Title\"\t<dc:title>\t\n\"Half\"\t\n#0\n");
    MetadataCursor cursor = nullptr;
    int columns = 0;
    ASSERT_EQ(VL_FindPropertyByClassOpen(metadata_, "mm:Track", VL_RESTRICTION_LABEL, &cursor, &columns),
              VL_OK);
    KeyValuePair *pairs = nullptr;
    EXPECT_EQ(VL_FindPropertyByClassNext(cursor, nullptr), VL_E_INVALID_PARAMETER); // still open
    ASSERT_EQ(VL_FindPropertyByClassNext(cursor, &pairs), VL_OK);
    VL_DestroyKeyValuePairArrayMembers(pairs, columns, 0);
    EXPECT_EQ(VL_FindPropertyByClassNext(cursor, &pairs), VL_E_BAD_REPLY);
    VL_DestroyKeyValuePairArray(pairs, columns, 1);
    EXPECT_EQ(memLiveBlocks(), live);
    EXPECT_EQ(runEmptyCommand(), VL_OK);

    // Close right after Open releases the header and the empty row buffer.
    script("?label\t?property\t\n\"Title\"\t<dc:title>\t\n#0\n");
    ASSERT_EQ(VL_FindPropertyByClassOpen(metadata_, "mm:Track", VL_RESTRICTION_LABEL, &cursor, &columns),
              VL_OK);
    EXPECT_EQ(VL_FindPropertyByClassClose(cursor), VL_OK);
    EXPECT_EQ(VL_FindPropertyByClassClose(nullptr), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(memLiveBlocks(), live);
    EXPECT_EQ(runEmptyCommand(), VL_OK);
}

// The refusals every family shares are in tests/path/cursor_families_test.cpp;
// these are this family's own.
TEST_F(Restrictions, OpenRefusalsAndFailures)
{
    MetadataCursor cursor = nullptr;
    int columns = -1;
    EXPECT_EQ(VL_FindPropertyByClassOpen(metadata_, "mm:Track", 0, &cursor, nullptr), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(commandsSent(), 0u);

    // A header field that is not a variable.
    long live = memLiveBlocks();
    script("?label\t<property>\t\n#0\n");
    dirtyLastErrorTexts();
    EXPECT_EQ(VL_FindPropertyByClassOpen(metadata_, "mm:Track", VL_RESTRICTION_LABEL, &cursor, &columns),
              VL_E_BAD_REPLY);
    EXPECT_EQ(lastErrorTexts(), "|");
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(columns, -1);
    EXPECT_EQ(memLiveBlocks(), live);
    EXPECT_EQ(runEmptyCommand(), VL_OK);

    long failures = failEachAllocationInTurn("?label\t?property\t\n\"Title\"\t<dc:title>\t\n#0\n", 1, [&] {
        ResultCode result =
            VL_FindPropertyByClassOpen(metadata_, "mm:Track", VL_RESTRICTION_LABEL, &cursor, &columns);
        if (result == VL_OK) {
            EXPECT_EQ(VL_FindPropertyByClassClose(cursor), VL_OK);
        }
        return result;
    });
    EXPECT_GE(failures, 4); // query text, header row, cursor and row buffer at least
}

TEST_F(Restrictions, NextWhenMemoryRunsOut)
{
    long live = memLiveBlocks();
    const std::string reply =
        "?label\t?property\t\n\"Title\"\t<dc:title>\t\n\"Artist\"\t<dc:creator>\t\n#0\n";
    MetadataCursor cursor = nullptr;
    int columns = 0;
    KeyValuePair *pairs = nullptr;
    bool sawArrayFailure = false;
    bool sawKeyFailure = false;
    auto open = [&] {
        script(reply);
        pairs = nullptr;
        ASSERT_EQ(VL_FindPropertyByClassOpen(metadata_, "mm:Track", VL_RESTRICTION_LABEL, &cursor, &columns),
                  VL_OK);
    };
    auto next = [&] { return VL_FindPropertyByClassNext(cursor, &pairs); };
    auto check = [&](ResultCode result, bool allocationFailed) {
        if (result != VL_OK) {
            // A value text (3) or the new array (1) cannot be made: the row's
            // texts released once, the cursor gone.
            EXPECT_TRUE(allocationFailed);
            EXPECT_TRUE(result == VL_E_OUT_OF_MEMORY || result == VL_E_ERROR) << result;
            sawArrayFailure |= result == VL_E_ERROR;
            EXPECT_EQ(pairs, nullptr);
            EXPECT_EQ(memLiveBlocks(), live);
            EXPECT_EQ(runEmptyCommand(), VL_OK);
            return;
        }
        // A key that cannot be copied stays null and is made by a later call.
        std::string first = describePairs(pairs, columns);
        if (allocationFailed) {
            EXPECT_TRUE(first == "(null)=lit:Title | property=res:dc:title" ||
                        first == "label=lit:Title | (null)=res:dc:title")
                << first;
            sawKeyFailure = true;
        } else {
            EXPECT_EQ(first, "label=lit:Title | property=res:dc:title");
        }
        VL_DestroyKeyValuePairArrayMembers(pairs, columns, 0);
        ASSERT_EQ(VL_FindPropertyByClassNext(cursor, &pairs), VL_OK);
        EXPECT_EQ(describePairs(pairs, columns), "label=lit:Artist | property=res:dc:creator");
        VL_DestroyKeyValuePairArrayMembers(pairs, columns, 0);
        EXPECT_EQ(VL_FindPropertyByClassNext(cursor, &pairs), RDFDB_E_NO_MORE_RESULTS);
        VL_DestroyKeyValuePairArray(pairs, columns, 1);
        EXPECT_EQ(memLiveBlocks(), live);
    };
    ::failEachAllocationInTurn(open, next, check); // the sweep without a scripted reply per attempt
    EXPECT_TRUE(sawArrayFailure);
    EXPECT_TRUE(sawKeyFailure);
}

TEST(KeyValuePairRelease, KeysAndValuesNeverTogether)
{
    long live = memLiveBlocks();
    KeyValuePair *pairs = static_cast<KeyValuePair *>(memAlloc(2 * sizeof(KeyValuePair)));
    pairs[0] = {duplicateString("label"), {VL_DATA_LITERAL, {duplicateString("Title")}}};
    pairs[1] = {duplicateString("property"), {VL_DATA_INTEGER, {nullptr}}};
    char *value = pairs[0].value.value.text;

    VL_DestroyKeyValuePairArrayMembers(pairs, 2, 1);
    EXPECT_EQ(pairs[0].key, nullptr);
    EXPECT_EQ(pairs[1].key, nullptr);
    EXPECT_EQ(pairs[0].value.value.text, value); // values untouched
    EXPECT_EQ(memLiveBlocks(), live + 2);

    pairs[0].key = duplicateString("label");
    VL_DestroyKeyValuePairArrayMembers(pairs, 2, 0); // the value's text only
    EXPECT_STREQ(pairs[0].key, "label");
    EXPECT_EQ(memLiveBlocks(), live + 2);
    VL_DestroyKeyValuePairArray(pairs, 2, 1);
    EXPECT_EQ(memLiveBlocks(), live);

    VL_DestroyKeyValuePairArray(nullptr, 2, 0);
    VL_DestroyKeyValuePairArrayMembers(nullptr, 2, 1);
}

} // namespace
