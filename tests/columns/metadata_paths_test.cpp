// metadata_paths_test.cpp - the property handler's paths asked together in
// one round trip (VL_GetMetadataOpenPaths) of the development server: for
// records with several titles, several creators, none of either and the
// same text more than once, the values and their order are those of one
// VL_GetMetadataOpen per path.
#include "server_fixture.h"

#include "vesmerlib.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char *const PATHS[] = {"dc:title", "dc:creator/dc:title"};

std::string described(int index, const Data &value)
{
    std::string text = std::to_string(index) + ":";
    switch (value.type) {
    case VL_DATA_LITERAL:
        return text + "lit:" + value.value.text;
    case VL_DATA_RESOURCE:
        return text + "res:" + value.value.text;
    case VL_DATA_INTEGER:
        return text + "int:" + std::to_string(value.value.integer);
    default:
        return text + "type:" + std::to_string(value.type);
    }
}

std::vector<std::string> eachPathAlone(MetadataConnection *metadata, const char *uri)
{
    std::vector<std::string> values;
    for (int index = 0; index < 2; ++index) {
        MetadataCursor cursor = nullptr;
        EXPECT_EQ(VL_GetMetadataOpen(metadata, uri, PATHS[index], 0, &cursor), VL_OK);
        Data value = {};
        while (cursor != nullptr && VL_GetMetadataNext(cursor, &value) == VL_OK) {
            values.push_back(described(index, value));
            VL_DestroyDataArrayMembers(&value, 1);
        }
    }
    return values;
}

std::vector<std::string> pathsTogether(MetadataConnection *metadata, const char *uri)
{
    std::vector<std::string> values;
    MetadataCursor cursor = nullptr;
    EXPECT_EQ(VL_GetMetadataOpenPaths(metadata, uri, PATHS, 2, 0, &cursor), VL_OK);
    Data value = {};
    int index = -1;
    ResultCode result = VL_OK;
    while (cursor != nullptr && (result = VL_GetMetadataNextOfPaths(cursor, &value, &index)) == VL_OK) {
        values.push_back(described(index, value));
        VL_DestroyDataArrayMembers(&value, 1);
    }
    EXPECT_EQ(result, RDFDB_E_NO_MORE_RESULTS);
    return values;
}

TEST_F(ServerBackedColumns, PathsAskedTogetherGiveWhatEachGivesAlone)
{
    struct Case {
        const char *uri;
        std::vector<std::string> values; // in any order: the server promises none
    } cases[] = {
        {"luid:3", {"0:lit:Duet for Two Shores", "1:lit:Anja Vesterlund", "1:lit:The Quiet Harbour"}},
        {"luid:4", {"0:lit:Winter Journey", "0:lit:Winterreise", "1:lit:J\u00f3zef Kram\u00e1rik"}},
        {"luid:5", {"1:lit:J\u00f3zef Kram\u00e1rik"}},
        {"luid:905", {"0:lit:Alone"}},
        {"luid:999", {}},
        {"luid:902", {"0:lit:Echo", "0:lit:Shared Name", "1:lit:Shared Name", "1:lit:Shared Name"}},
        {"luid:900", {"0:int:42", "0:res:luid:100"}},
    };
    RdfdbCredentials admin = {"admin", ""};
    RdfdbConnection *rdfdb = nullptr;
    ASSERT_EQ(RDFDB_Connect("127.0.0.1", static_cast<int>(server_->port()), 0, &admin, &rdfdb), VL_OK);
    MetadataConnection *metadata = nullptr;
    ASSERT_EQ(VL_Connect(rdfdb, "foo", &metadata), VL_OK);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri);
        const std::vector<std::string> together = pathsTogether(metadata, c.uri);
        EXPECT_EQ(together, eachPathAlone(metadata, c.uri));
        std::vector<std::string> sorted = together;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> expected = c.values;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
    }
    VL_Disconnect(metadata);
    RDFDB_Disconnect(rdfdb);
}

} // namespace
