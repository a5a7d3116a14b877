// peer_fixture.h - Colvane loaded into the test process (as DllMain would
// do it) with private settings that point at a scripted server.
#ifndef COLVANE_TESTS_PEER_FIXTURE_H
#define COLVANE_TESTS_PEER_FIXTURE_H

#include "isolated_registry.h"
#include "scripted_peer.h"
#include "value_cache.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

// The reply to a select of one variable with one literal row.
std::string literalReply(const std::string &text);

class PeerBackedColumns : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stores a REG_DWORD or REG_SZ setting in the key shared by all faces
    // (HKCU\Software\Vesmer\ShellExtensions).
    static void storeNumber(const char *name, DWORD value);
    static void storeText(const char *name, const std::wstring &value);

    // The property handler's fetch of "name"; its texts in *title and
    // *author ("<none>" for no value).
    static HRESULT fetch(const std::wstring &name, std::wstring *title = nullptr,
                         std::wstring *author = nullptr);

    ScriptedPeer peer_;
    std::unique_ptr<IsolatedRegistry> registry_;
    long blocksBefore_ = 0;
};

#endif
