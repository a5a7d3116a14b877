// value_write_test.cpp - a Commit of the property handler that the server
// refuses (a user who may only read) or cuts short after its first write:
// the insert of the new value is the last command, no delete follows, and
// Commit names the failure.
#include "colvane_ids.h"
#include "connection_pool.h"
#include "fetch_failure.h"
#include "peer_fixture.h"
#include "property_store_items.h"
#include "value_fetch.h"
#include "value_write.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const PROPERTYKEY VESMER_TITLE = {FMTID_VesmerProperties, 2};

TEST_F(PeerBackedColumns, ARefusedOrCutCommitNeverRemovesTheOldValue)
{
    struct Case {
        const char *what;
        std::string insertReply;
        bool close;
        HRESULT result;
    };
    const Case cases[] = {
        {"a user who may only read", "#-7:permission denied:read-only users may not insert\n", false,
         WRITE_E_REFUSED},
        {"closed after the insert", "#0\n", true, FETCH_E_NO_ANSWER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearValueCache();
        resetFetchBackOff();
        SampleFile file(L"Song {LUID7}.mp3");
        IPropertyStore *store = file.openHandler(STGM_READWRITE);
        ASSERT_NE(store, nullptr);
        size_t before = peer_.requests().size();
        // The fetch of the values shown: both selects at once.
        peer_.reply(literalReply("Old")).reply(literalReply("Someone"));
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_LPWSTR;
        value.pwszVal = const_cast<wchar_t *>(L"New");
        EXPECT_EQ(store->SetValue(VESMER_TITLE, value), S_OK);
        // The write: the titles read just before, then the insert.
        peer_.reply("?title\t\n\"Old\"\t\n#0\n");
        if (c.close)
            peer_.replyThenClose(c.insertReply);
        else
            peer_.reply(c.insertReply);
        EXPECT_EQ(store->Commit(), c.result);
        store->Release();
        std::vector<std::string> requests = peer_.requests();
        ASSERT_GE(requests.size(), before + 3);
        EXPECT_EQ(requests.back().rfind("insert into ", 0), 0u) << requests.back();
        for (size_t i = before; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].find("delete from "), std::string::npos) << requests[i];
        for (bool timeLimited : {false, true}) {
            while (ProviderConnection *connection = popConnection(timeLimited))
                closeProviderConnection(connection);
        }
    }
}

} // namespace
