// metadata_on_peer.h - a metadata connection to the database "music" over a
// connection to the scripted peer, and helpers for the metadata tests.
#ifndef VESMER_TESTS_METADATA_ON_PEER_H
#define VESMER_TESTS_METADATA_ON_PEER_H

#include "allocation_sweep.h"
#include "common/last_error.h"
#include "common/memory.h"
#include "common/text.h"
#include "describe.h"
#include "rdfdb/connection.h"
#include "scripted_peer.h"
#include "vesmerlib.h"

#include <gtest/gtest.h>

#include <string>

class MetadataOnPeer : public PeerTest {
protected:
    void SetUp() override
    {
        PeerTest::SetUp();
        ASSERT_EQ(VL_Connect(connection_, "music", &metadata_), VL_OK);
    }
    void TearDown() override
    {
        VL_Disconnect(metadata_);
        PeerTest::TearDown();
    }

    // Scripts one reply. Tests of this folder script through here only, so
    // that keepRepliesScripted knows how many replies are still unused.
    void script(const std::string &bytes)
    {
        peer_.reply(bytes);
        ++scripted_;
    }

    // Requests other than the login received so far.
    size_t commandsSent() const
    {
        return peer_.requests().size() - 1;
    }

    // Keeps `count` replies scripted and not yet used, for loops whose
    // attempts send a varying number of commands (allocation failures).
    void keepRepliesScripted(const std::string &bytes, size_t count)
    {
        while (scripted_ - commandsSent() < count)
            script(bytes);
    }

    // Makes each allocation of `attempt` fail in turn, the first, the second
    // and so on, until it makes no allocation fail. Every failing attempt
    // must return 3 and leave no block behind and no query open; the last
    // must succeed. `attempt` returns its result and, on success, releases
    // what it got. Returns the number of failures.
    template <typename Attempt>
    long failEachAllocationInTurn(const std::string &reply, size_t repliesPerAttempt, Attempt attempt)
    {
        long live = memLiveBlocks();
        auto check = [&](ResultCode result, bool allocationFailed) {
            if (allocationFailed) {
                EXPECT_EQ(result, VL_E_OUT_OF_MEMORY);
                EXPECT_FALSE(connectionIsBusy(connection_));
            } else {
                EXPECT_EQ(result, VL_OK);
            }
            EXPECT_EQ(memLiveBlocks(), live);
        };
        auto keepScripted = [&] { keepRepliesScripted(reply, repliesPerAttempt); };
        return ::failEachAllocationInTurn(keepScripted, attempt, check);
    }

    // Runs an empty command: fails unless the connection is idle and reads
    // its own reply.
    ResultCode runEmptyCommand()
    {
        script("#0\n");
        return RDFDB_Query(connection_, "ping", RDFDB_QUERY_GENERAL, nullptr);
    }

    MetadataConnection *metadata_ = nullptr;

private:
    size_t scripted_ = 0;
};

inline void dirtyLastErrorTexts()
{
    setLastErrorTexts("stale first", "stale second");
}

inline std::string lastErrorTexts()
{
    return firstErrorText() + "|" + secondErrorText();
}

#endif
