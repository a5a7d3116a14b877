// fetch_failure_test.cpp - what a refusal or a silence of the server costs
// the property handler, the column provider and the tab: a command the
// server refuses costs its file alone, a marker a URI cannot hold is never
// sent, and a failure that is not the file's own is named by its cause.
#include "column_items.h"
#include "connection_pool.h"
#include "fetch_failure.h"
#include "page_status.h"
#include "settings.h"
#include "peer_fixture.h"
#include "value_cache.h"
#include "value_fetch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

bool anyRequestHolds(const std::vector<std::string> &requests, const std::string &part)
{
    for (const std::string &request : requests) {
        if (request.find(part) != std::string::npos)
            return true;
    }
    return false;
}

// A marker with a space is never sent; the server's refusal of the next
// file's query (a negative status line) costs that file its values, and the
// file after it is served over the same connection without any back-off.
// Both selects of a file go out together, so the refused one's companion is
// answered too, and its reply is dropped.
TEST_F(PeerBackedColumns, ARefusedCommandCostsOnlyItsFile)
{
    peer_.reply("#-2:unterminated URI:luid:2\n")
        .reply(literalReply("Author B"))
        .reply(literalReply("Title C"))
        .reply(literalReply("Author C"));
    std::wstring title;
    std::wstring author;
    EXPECT_EQ(fetch(L"A {LUID 12}.mp3", &title), S_OK);
    EXPECT_EQ(title, L"<none>");
    EXPECT_EQ(fetch(L"B {LUID2}.mp3", &title, &author), S_OK);
    EXPECT_EQ(title + L"|" + author, L"<none>|<none>");
    EXPECT_EQ(fetch(L"C {LUID3}.mp3", &title, &author), S_OK);
    EXPECT_EQ(title + L"|" + author, L"Title C|Author C");
    EXPECT_EQ(peer_.connectionCount(), 1) << "the refusal broke no connection";
    std::vector<std::string> requests = peer_.requests();
    EXPECT_EQ(requests.size(), 5u) << "the login and two selects per marked file";
    EXPECT_FALSE(anyRequestHolds(requests, "luid: 12"));
}

TEST_F(PeerBackedColumns, ARefusedCommandCostsTheColumnProviderOnlyItsFile)
{
    peer_.reply("#-2:unterminated URI:luid:2\n").reply(literalReply("Title C"));
    IColumnProvider *provider = makeColumnProvider();
    ASSERT_NE(provider, nullptr);
    std::wstring text;
    EXPECT_EQ(columnItemText(provider, 0, L"A {LUID 12}.mp3", &text), S_FALSE);
    EXPECT_EQ(columnItemText(provider, 0, L"B {LUID2}.mp3", &text), S_FALSE);
    EXPECT_EQ(text, L"<untouched>");
    EXPECT_EQ(columnItemText(provider, 0, L"C {LUID3}.mp3", &text), S_OK);
    EXPECT_EQ(text, L"Title C");
    EXPECT_EQ(provider->Release(), 0u);
    EXPECT_EQ(peer_.connectionCount(), 1) << "no reconnect for the refusal";
    EXPECT_FALSE(anyRequestHolds(peer_.requests(), "luid: 12"));
}

// Each failure that is not the file's own comes back with its cause, also
// while the server is left alone after it, and the tab names it.
TEST_F(PeerBackedColumns, FailuresNameTheirCause)
{
    struct Case {
        const char *what;
        std::function<void(ScriptedPeer &)> script;
        const wchar_t *databaseName;
        HRESULT expected;
        bool leftAlone; // the next fetch fails at once with the same cause
        const wchar_t *named;
    } cases[] = {
        {"login refused",
         [](ScriptedPeer &peer) {
             peer.scriptLogins();
             peer.reply("#-7:unauthorized:tester\n");
         },
         L"foo", FETCH_E_LOGIN_REFUSED, true, L"refused the login"},
        {"no such database", [](ScriptedPeer &peer) { peer.reply("#-5:no database:nothere\n"); }, L"nothere",
         FETCH_E_NO_DATABASE, false, L"no database of that name"},
        {"a database name the library refuses", [](ScriptedPeer &) {}, L"caf\u00e9", FETCH_E_DATABASE_NAME,
         true, L"not a database name"},
        {"no answer",
         [](ScriptedPeer &peer) {
             peer.scriptLogins();
             peer.neverReply();
         },
         L"foo", FETCH_E_NO_ANSWER, true, L"did not answer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer;
        c.script(peer);
        storeNumber("Port", peer.port());
        storeText("DatabaseName", c.databaseName);
        resetFetchBackOff();
        EXPECT_EQ(fetch(L"Song {LUID1}.mp3"), c.expected);
        if (c.leftAlone) {
            EXPECT_EQ(fetch(L"Other {LUID2}.mp3"), c.expected);
        }
        wchar_t status[512];
        describeLookupFailure(c.expected, L"127.0.0.1:7001", status, 512);
        EXPECT_NE(std::wstring(status).find(c.named), std::wstring::npos)
            << std::string(status, status + wcslen(status));
        for (bool forPropertyHandler : {false, true}) {
            while (ProviderConnection *connection = popConnection(forPropertyHandler))
                closeProviderConnection(connection);
        }
        closeParkedConnections();
    }
}

// One time limit (250 ms) bounds a whole request on every face: a server
// that sends its reply (or its login's reply) a byte every 50 ms, each wait
// far under the limit, costs a file about the limit and not the seconds the
// whole reply takes; one that accepts and never answers costs the column
// provider one limit, and the files after it nothing until the retry time.
TEST_F(PeerBackedColumns, OneTimeLimitBoundsEachRequest)
{
    const std::string drippingLogin = "#0:a login reply that takes almost two seconds to drip in\n";
    const std::string drippingReply = literalReply("A title that takes a second to arrive");
    struct Case {
        const char *what;
        bool columnProvider;
        bool dripLogin;
        bool silent;
    } cases[] = {
        {"property handler, the select drips", false, false, false},
        {"property handler, the login drips", false, true, false},
        {"column provider, the select drips", true, false, false},
        {"column provider, the login drips", true, true, false},
        {"column provider, the server never answers", true, false, true},
    };
    const ULONGLONG BOUND_MS = 1000; // the limit and the test's own slack
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer;
        if (c.dripLogin || c.silent)
            peer.scriptLogins();
        if (c.silent)
            peer.neverReply();
        else if (c.dripLogin)
            peer.replyInPieces(drippingLogin, 1, 50);
        else
            peer.replyInPieces(drippingReply, 1, 50);
        storeNumber("Port", peer.port());
        storeNumber("TimeoutMilliseconds", 250);
        resetFetchBackOff();
        clearValueCache();
        ULONGLONG started = GetTickCount64();
        std::wstring text;
        if (c.columnProvider) {
            IColumnProvider *provider = makeColumnProvider();
            ASSERT_NE(provider, nullptr);
            EXPECT_EQ(columnItemText(provider, 0, L"Song {LUID1}.mp3", &text), E_UNEXPECTED);
            EXPECT_LT(GetTickCount64() - started, BOUND_MS);
            started = GetTickCount64();
            EXPECT_EQ(columnItemText(provider, 0, L"Next {LUID2}.mp3", &text), E_UNEXPECTED);
            EXPECT_LT(GetTickCount64() - started, 100u) << "the server is left alone";
            provider->Release();
        } else {
            EXPECT_EQ(fetch(L"Song {LUID1}.mp3"), FETCH_E_NO_ANSWER);
            EXPECT_LT(GetTickCount64() - started, BOUND_MS);
        }
        EXPECT_EQ(peer.connectionCount(), 1);
        for (bool forPropertyHandler : {false, true}) {
            while (ProviderConnection *connection = popConnection(forPropertyHandler))
                closeProviderConnection(connection);
        }
        closeParkedConnections();
    }
}

// A change of the settings while Colvane runs is noticed at the next
// request of each face: its values come from the new server, not from the
// old one's pooled or held connection, nor from the cache.
TEST_F(PeerBackedColumns, ASettingsChangeTakesEffectAtTheNextRequest)
{
    peer_.reply(literalReply("Title A")).reply(literalReply("Author A")).reply(literalReply("Column A"));
    IColumnProvider *provider = makeColumnProvider();
    ASSERT_NE(provider, nullptr);
    std::wstring title;
    std::wstring column;
    EXPECT_EQ(fetch(L"Song {LUID1}.mp3", &title), S_OK);
    EXPECT_EQ(title, L"Title A");
    EXPECT_EQ(columnItemText(provider, 0, L"Song {LUID1}.mp3", &column), S_OK);
    EXPECT_EQ(column, L"Column A");

    ScriptedPeer other;
    other.reply(literalReply("Title B")).reply(literalReply("Author B")).reply(literalReply("Column B"));
    storeNumber("Port", other.port());
    EXPECT_EQ(fetch(L"Song {LUID1}.mp3", &title), S_OK);
    EXPECT_EQ(title, L"Title B");
    EXPECT_EQ(columnItemText(provider, 0, L"Song {LUID1}.mp3", &column), S_OK);
    EXPECT_EQ(column, L"Column B");
    EXPECT_EQ(provider->Release(), 0u);
    EXPECT_EQ(peer_.connectionCount(), 2);
    EXPECT_EQ(other.connectionCount(), 2);
    for (bool forPropertyHandler : {false, true}) {
        ProviderConnection *pooled = popConnection(forPropertyHandler);
        ASSERT_NE(pooled, nullptr);
        EXPECT_EQ(pooled->generation, currentSettingsGeneration()) << "the old server's connection is closed";
        EXPECT_EQ(popConnection(forPropertyHandler), nullptr);
        closeProviderConnection(pooled);
    }
}

} // namespace
