// property_values_test.cpp - the property handler's values as the property
// system reads them through IPropertyStore::GetValue: "Vesmer Title" as one
// text, "Vesmer Author" as one value per author. The development server's
// rows come in no fixed order, so values are compared as sets.
#include "server_fixture.h"

#include "colvane_ids.h"
#include "common/memory.h"
#include "connection_pool.h"
#include "property_handler.h"
#include "property_store_items.h"
#include "settings.h"
#include "value_cache.h"

namespace {

const PROPERTYKEY VESMER_TITLE = {FMTID_VesmerProperties, 2};
const PROPERTYKEY VESMER_AUTHOR = {FMTID_VesmerProperties, 3};

Values splitAtCommas(const std::wstring &text)
{
    Values parts;
    size_t start = 0;
    for (size_t comma; (comma = text.find(L',', start)) != std::wstring::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    return parts;
}

TEST_F(ServerBackedColumns, PropertyHandlerGivesOneTitleTextAndEachAuthorAsAValue)
{
    const struct {
        const wchar_t *file;
        Values titleParts; // the one text, split at ","
        Values authors;
    } cases[] = {
        {L"Duet {LUID3}.mp3", {L"Duet for Two Shores"}, {L"Anja Vesterlund", L"The Quiet Harbour"}},
        {L"Harbour Lights {LUID1}.mp3", {L"Harbour Lights"}, {L"The Quiet Harbour"}},
        {L"Winterreise {LUID4}.ogg", {L"Winterreise", L"Winter Journey"}, {L"J\u00f3zef Kram\u00e1rik"}},
        {L"Untitled {LUID5}.mp3", {}, {L"J\u00f3zef Kram\u00e1rik"}},
        {L"notes.txt", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.file, c.file + wcslen(c.file)));
        SampleFile file(c.file);
        IPropertyStore *store = file.openHandler();
        ASSERT_NE(store, nullptr);
        Answer title = answer(store, VESMER_TITLE);
        EXPECT_EQ(title.result, S_OK);
        if (c.titleParts.empty()) {
            EXPECT_EQ(title.type, VT_EMPTY);
        } else {
            EXPECT_EQ(title.type, VT_LPWSTR) << "the title is one text";
            ASSERT_EQ(title.texts.size(), 1u);
            EXPECT_EQ(sorted(splitAtCommas(title.texts[0])), sorted(c.titleParts));
        }
        Answer authors = answer(store, VESMER_AUTHOR);
        EXPECT_EQ(authors.result, S_OK);
        EXPECT_EQ(authors.type, c.authors.empty() ? VT_EMPTY : VT_VECTOR | VT_LPWSTR);
        EXPECT_EQ(sorted(authors.texts), sorted(c.authors)) << "one value per author";
        store->Release();
    }
}

// Every allocation of the fetch and of the answer may fail: the author is
// then either both values, no value (the fetch failed) or E_OUTOFMEMORY,
// and nothing is left behind.
TEST_F(ServerBackedColumns, PropertyHandlerAllocationFailuresLeaveNothingBehind)
{
    SampleFile file(L"Duet {LUID3}.mp3");
    const Values both = {L"Anja Vesterlund", L"The Quiet Harbour"};
    bool sawFailure = false;
    for (long failAt = 1; failAt <= 40; ++failAt) {
        SCOPED_TRACE(testing::Message() << "allocation " << failAt << " fails");
        clearValueCache();
        IPropertyStore *store = file.openHandler();
        ASSERT_NE(store, nullptr);
        memSetFailAt(failAt);
        Answer authors = answer(store, VESMER_AUTHOR);
        memSetFailAt(0);
        if (authors.result == S_OK && authors.type != VT_EMPTY)
            EXPECT_EQ(sorted(authors.texts), both);
        else
            sawFailure = true;
        EXPECT_TRUE(authors.result == S_OK || authors.result == E_OUTOFMEMORY) << std::hex << authors.result;
        store->Release();
        clearValueCache();
        readSettings();
        closePooledConnections();
        EXPECT_EQ(memLiveBlocks(), blocksAttached_);
    }
    EXPECT_TRUE(sawFailure);
}

} // namespace
