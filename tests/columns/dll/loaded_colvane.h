// loaded_colvane.h - a fixture for tests of Colvane.dll through its exports:
// the DLL is loaded from beside the test program once per suite, and every
// test must leave no object alive (DllCanUnloadNow before and after).
#ifndef VESMER_TESTS_COLUMNS_LOADED_COLVANE_H
#define VESMER_TESTS_COLUMNS_LOADED_COLVANE_H

#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

class LoadedColvane : public ::testing::Test {
protected:
    using GetClassObjectFunction = HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **);
    using CanUnloadNowFunction = HRESULT(STDAPICALLTYPE *)();

    static void SetUpTestSuite()
    {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        wcscpy(wcsrchr(path, L'\\') + 1, L"Colvane.dll");
        module_ = LoadLibraryW(path);
        ASSERT_NE(module_, nullptr);
        getClassObject_ = reinterpret_cast<GetClassObjectFunction>(
            reinterpret_cast<void *>(GetProcAddress(module_, "DllGetClassObject")));
        canUnloadNow_ = reinterpret_cast<CanUnloadNowFunction>(
            reinterpret_cast<void *>(GetProcAddress(module_, "DllCanUnloadNow")));
        ASSERT_NE(getClassObject_, nullptr);
        ASSERT_NE(canUnloadNow_, nullptr);
    }

    static void TearDownTestSuite()
    {
        FreeLibrary(module_);
    }

    void SetUp() override
    {
        ASSERT_EQ(canUnloadNow_(), S_OK) << "an earlier test left an object alive";
    }

    void TearDown() override
    {
        EXPECT_EQ(canUnloadNow_(), S_OK) << "the test left an object alive";
    }

    // The class factory of `clsid`, or null after recording a failure.
    static IClassFactory *factoryOf(const CLSID &clsid)
    {
        IClassFactory *factory = nullptr;
        EXPECT_EQ(getClassObject_(clsid, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
        return factory;
    }

    static inline HMODULE module_ = nullptr;
    static inline GetClassObjectFunction getClassObject_ = nullptr;
    static inline CanUnloadNowFunction canUnloadNow_ = nullptr;
};

#endif
