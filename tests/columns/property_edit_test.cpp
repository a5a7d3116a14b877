// property_edit_test.cpp - editing "Vesmer Title" and "Vesmer Author"
// through the property handler against the development server: SetValue
// keeps the value, Commit writes it only while the database holds the
// values shown, and edits that must not write write nothing.
#include "server_fixture.h"

#include "colvane_ids.h"
#include "property_store_items.h"
#include "value_write.h"
#include "vesmerlib.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each test opens a sample file whose name carries a marker such as {LUID3}, edits it through
// IPropertyStore, and then reads the matching record, here luid:3, over a separate connection. The
// checks therefore see what the database holds, not what the handler has cached or still keeps
// pending. Helpers on the fixture open and close that second connection for each call, and the
// tests work on different records, so one test's edits do not change what another expects.
const PROPERTYKEY VESMER_TITLE = {FMTID_VesmerProperties, 2};
const PROPERTYKEY VESMER_AUTHOR = {FMTID_VesmerProperties, 3};

// The suite edits records: it gets a server of its own.
class PropertyEdits : public ServerBackedColumns {
protected:
    // Another client of the database: reads a path's values, or replaces a
    // title as someone else's edit would.
    static std::vector<std::string> databaseValues(const char *uri, const char *path)
    {
        std::vector<std::string> values;
        withDatabase([&](MetadataConnection *connection) {
            MetadataCursor cursor = nullptr;
            // This return leaves only the lambda: withDatabase still disconnects, and the caller
            // gets an empty list, which fails its comparison.
            if (VL_GetMetadataOpen(connection, uri, path, 0, &cursor) != VL_OK)
                return;
            Data value;
            while (VL_GetMetadataNext(cursor, &value) == VL_OK) {
                if (value.type == VL_DATA_LITERAL || value.type == VL_DATA_RESOURCE)
                    values.push_back(value.value.text);
                // Runs for each row fetched, also for one whose type is not collected above.
                VL_DestroyDataArrayMembers(&value, 1);
            }
        });
        // Makes the result independent of the order of the rows, so expected lists must be written
        // sorted: "Winter Journey" comes before "Winterreise" because a space sorts before "r".
        std::sort(values.begin(), values.end());
        return values;
    }
    static void replaceTitleElsewhere(const char *uri, const char *title)
    {
        withDatabase([&](MetadataConnection *connection) {
            EXPECT_EQ(VL_ReplaceTitle(connection, uri, title, nullptr, VL_EXPECT_ANY), VL_OK);
        });
    }

    // Returns nothing because ASSERT_EQ needs a void function. A refused connection ends this
    // function alone: the use is not called, the failure is recorded and the calling test goes on.
    template <typename Use> static void withDatabase(Use use)
    {
        RdfdbCredentials credentials = {"admin", ""};
        RdfdbConnection *rdfdb = nullptr;
        ASSERT_EQ(RDFDB_Connect("127.0.0.1", static_cast<int>(server_->port()), 0, &credentials, &rdfdb),
                  VL_OK);
        MetadataConnection *connection = nullptr;
        // An EXPECT, since an ASSERT would return here and skip the disconnects below.
        EXPECT_EQ(VL_Connect(rdfdb, "foo", &connection), VL_OK);
        if (connection != nullptr)
            use(connection);
        // Closed in the reverse order of opening, as this connection was made on top of rdfdb.
        VL_Disconnect(connection);
        RDFDB_Disconnect(rdfdb);
    }
};

// Borrowed texts: the PROPVARIANTs are never cleared.
PROPVARIANT oneText(const wchar_t *text)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_LPWSTR;
    // The cast only satisfies the field's type. Clearing the value would try to free a text that
    // was not allocated for it, often a literal.
    value.pwszVal = const_cast<wchar_t *>(text);
    return value;
}

// The result points into the vector's own array, so the vector must outlive it and must not grow
// meanwhile. Taking a non-const reference keeps a temporary from being passed.
PROPVARIANT texts(std::vector<LPWSTR> &elements)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_VECTOR | VT_LPWSTR;
    value.calpwstr.cElems = static_cast<ULONG>(elements.size());
    value.calpwstr.pElems = elements.data();
    return value;
}

TEST_F(PropertyEdits, CommitWritesTheTitleAndTheAuthors)
{
    SampleFile file(L"Duet {LUID3}.mp3");
    IPropertyStore *store = file.openHandler(STGM_READWRITE);
    ASSERT_NE(store, nullptr);
    IPropertyStoreCapabilities *capabilities = nullptr;
    ASSERT_EQ(store->QueryInterface(IID_IPropertyStoreCapabilities, reinterpret_cast<void **>(&capabilities)),
              S_OK);
    EXPECT_EQ(capabilities->IsPropertyWritable(VESMER_TITLE), S_OK);
    EXPECT_EQ(capabilities->IsPropertyWritable(VESMER_AUTHOR), S_OK);
    capabilities->Release();

    EXPECT_EQ(store->SetValue(VESMER_TITLE, oneText(L"Duet, Revised")), S_OK);
    std::vector<LPWSTR> names = {const_cast<LPWSTR>(L"Anja Vesterlund"), const_cast<LPWSTR>(L"Nova Ekdahl")};
    EXPECT_EQ(store->SetValue(VESMER_AUTHOR, texts(names)), S_OK);
    EXPECT_EQ(databaseValues("luid:3", "dc:title"), std::vector<std::string>{"Duet for Two Shores"})
        << "nothing is written before Commit";
    EXPECT_EQ(store->Commit(), S_OK);
    store->Release();

    EXPECT_EQ(databaseValues("luid:3", "dc:title"), std::vector<std::string>{"Duet, Revised"}) << "one value";
    // The path goes through the creators to their titles, so this reads the artists' names, while
    // dc:creator alone below reads the artists themselves.
    EXPECT_EQ(databaseValues("luid:3", "dc:creator/dc:title"),
              (std::vector<std::string>{"Anja Vesterlund", "Nova Ekdahl"}));
    std::vector<std::string> creators = databaseValues("luid:3", "dc:creator");
    // An ASSERT, because the two elements are indexed next. Sorting puts "luid:100" ahead of
    // "urn:uuid:".
    ASSERT_EQ(creators.size(), 2u);
    EXPECT_EQ(creators[0], "luid:100") << "the existing artist is reused";
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with the prefix.
    EXPECT_EQ(creators[1].rfind("urn:uuid:", 0), 0u) << "a new artist for the new name";
    // This record is not among the creators just written, and its title must have survived:
    // setting an author links artists and does not rename one.
    EXPECT_EQ(databaseValues("luid:101", "dc:title"), std::vector<std::string>{"The Quiet Harbour"});

    // A new handler shows the new values, not the cached old ones.
    store = file.openHandler();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(answer(store, VESMER_TITLE).texts, Values{L"Duet, Revised"});
    EXPECT_EQ(sorted(answer(store, VESMER_AUTHOR).texts), (Values{L"Anja Vesterlund", L"Nova Ekdahl"}));
    store->Release();
}

TEST_F(PropertyEdits, AChangeMadeMeanwhileFailsTheCommitAndIsShownAfterwards)
{
    SampleFile file(L"Cafe {LUID2}.mp3");
    IPropertyStore *store = file.openHandler(STGM_READWRITE);
    ASSERT_NE(store, nullptr);
    // Has to come before the other client's edit, because it fixes the values shown that Commit
    // compares with. Here the handler has shown "Café Nocturne" while the database holds "Theirs",
    // so "Mine" is refused.
    EXPECT_EQ(answer(store, VESMER_TITLE).texts, Values{L"Caf\u00e9 Nocturne"});
    replaceTitleElsewhere("luid:2", "Theirs");
    EXPECT_EQ(store->SetValue(VESMER_TITLE, oneText(L"Mine")), S_OK) << "SetValue does not compare";
    EXPECT_EQ(store->Commit(), WRITE_E_CHANGED);
    EXPECT_EQ(databaseValues("luid:2", "dc:title"), std::vector<std::string>{"Theirs"}) << "nothing written";
    // The same store is asked again, so the failed Commit must have dropped both the pending
    // "Mine" and the values fetched earlier.
    EXPECT_EQ(answer(store, VESMER_TITLE).texts, Values{L"Theirs"}) << "the other writer's value is shown";
    store->Release();
}

TEST_F(PropertyEdits, EditsThatMayNotOrNeedNotWriteWriteNothing)
{
    SampleFile winter(L"Winterreise {LUID4}.ogg");
    IPropertyStore *shown = winter.openHandler();
    ASSERT_NE(shown, nullptr);
    // Kept until the end of the test, since a case below borrows its text instead of copying it.
    Answer title = answer(shown, VESMER_TITLE);
    shown->Release();
    // The record has two titles, yet one text is expected here: the handler joins them for
    // display.
    ASSERT_EQ(title.texts.size(), 1u);
    PROPVARIANT number;
    PropVariantInit(&number);
    // Only the type matters: a number is no text, so SetValue must turn it down whatever its
    // value.
    number.vt = VT_I4;
    struct Case {
        const char *what;
        const wchar_t *file;
        DWORD mode;
        PROPERTYKEY key;
        PROPVARIANT value;
        HRESULT result;
    };
    const Case cases[] = {
        {"no marker", L"notes.txt", STGM_READWRITE, VESMER_TITLE, oneText(L"X"), WRITE_E_NO_RECORD},
        {"opened for reading", L"Winterreise {LUID4}.ogg", STGM_READ, VESMER_TITLE, oneText(L"X"),
         STG_E_ACCESSDENIED},
        // The two titles shown as one text, saved unchanged, stay two titles.
        {"the text shown", L"Winterreise {LUID4}.ogg", STGM_READWRITE, VESMER_TITLE,
         oneText(title.texts[0].c_str()), S_OK},
        {"a number", L"Winterreise {LUID4}.ogg", STGM_READWRITE, VESMER_AUTHOR, number, DISP_E_TYPEMISMATCH},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SampleFile file(c.file);
        IPropertyStore *store = file.openHandler(c.mode);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->SetValue(c.key, c.value), c.result);
        // Succeeds in each case, also after a refused SetValue, because a refused value is not
        // kept and leaves nothing to write.
        EXPECT_EQ(store->Commit(), S_OK);
        store->Release();
        // Checked after each case, even the one whose file has no marker. Had the joined text been
        // written back, one title would stand here instead of two.
        EXPECT_EQ(databaseValues("luid:4", "dc:title"),
                  (std::vector<std::string>{"Winter Journey", "Winterreise"}));
        EXPECT_EQ(databaseValues("luid:4", "dc:creator"), std::vector<std::string>{"luid:102"});
    }
}

} // namespace
