// fixed_registry_rows_test.cpp - the table of fixed registry rows (which
// the installer's rows are generated from) names each face by the class id
// its factory serves. Writing and deleting them is tested through
// registration (registration_test.cpp, property_registration_test.cpp).
#include "colvane_ids.h"
#include "fixed_registry_rows.h"
#include "registry_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring clsidText(const CLSID &clsid)
{
    char text[GUID_TEXT_SIZE];
    formatGuidText(clsid, text);
    return std::wstring(text, text + GUID_TEXT_SIZE - 1);
}

TEST(FixedRegistryRows, EachFaceNamesItsClassAndItsServer)
{
    const struct {
        ColvaneFace face;
        CLSID clsid;
        const wchar_t *threadingModel;
    } faces[] = {
        {FACE_COLUMN_PROVIDER, CLSID_VesmerColumnProvider, L"Apartment"},
        {FACE_PROPERTY_HANDLER, CLSID_VesmerPropertyHandler, L"Both"},
        {FACE_PROPERTY_SHEET, CLSID_VesmerPropertySheet, L"Apartment"},
    };
    for (const auto &face : faces) {
        std::wstring classKey = L"CLSID\\" + clsidText(face.clsid);
        std::wstring serverKey = classKey + L"\\InProcServer32";
        bool named = false, server = false, threading = false;
        for (size_t i = 0; i < FIXED_REGISTRY_ROW_COUNT; ++i) {
            const FixedRegistryRow &row = FIXED_REGISTRY_ROWS[i];
            if (row.face != face.face)
                continue;
            std::wstring key = row.key;
            EXPECT_TRUE(key.find(L"{") == std::wstring::npos ||
                        key.find(clsidText(face.clsid)) != std::wstring::npos)
                << "a row of another class: " << std::string(key.begin(), key.end());
            named = named || (key == classKey && row.name == nullptr && row.text != nullptr);
            server = server || (key == serverKey && row.name == nullptr && row.text == nullptr);
            threading = threading || (key == serverKey && row.name != nullptr &&
                                      std::wstring(row.name) == L"ThreadingModel" &&
                                      std::wstring(row.text) == face.threadingModel);
        }
        EXPECT_TRUE(named && server && threading) << std::string(classKey.begin(), classKey.end());
    }
}

// The names `vesmer faces` reads are the keys the table writes.
TEST(FixedRegistryRows, NameTheKeysOfTheSharedNames)
{
    const struct {
        ColvaneFace face;
        std::wstring key;
    } keys[] = {
        {FACE_COLUMN_PROVIDER, COLUMN_HANDLER_KEY},
        {FACE_PROPERTY_SHEET, PROPERTY_SHEET_HANDLER_KEY},
        {FACE_PROPERTY_HANDLER, L"CLSID\\" + std::wstring(PROPERTY_HANDLER_CLSID_TEXT)},
    };
    EXPECT_EQ(std::wstring(PROPERTY_HANDLER_CLSID_TEXT), clsidText(CLSID_VesmerPropertyHandler));
    for (const auto &key : keys) {
        bool found = false;
        for (size_t i = 0; i < FIXED_REGISTRY_ROW_COUNT; ++i)
            found = found || (FIXED_REGISTRY_ROWS[i].face == key.face &&
                              std::wstring(FIXED_REGISTRY_ROWS[i].key) == key.key);
        EXPECT_TRUE(found) << std::string(key.key.begin(), key.key.end());
    }
}

} // namespace
