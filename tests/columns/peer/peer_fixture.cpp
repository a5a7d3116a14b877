// peer_fixture.cpp - see peer_fixture.h.
#include "peer_fixture.h"

#include "common/memory.h"
#include "connection_pool.h"
#include "module_state.h"
#include "process_lifecycle.h"
#include "value_fetch.h"

namespace {

// Wraps each test in a private registry, a loopback server and Colvane's attach and detach, so
// settings go in before the attach and leak checks run after the detach.
const char SHARED_KEY[] = "Software\\Vesmer\\ShellExtensions";

std::wstring textOrNone(const wchar_t *text)
{
    return text != nullptr ? text : L"<none>";
}

} // namespace

std::string literalReply(const std::string &text)
{
    // "Old" becomes three lines: the column header ?a, the row "Old" in quotes, and the status #0.
    // The text goes in as it stands, with no escaping.
    return "?a\t\n\"" + text + "\"\t\n#0\n";
}

void PeerBackedColumns::SetUp()
{
    registry_ = std::make_unique<IsolatedRegistry>();
    storeText("HostName", L"127.0.0.1");
    storeNumber("Port", peer_.port());
    storeNumber("RetryMilliseconds", 10000);
    storeNumber("CacheMilliseconds", 60000);
    // Counted before the attach, so whatever the attach allocates must also be gone when TearDown
    // compares.
    blocksBefore_ = memLiveBlocks();
    colvaneProcessAttach();
}

void PeerBackedColumns::TearDown()
{
    // Both pools are emptied while Colvane is still attached, before the two leak checks.
    for (bool forPropertyHandler : {false, true}) {
        while (ProviderConnection *connection = popConnection(forPropertyHandler))
            closeProviderConnection(connection);
    }
    colvaneProcessDetach(false);
    resetFetchBackOff();
    EXPECT_EQ(moduleRefCount(), 0) << "an object is still alive";
    EXPECT_EQ(memLiveBlocks(), blocksBefore_) << "Colvane left blocks behind";
    registry_.reset();
}

void PeerBackedColumns::storeNumber(const char *name, DWORD value)
{
    storeRawValue(HKEY_CURRENT_USER, SHARED_KEY, name, REG_DWORD, registryDword(value));
}

void PeerBackedColumns::storeText(const char *name, const std::wstring &value)
{
    storeRawValue(HKEY_CURRENT_USER, SHARED_KEY, name, REG_SZ, registryText(value));
}

HRESULT PeerBackedColumns::fetch(const std::wstring &name, std::wstring *title, std::wstring *author)
{
    FileValues values = {};
    HRESULT result = fetchFileValues(name.c_str(), &values);
    if (title != nullptr)
        *title = textOrNone(values.texts[0]);
    if (author != nullptr)
        *author = textOrNone(values.texts[1]);
    // Comes last because the texts are copied out of values first.
    releaseFileValues(&values);
    return result;
}
