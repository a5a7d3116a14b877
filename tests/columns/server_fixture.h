// server_fixture.h - Colvane loaded into the test process (as DllMain would
// do it) against a development server of its own, with private settings.
#ifndef COLVANE_TESTS_SERVER_FIXTURE_H
#define COLVANE_TESTS_SERVER_FIXTURE_H

#include "isolated_registry.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>

// One server serves all tests of the suite (each test counts from a mark);
// a test that stops it starts it again.
class ServerBackedColumns : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Writes the Port setting (HKCU, the ColumnProvider key).
    void storePort(unsigned port);

    // A column provider from the class factory, as COM would get it.
    static IColumnProvider *makeProvider();

    // GetItemData for the file "C:\music\" + name; the text of a BSTR result
    // in *text. A VARIANT the call leaves untouched gives "<untouched>".
    static HRESULT itemText(IColumnProvider *provider, DWORD pid, const std::wstring &name,
                            std::wstring *text);

    // Closes every pooled connection, the one detach leaves open included.
    static void closePooledConnections();

    static TestServer *server_;
    std::unique_ptr<IsolatedRegistry> registry_;
    long blocksBefore_ = 0;   // before Colvane was attached
    long blocksAttached_ = 0; // right after: the settings
};

#endif
