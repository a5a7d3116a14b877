// The statements of a resource: the listing cursor, adding and removing one
// statement, against the scripted peer.
#include "metadata_on_peer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string LISTING_HEADER = "?property\t?value\t?value_type\t\n";
const std::string TYPE_CLAUSE = " ?(?value <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> ?value_type)";

std::string describeRecord(const FSData &record)
{
    return std::to_string(record.flags) + " " + (record.property != nullptr ? record.property : "(null)") +
           " " + describeData(record.value) + " " +
           (record.valueType != nullptr ? record.valueType : "(null)");
}

class Statements : public MetadataOnPeer {
protected:
    // Opens a listing of `resource`, reads it to its end and returns the
    // records described; the cursor is gone afterwards.
    std::vector<std::string> listAll(const char *resource, int flags,
                                     ResultCode expectedEnd = RDFDB_E_NO_MORE_RESULTS)
    {
        std::vector<std::string> records;
        MetadataCursor cursor = nullptr;
        EXPECT_EQ(VL_FindPropertyOpen(metadata_, resource, flags, &cursor), VL_OK);
        if (cursor == nullptr)
            return records;
        FSData record;
        ResultCode result;
        while ((result = VL_FindPropertyNext(cursor, &record)) == VL_OK) {
            records.push_back(describeRecord(record));
            VL_DestroyFSDataMembers(&record);
        }
        EXPECT_EQ(result, expectedEnd);
        return records;
    }
};

TEST_F(Statements, ListingQueryForwardAndReverse)
{
    struct Case {
        int flags;
        std::string query;
    };
    const Case cases[] = {
        {0,
         "select ?property ?value ?value_type from music where (<luid:4711> ?property ?value)" + TYPE_CLAUSE},
        {2,
         "select ?property ?value ?value_type from music where (<luid:4711> ?property ?value)" + TYPE_CLAUSE},
        {1,
         "select ?property ?value ?value_type from music where (?value ?property <luid:4711>)" + TYPE_CLAUSE},
        {-1,
         "select ?property ?value ?value_type from music where (?value ?property <luid:4711>)" + TYPE_CLAUSE},
    };
    for (const Case &c : cases) {
        script(LISTING_HEADER + "#0\n");
        // A resource without statements: Open succeeds and the first Next ends the listing.
        EXPECT_TRUE(listAll("luid:4711", c.flags).empty()) << c.flags;
        EXPECT_EQ(peer_.lastRequest(), request(c.query)) << c.flags;
        EXPECT_FALSE(connectionIsBusy(connection_));
    }
}

TEST_F(Statements, ForwardListingMovesEachRowIntoARecord)
{
    script(LISTING_HEADER +
           "<dc:title>\t\"Yester\\\"day\"\t\t\n"
           "<dc:title>\t\"typed literal\"\t<xsd:string>\t\n" // a type beside a literal is dropped
           "<mm:trackNum>\t-5\t\t\n"
           "<dc:creator>\t<luid:1>\t<mm:Artist>\t\n"
           "<dc:creator>\t<luid:1>\t<foaf:Agent>\t\n" // two types, two records
           "<dc:creator>\t<luid:2>\t\t\n"
           "#0\n");
    long live = memLiveBlocks();
    const std::vector<std::string> expected = {
        "0 dc:title lit:Yester\"day (null)",  "0 dc:title lit:typed literal (null)",
        "0 mm:trackNum int:-5 (null)",        "0 dc:creator res:luid:1 mm:Artist",
        "0 dc:creator res:luid:1 foaf:Agent", "0 dc:creator res:luid:2 (null)",
    };
    EXPECT_EQ(listAll("luid:4711", 0), expected);
    EXPECT_EQ(memLiveBlocks(), live);
}

TEST_F(Statements, ReverseRecordRemovesTheStatementItCameFrom)
{
    script(LISTING_HEADER + "<dc:creator>\t<luid:9>\t<mm:Track>\t\n#0\n");
    MetadataCursor cursor = nullptr;
    ASSERT_EQ(VL_FindPropertyOpen(metadata_, "luid:1", VL_FSDATA_REVERSE, &cursor), VL_OK);
    FSData record;
    ASSERT_EQ(VL_FindPropertyNext(cursor, &record), VL_OK);
    EXPECT_EQ(describeRecord(record), "1 dc:creator res:luid:9 mm:Track");
    EXPECT_EQ(VL_FindPropertyNext(cursor, &record), RDFDB_E_NO_MORE_RESULTS);

    // `record` still holds the first row: the failed Next wrote nothing.
    script("#0\n");
    EXPECT_EQ(VL_RemoveProperty(metadata_, "luid:1", &record), VL_OK);
    EXPECT_EQ(peer_.lastRequest(), request("delete from music (<luid:9> <dc:creator> <luid:1>)"));
    VL_DestroyFSDataMembers(&record);
}

TEST_F(Statements, RowsOfAnotherShapeEndTheListingWithBadReply)
{
    struct Case {
        const char *name;
        std::string row;
        ResultCode expected;
    };
    const Case cases[] = {
        {"property a literal", "\"dc:title\"\t\"x\"\t\t\n", VL_E_BAD_REPLY},
        {"property null", "\t\"x\"\t\t\n", VL_E_BAD_REPLY},
        {"value a variable", "<dc:title>\t?x\t\t\n", VL_E_BAD_REPLY},
        {"value null", "<dc:title>\t\t\t\n", VL_E_BAD_REPLY},
        {"value type a literal", "<dc:creator>\t<luid:1>\t\"t\"\t\n", VL_E_BAD_REPLY},
        {"value type an integer", "<dc:creator>\t<luid:1>\t3\t\n", VL_E_BAD_REPLY},
        {"two fields", "<dc:title>\t\"x\"\t\n", VL_E_BAD_REPLY},
    };
    for (const Case &c : cases) {
        script(LISTING_HEADER + "<dc:title>\t\"fine\"\t\t\n" + c.row + "<dc:title>\t\"after\"\t\t\n#0\n");
        long live = memLiveBlocks();
        dirtyLastErrorTexts();
        EXPECT_EQ(listAll("luid:1", 0, c.expected), std::vector<std::string>{"0 dc:title lit:fine (null)"})
            << c.name;
        EXPECT_EQ(lastErrorTexts(), "|") << c.name;
        EXPECT_EQ(memLiveBlocks(), live) << c.name;
        // The cursor is gone and the connection serves the next command.
        EXPECT_EQ(runEmptyCommand(), VL_OK) << c.name;
    }
}

TEST_F(Statements, CursorProtocol)
{
    long live = memLiveBlocks();
    // A Next that fails has released the cursor, with the server's texts.
    script(LISTING_HEADER + "<dc:title>\t\"x\"\t\t\n#-4:store:unreadable\n");
    EXPECT_EQ(listAll("luid:1", 0, RDFDB_E_SERVER).size(), 1u);
    EXPECT_EQ(lastErrorTexts(), "store|unreadable");
    EXPECT_EQ(memLiveBlocks(), live);

    // Missing arguments leave the cursor open; Close stops early.
    script(LISTING_HEADER + "<dc:title>\t\"x\"\t\t\n<dc:title>\t\"y\"\t\t\n#0\n");
    MetadataCursor cursor = nullptr;
    ASSERT_EQ(VL_FindPropertyOpen(metadata_, "luid:1", 0, &cursor), VL_OK);
    EXPECT_EQ(VL_FindPropertyNext(cursor, nullptr), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_FindPropertyNext(nullptr, nullptr), VL_E_INVALID_PARAMETER);
    FSData record;
    ASSERT_EQ(VL_FindPropertyNext(cursor, &record), VL_OK);
    VL_DestroyFSDataMembers(&record);
    // While the cursor is open the connection is busy for statements too.
    FSData put = {0, const_cast<char *>("dc:title"), {VL_DATA_INTEGER, {nullptr}}, nullptr};
    put.value.value.integer = 1;
    EXPECT_EQ(VL_PutProperty(metadata_, "luid:1", &put), RDFDB_E_BUSY);
    EXPECT_EQ(VL_FindPropertyClose(cursor), VL_OK);
    EXPECT_EQ(VL_FindPropertyClose(nullptr), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(memLiveBlocks(), live);
    EXPECT_EQ(runEmptyCommand(), VL_OK);
}

FSData recordOf(int flags, const char *property, DataType type, const char *text, int integer = 0)
{
    FSData record = {flags, const_cast<char *>(property), {type, {nullptr}}, nullptr};
    if (type == VL_DATA_INTEGER)
        record.value.value.integer = integer;
    else
        record.value.value.text = const_cast<char *>(text);
    return record;
}

TEST_F(Statements, StatementTextsOfEveryValueKind)
{
    struct Case {
        FSData record;
        std::string statement; // after the command word and the database name
    };
    const Case cases[] = {
        {recordOf(0, "dc:title", VL_DATA_LITERAL, "a\"b\\c"), " (<luid:1> <dc:title> \"a\\\"b\\\\c\")"},
        {recordOf(0, "dc:title", VL_DATA_LITERAL, "tab\there\nCR\r'"),
         " (<luid:1> <dc:title> \"tab\\there\\nCR\\r'\")"},
        {recordOf(0, "dc:title", VL_DATA_LITERAL, ""), " (<luid:1> <dc:title> \"\")"},
        {recordOf(0, "mm:trackNum", VL_DATA_INTEGER, nullptr, -5), " (<luid:1> <mm:trackNum> -5)"},
        {recordOf(0, "mm:trackNum", VL_DATA_INTEGER, nullptr, 0), " (<luid:1> <mm:trackNum> 0)"},
        {recordOf(2, "mm:trackNum", VL_DATA_INTEGER, nullptr, -2147483647 - 1),
         " (<luid:1> <mm:trackNum> -2147483648)"},
        {recordOf(0, "dc:creator", VL_DATA_RESOURCE, "luid:2"), " (<luid:1> <dc:creator> <luid:2>)"},
        {recordOf(1, "dc:creator", VL_DATA_RESOURCE, "luid:2"), " (<luid:2> <dc:creator> <luid:1>)"},
    };
    for (const Case &c : cases) {
        script("#0\n");
        EXPECT_EQ(VL_PutProperty(metadata_, "luid:1", &c.record), VL_OK);
        EXPECT_EQ(peer_.lastRequest(), request("insert into music" + c.statement));
        script("#0\n");
        EXPECT_EQ(VL_RemoveProperty(metadata_, "luid:1", &c.record), VL_OK);
        EXPECT_EQ(peer_.lastRequest(), request("delete from music" + c.statement));
    }
    // The server's refusal comes back with its texts; a row in the answer is skipped.
    script("#-3:bad literal:\n");
    FSData literal = recordOf(0, "dc:title", VL_DATA_LITERAL, "x");
    EXPECT_EQ(VL_PutProperty(metadata_, "luid:1", &literal), RDFDB_E_MALFORMED_LITERAL);
    EXPECT_EQ(lastErrorTexts(), "bad literal|");
    script("<ignored>\t\n#0\n");
    EXPECT_EQ(VL_RemoveProperty(metadata_, "luid:1", &literal), VL_OK);
}

TEST_F(Statements, RefusalsSendNothing)
{
    FSData literal = recordOf(0, "dc:title", VL_DATA_LITERAL, "x");
    FSData reversedInteger = recordOf(1, "mm:trackNum", VL_DATA_INTEGER, nullptr, 3);
    FSData none = recordOf(0, "dc:title", VL_DATA_NONE, nullptr);
    FSData variable = recordOf(0, "dc:title", VL_DATA_VARIABLE, "v");
    FSData null = recordOf(0, "dc:title", VL_DATA_NULL, nullptr);
    FSData seven = recordOf(0, "dc:title", static_cast<DataType>(7), nullptr);
    FSData noProperty = recordOf(0, nullptr, VL_DATA_INTEGER, nullptr, 1);
    FSData noText = recordOf(0, "dc:title", VL_DATA_LITERAL, nullptr);
    FSData propertyWithBracket = recordOf(0, "dc:title> <x", VL_DATA_LITERAL, "x");
    FSData valueWithBracket = recordOf(0, "dc:creator", VL_DATA_RESOURCE, "luid:2> <x");
    FSData valueWithNewline = recordOf(1, "dc:creator", VL_DATA_RESOURCE, "luid:2\n");
    struct Case {
        const char *name;
        MetadataConnection *connection;
        const char *resource;
        const FSData *record;
        ResultCode expected;
    };
    const Case cases[] = {
        {"no connection", nullptr, "luid:1", &literal, VL_E_INVALID_PARAMETER},
        {"no resource", metadata_, nullptr, &literal, VL_E_INVALID_PARAMETER},
        {"no record", metadata_, "luid:1", nullptr, VL_E_INVALID_PARAMETER},
        {"reversed integer", metadata_, "luid:1", &reversedInteger, VL_E_INVALID_DATA_TYPE},
        {"type none", metadata_, "luid:1", &none, VL_E_INVALID_DATA_TYPE},
        {"type variable", metadata_, "luid:1", &variable, VL_E_INVALID_DATA_TYPE},
        {"type null", metadata_, "luid:1", &null, VL_E_INVALID_DATA_TYPE},
        {"type 7", metadata_, "luid:1", &seven, VL_E_INVALID_DATA_TYPE},
        {"no property text", metadata_, "luid:1", &noProperty, VL_E_INVALID_PARAMETER},
        {"no literal text", metadata_, "luid:1", &noText, VL_E_INVALID_PARAMETER},
        {"resource with >", metadata_, "luid:1> <x", &literal, VL_E_INVALID_PARAMETER},
        {"resource with a control byte", metadata_, "luid:\x01", &literal, VL_E_INVALID_PARAMETER},
        {"property with >", metadata_, "luid:1", &propertyWithBracket, VL_E_INVALID_PARAMETER},
        {"value resource with >", metadata_, "luid:1", &valueWithBracket, VL_E_INVALID_PARAMETER},
        {"value resource with LF", metadata_, "luid:1", &valueWithNewline, VL_E_INVALID_PARAMETER},
    };
    long live = memLiveBlocks();
    for (const Case &c : cases) {
        dirtyLastErrorTexts();
        EXPECT_EQ(VL_PutProperty(c.connection, c.resource, c.record), c.expected) << c.name;
        EXPECT_EQ(lastErrorTexts(), "|") << c.name;
        dirtyLastErrorTexts();
        EXPECT_EQ(VL_RemoveProperty(c.connection, c.resource, c.record), c.expected) << c.name;
        EXPECT_EQ(lastErrorTexts(), "|") << c.name;
    }
    MetadataCursor cursor = nullptr;
    EXPECT_EQ(VL_FindPropertyOpen(nullptr, "luid:1", 0, &cursor), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_FindPropertyOpen(metadata_, nullptr, 0, &cursor), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_FindPropertyOpen(metadata_, "luid:1", 0, nullptr), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_FindPropertyOpen(metadata_, "luid:1> ?p ?v) (<x", 0, &cursor), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_FindPropertyOpen(metadata_, "luid:1\r", 1, &cursor), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(commandsSent(), 0u);
    EXPECT_EQ(memLiveBlocks(), live);

    // A statement that cannot be allocated is not sent either.
    memSetFailAt(1);
    EXPECT_EQ(VL_PutProperty(metadata_, "luid:1", &literal), VL_E_OUT_OF_MEMORY);
    memSetFailAt(0);
    EXPECT_EQ(commandsSent(), 0u);
    EXPECT_EQ(memLiveBlocks(), live);
}

TEST(FSDataRelease, ReleasesTheTextsARecordOwns)
{
    long live = memLiveBlocks();
    FSData record = {0,
                     duplicateString("dc:creator"),
                     {VL_DATA_RESOURCE, {duplicateString("luid:2")}},
                     duplicateString("mm:Artist")};
    VL_DestroyFSDataMembers(&record);
    FSData integer = {0, duplicateString("mm:trackNum"), {VL_DATA_INTEGER, {nullptr}}, nullptr};
    integer.value.value.integer = 12345;
    VL_DestroyFSDataMembers(&integer);
    FSData empty = {0, nullptr, {VL_DATA_LITERAL, {nullptr}}, nullptr};
    VL_DestroyFSDataMembers(&empty);
    VL_DestroyFSDataMembers(nullptr);
    EXPECT_EQ(memLiveBlocks(), live);
}

} // namespace
