// The scripted peer itself: recording, pieces, several connections.
#include "scripted_peer.h"

#include <gtest/gtest.h>

namespace {

TEST_F(PeerTest, RecordsTheLoginAndEachRequestWithItsTerminator)
{
    peer.replyInPieces("?a\t\n<x>\t\n#0\n", 3, 1);
    RdfdbResultRow *rows = nullptr;
    ASSERT_EQ(RDFDB_Query(connection, "select ?a", 1, &rows), VL_OK);
    RDFDB_DestroyQueryResult(rows);
    const std::vector<std::string> expected = {request("login \"tester\" \"secret\""), request("select ?a")};
    EXPECT_EQ(peer.requests(), expected);
    EXPECT_EQ(peer.connectionCount(), 1);
}

} // namespace
