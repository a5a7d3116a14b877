// metadata_on_foo.h - a metadata connection to the database "foo" over a
// connection to the scripted peer, for the path tests.
#ifndef VESMER_TESTS_METADATA_ON_FOO_H
#define VESMER_TESTS_METADATA_ON_FOO_H

#include "scripted_peer.h"
#include "vesmerlib.h"

#include <gtest/gtest.h>

class MetadataOnFoo : public PeerTest {
protected:
    void SetUp() override
    {
        PeerTest::SetUp();
        ASSERT_EQ(VL_Connect(connection_, "foo", &metadata_), VL_OK);
    }
    void TearDown() override
    {
        VL_Disconnect(metadata_);
        PeerTest::TearDown();
    }

    MetadataConnection *metadata_ = nullptr;
};

#endif
