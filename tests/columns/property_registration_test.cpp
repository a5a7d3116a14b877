// property_registration_test.cpp - registering the property handler in a
// private registry: taking over the configured extensions with the handler
// found there kept as Chained, giving it back at unregistration, and
// leaving nothing behind when the registry or the schema registration
// refuses.
#include "common/memory.h"
#include "handler_settings.h"
#include "isolated_registry.h"
#include "property_lists.h"
#include "property_registration.h"
#include "registration.h"
#include "colvane_ids.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

const wchar_t HANDLERS[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers";
const wchar_t OURS[] = L"{832e44c7-fccc-4765-bf26-83b0dfeca641}";
const wchar_t SYSTEM_MP3[] = L"{aaaaaaaa-1111-2222-3333-444444444444}";
const wchar_t SYSTEM_FLAC[] = L"{bbbbbbbb-1111-2222-3333-444444444444}";
const wchar_t LATER_HANDLER[] = L"{cccccccc-1111-2222-3333-444444444444}";
const wchar_t CLASS_KEY[] = L"CLSID\\{832e44c7-fccc-4765-bf26-83b0dfeca641}";

// HKEY_CLASSES_ROOT of this process is a private key too, inside the
// private HKEY_CURRENT_USER.
class PrivateClasses {
public:
    PrivateClasses()
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &classes_,
                        nullptr);
        RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_);
    }
    ~PrivateClasses()
    {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegCloseKey(classes_);
    }

private:
    HKEY classes_ = nullptr;
};

std::wstring extensionKey(const wchar_t *extension)
{
    return std::wstring(HANDLERS) + L"\\" + extension;
}

// The REG_SZ value, "<none>" when missing, "<no key>" without the key.
std::wstring textValue(HKEY root, const std::wstring &keyPath, const wchar_t *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return L"<no key>";
    wchar_t text[512];
    DWORD size = sizeof text;
    DWORD type = 0;
    LONG read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(text), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ)
        return L"<none>";
    return std::wstring(text, size / sizeof(wchar_t)).c_str();
}

void setText(const std::wstring &keyPath, const wchar_t *text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                   static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void setExtensions(const std::wstring &list)
{
    storeRawValue(HKEY_CURRENT_USER, "Software\\Vesmer\\ShellExtensions\\PropertyHandler", "Extensions",
                  REG_MULTI_SZ, registryText(list));
}

std::wstring programPath()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

TEST(PropertyRegistration, TakesOverTheConfiguredTypesAndGivesThemBack)
{
    IsolatedRegistry registry;
    PrivateClasses classes;
    setText(extensionKey(L".mp3"), SYSTEM_MP3);
    setText(extensionKey(L".flac"), SYSTEM_FLAC);
    // Names without a leading "." or with a "\" are not taken.
    setExtensions(std::wstring(L".mp3\0.new\0bad\0.x\\y\0", 19));

    HINSTANCE module = GetModuleHandleW(nullptr);
    ASSERT_EQ(registerPropertyHandler(module), S_OK);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp3"), nullptr), OURS);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp3"), L"Chained"), SYSTEM_MP3);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".new"), nullptr), OURS);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".new"), L"Chained"), L"<none>");
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".flac"), nullptr), SYSTEM_FLAC)
        << "not configured";
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L"bad"), nullptr), L"<no key>");
    std::wstring serverKey = std::wstring(CLASS_KEY) + L"\\InProcServer32";
    EXPECT_EQ(textValue(HKEY_CLASSES_ROOT, serverKey, nullptr), programPath());
    EXPECT_EQ(textValue(HKEY_CLASSES_ROOT, serverKey, L"ThreadingModel"), L"Both");

    // A second registration keeps the handler found the first time.
    ASSERT_EQ(registerPropertyHandler(module), S_OK);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp3"), L"Chained"), SYSTEM_MP3);

    // Unregistration restores every type registered, whatever the setting
    // says by then.
    setExtensions(std::wstring(L".flac\0", 6));
    ASSERT_EQ(unregisterPropertyHandler(module), S_OK);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp3"), nullptr), SYSTEM_MP3);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp3"), L"Chained"), L"<none>");
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".flac"), nullptr), SYSTEM_FLAC);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".new"), nullptr), L"<no key>");
    EXPECT_EQ(textValue(HKEY_CLASSES_ROOT, CLASS_KEY, nullptr), L"<no key>");
}

// Another chaining handler installed after Colvane (naming Colvane as the
// one before it) stays the current handler through a second registration
// and through unregistration, on a type that had a handler before Colvane
// and on one that had none; Colvane's Chained stays what it was.
TEST(PropertyRegistration, HandlerInstalledLaterStaysCurrent)
{
    IsolatedRegistry registry;
    PrivateClasses classes;
    setText(extensionKey(L".mp3"), SYSTEM_MP3);
    setExtensions(std::wstring(L".mp3\0.e7\0", 9));
    HINSTANCE module = GetModuleHandleW(nullptr);
    ASSERT_EQ(registerPropertyHandler(module), S_OK);
    setText(extensionKey(L".mp3"), LATER_HANDLER);
    setText(extensionKey(L".e7"), LATER_HANDLER);

    ASSERT_EQ(registerPropertyHandler(module), S_OK);
    struct Expected {
        const wchar_t *extension;
        const wchar_t *chained;
    } types[] = {{L".mp3", SYSTEM_MP3}, {L".e7", L"<none>"}};
    for (const Expected &type : types) {
        EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(type.extension), nullptr), LATER_HANDLER)
            << type.extension;
        EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(type.extension), L"Chained"), type.chained)
            << type.extension;
    }

    ASSERT_EQ(unregisterPropertyHandler(module), S_OK);
    for (const Expected &type : types)
        EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(type.extension), nullptr), LATER_HANDLER)
            << type.extension;
    EXPECT_EQ(textValue(HKEY_CLASSES_ROOT, CLASS_KEY, nullptr), L"<no key>");

    // Once Colvane is current again, unregistering gives the type back to
    // the handler it chained to, or to none.
    setText(extensionKey(L".mp3"), OURS);
    setText(extensionKey(L".e7"), OURS);
    ASSERT_EQ(unregisterPropertyHandler(module), S_OK);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp3"), nullptr), SYSTEM_MP3);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".e7"), nullptr), L"<no key>");
}

// The Extensions value as a user may have written it: a REG_SZ list, an
// empty list (no type at all), names too long to be a type.
TEST(PropertyRegistration, ExtensionsAsTheUserMeantThem)
{
    IsolatedRegistry registry;
    PrivateClasses classes;
    std::wstring overlong = L"." + std::wstring(199, L'x');
    struct Case {
        const char *what;
        DWORD type;
        std::wstring stored;
        std::wstring expected; // the list read, each name with its NUL
    } cases[] = {
        {"a REG_SZ of one name", REG_SZ, L".mp3", std::wstring(L".mp3\0", 5)},
        {"a REG_SZ list", REG_SZ, L".mp3; .flac,.ogg .wav", std::wstring(L".mp3\0.flac\0.ogg\0.wav\0", 21)},
        {"an empty REG_MULTI_SZ", REG_MULTI_SZ, std::wstring(L"\0", 1), L""},
        {"an empty REG_SZ", REG_SZ, L"", L""},
        {"an overlong name is refused", REG_MULTI_SZ, L".mp3" + std::wstring(1, L'\0') + overlong + L'\0',
         std::wstring(L".mp3\0", 5)},
        {"only refused names: no type", REG_MULTI_SZ, overlong + L'\0' + L"bad" + L'\0', L""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        registry.clear();
        storeRawValue(HKEY_CURRENT_USER, "Software\\Vesmer\\ShellExtensions\\PropertyHandler", "Extensions",
                      c.type, registryText(c.stored));
        wchar_t *list = readHandlerExtensions();
        ASSERT_NE(list, nullptr);
        std::wstring read;
        for (const wchar_t *name = list; *name != L'\0'; name += wcslen(name) + 1)
            read += std::wstring(name) + L'\0';
        memFree(list);
        EXPECT_EQ(read, c.expected);

        ASSERT_EQ(registerPropertyHandler(GetModuleHandleW(nullptr)), S_OK);
        EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp4"), nullptr), L"<no key>")
            << "no default type is taken over";
        EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(overlong.substr(0, 100).c_str()), nullptr),
                  L"<no key>");
        ASSERT_EQ(unregisterPropertyHandler(GetModuleHandleW(nullptr)), S_OK);
    }
}

TEST(PropertyRegistration, RefusedRegistrationLeavesNothingBehind)
{
    IsolatedRegistry registry;
    PrivateClasses classes;
    // Wine checks no access rights on registry keys, so the refusal comes
    // from a volatile PropertyHandlers key: the second type's key cannot be
    // made under it, after the first type has been taken over.
    HKEY handlers = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, HANDLERS, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &handlers, nullptr),
              ERROR_SUCCESS);
    HKEY mp3 = nullptr;
    ASSERT_EQ(RegCreateKeyExW(handlers, L".mp3", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &mp3, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(mp3);
    RegCloseKey(handlers);
    setText(extensionKey(L".mp3"), SYSTEM_MP3);
    setExtensions(std::wstring(L".mp3\0.new\0", 10));

    HRESULT result = registerPropertyHandler(GetModuleHandleW(nullptr));
    EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE));
    EXPECT_EQ(textValue(HKEY_CLASSES_ROOT, CLASS_KEY, nullptr), L"<no key>");
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp3"), nullptr), SYSTEM_MP3);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp3"), L"Chained"), L"<none>");
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".new"), nullptr), L"<no key>");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, HANDLERS);
}

// A type Windows keeps for itself (a value of SystemPropertyHandlers) is
// never taken over: its PropertyHandlers key would not be used. Neither a
// key with a handler nor a missing key is touched, at registration or after.
TEST(PropertyRegistration, LeavesTheTypesWindowsKeepsAlone)
{
    IsolatedRegistry registry;
    PrivateClasses classes;
    const char systemHandlers[] =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\SystemPropertyHandlers";
    storeRawValue(HKEY_LOCAL_MACHINE, systemHandlers, ".mp3", REG_SZ, registryText(SYSTEM_MP3));
    storeRawValue(HKEY_LOCAL_MACHINE, systemHandlers, ".wav", REG_SZ, registryText(SYSTEM_FLAC));
    setText(extensionKey(L".mp3"), SYSTEM_MP3);
    setExtensions(std::wstring(L".mp3\0.wav\0.new\0", 15));

    HINSTANCE module = GetModuleHandleW(nullptr);
    ASSERT_EQ(registerPropertyHandler(module), S_OK);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp3"), nullptr), SYSTEM_MP3);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp3"), L"Chained"), L"<none>");
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".wav"), nullptr), L"<no key>");
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".new"), nullptr), OURS) << "the others are taken";

    ASSERT_EQ(unregisterPropertyHandler(module), S_OK);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp3"), nullptr), SYSTEM_MP3);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".wav"), nullptr), L"<no key>");
}

// The column handler's registration fails when a key of it cannot be
// written (here InProcServer32, under a volatile class key), instead of
// reporting success with the old registration left in place.
TEST(ColumnHandlerRegistration, RefusedKeyIsReported)
{
    IsolatedRegistry registry;
    PrivateClasses classes;
    char clsid[GUID_TEXT_SIZE];
    formatGuidText(CLSID_VesmerColumnProvider, clsid);
    std::wstring classKey = L"CLSID\\" + std::wstring(clsid, clsid + strlen(clsid));
    HINSTANCE module = GetModuleHandleW(nullptr);
    ASSERT_EQ(registerColumnHandler(module), S_OK);
    EXPECT_EQ(textValue(HKEY_CLASSES_ROOT, classKey + L"\\InProcServer32", nullptr), programPath());
    ASSERT_EQ(unregisterColumnHandler(), S_OK);

    HKEY volatileKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, classKey.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(volatileKey);
    EXPECT_EQ(registerColumnHandler(module), HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE));
    EXPECT_EQ(textValue(HKEY_CLASSES_ROOT, classKey + L"\\InProcServer32", nullptr), L"<no key>");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, classKey.c_str());
}

// Unregistering the column handler reports a key it could not delete
// (here the column-handler key, which holds a key of someone else's)
// instead of answering S_OK.
TEST(ColumnHandlerRegistration, RefusedDeleteIsReported)
{
    IsolatedRegistry registry;
    PrivateClasses classes;
    char clsid[GUID_TEXT_SIZE];
    formatGuidText(CLSID_VesmerColumnProvider, clsid);
    std::wstring handlerKey =
        L"Folder\\shellex\\ColumnHandlers\\" + std::wstring(clsid, clsid + strlen(clsid));
    ASSERT_EQ(registerColumnHandler(GetModuleHandleW(nullptr)), S_OK);
    HKEY foreignKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (handlerKey + L"\\Foreign").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &foreignKey, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(foreignKey);
    EXPECT_TRUE(FAILED(unregisterColumnHandler()));
    RegDeleteTreeW(HKEY_CLASSES_ROOT, handlerKey.c_str());
    EXPECT_EQ(unregisterColumnHandler(), S_OK);
}

// A stand-in for the property system's schema functions: answers what it
// is told and counts the calls.
struct SchemaDouble {
    static HRESULT answer;
    static int registrations;
    static int unregistrations;
    static HRESULT WINAPI registerSchema(PCWSTR)
    {
        ++registrations;
        return answer;
    }
    static HRESULT WINAPI unregisterSchema(PCWSTR)
    {
        ++unregistrations;
        return S_OK;
    }
};
HRESULT SchemaDouble::answer = S_OK;
int SchemaDouble::registrations = 0;
int SchemaDouble::unregistrations = 0;

// Only S_OK registers: a truncated schema (some descriptions failed, still
// a success code) fails with E_FAIL and is rolled back like any failure,
// the descriptions it did register included.
TEST(PropertyRegistration, SchemaRegistrationThatIsNotSOkFailsAndRollsBack)
{
    const struct {
        HRESULT answer;
        HRESULT expected;
        int unregistrations; // the rollback's
    } cases[] = {
        {S_OK, S_OK, 0},
        {INPLACE_S_TRUNCATED, E_FAIL, 1},
        {S_FALSE, E_FAIL, 1},
        {E_ACCESSDENIED, E_ACCESSDENIED, 0},
    };
    const PropertySchemaFunctions schemaDouble = {SchemaDouble::registerSchema,
                                                  SchemaDouble::unregisterSchema};
    HINSTANCE module = GetModuleHandleW(nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "schema answers 0x" << c.answer);
        IsolatedRegistry registry;
        PrivateClasses classes;
        setText(extensionKey(L".mp3"), SYSTEM_MP3);
        setExtensions(std::wstring(L".mp3\0.new\0", 10));
        SchemaDouble::answer = c.answer;
        SchemaDouble::registrations = 0;
        SchemaDouble::unregistrations = 0;

        EXPECT_EQ(registerPropertyHandler(module, schemaDouble), c.expected);
        EXPECT_EQ(SchemaDouble::registrations, 1);
        EXPECT_EQ(SchemaDouble::unregistrations, c.unregistrations);
        if (SUCCEEDED(c.expected)) {
            EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp3"), nullptr), OURS);
            ASSERT_EQ(unregisterPropertyHandler(module, schemaDouble), S_OK);
        }
        EXPECT_EQ(textValue(HKEY_CLASSES_ROOT, CLASS_KEY, nullptr), L"<no key>");
        EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp3"), nullptr), SYSTEM_MP3);
        EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".mp3"), L"Chained"), L"<none>");
        EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, extensionKey(L".new"), nullptr), L"<no key>");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, HANDLERS);
    }
}

// Every key and value under the key, one "path|name=type:text" line each
// (texts as UTF-16, in the registry's order); empty when it is not there.
std::wstring describeTree(HKEY root, const std::wstring &path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return L"";
    std::wstring description;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        wchar_t data[2048] = {};
        DWORD size = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE *>(data),
                          &size) != ERROR_SUCCESS)
            break;
        description += path + L"|" + name + L"=" + std::to_wstring(type) + L":" +
                       std::wstring(data, size / sizeof(wchar_t)) + L"\n";
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        description += path + L"\\" + name + L"\\\n" + describeTree(root, path + L"\\" + name);
    }
    RegCloseKey(key);
    return description;
}

// The keys of HKCR that hold the lists of the tests' types.
std::wstring describeLists()
{
    std::wstring description;
    for (const wchar_t *path : {L"*", L".mp3", L"VLC.mp3", L".flac", L".new", L"SystemFileAssociations"})
        description += describeTree(HKEY_CLASSES_ROOT, path);
    return description;
}

void setClassesText(const wchar_t *keyPath, const wchar_t *name, const wchar_t *text)
{
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CLASSES_ROOT, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                   static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Three types as a machine may have them: .mp3 with a ProgID that carries
// its own FullDetails and a perceived type whose PreviewDetails it
// inherits; .flac with a FullDetails of its own that already names one of
// the two; .new with nothing, inheriting "*"'s lists.
void makeTypesWithLists()
{
    setClassesText(L"*", L"InfoTip", L"prop:System.ItemTypeText;System.Size");
    setClassesText(L"*", L"FullDetails", L"prop:System.PropGroup.FileSystem;System.ItemNameDisplay");
    setClassesText(L".mp3", nullptr, L"VLC.mp3");
    setClassesText(L".mp3", L"PerceivedType", L"audio");
    setClassesText(L"VLC.mp3", L"FullDetails", L"prop:System.Title;System.Music.Artist");
    setClassesText(L"SystemFileAssociations\\audio", L"PreviewDetails",
                   L"prop:System.Music.Artist;*System.Media.Duration");
    setClassesText(L".flac", nullptr, L"");
    setClassesText(L"SystemFileAssociations\\.flac", L"FullDetails", L"prop:Vesmer.Title;System.Title");
}

// FullDetails, PreviewDetails and InfoTip gain the two names where the
// property system reads each type's list, keeping what was there in its
// order; registering again changes nothing, and unregistering puts back
// exactly what was there before.
TEST(PropertyRegistration, AddsTheDetailsListsWhereTheyAreReadAndRestoresThemExactly)
{
    IsolatedRegistry registry;
    PrivateClasses classes;
    makeTypesWithLists();
    setExtensions(std::wstring(L".mp3\0.flac\0.new\0", 16));
    const std::wstring before = describeLists();

    HINSTANCE module = GetModuleHandleW(nullptr);
    ASSERT_EQ(registerPropertyHandler(module), S_OK);
    const wchar_t *const ours = L";Vesmer.Title;Vesmer.Author";
    const struct {
        const wchar_t *key;
        const wchar_t *list;
        std::wstring expected;
    } cases[] = {
        {L"VLC.mp3", L"FullDetails", std::wstring(L"prop:System.Title;System.Music.Artist") + ours},
        {L"SystemFileAssociations\\.mp3", L"FullDetails", L"<none>"},
        {L"SystemFileAssociations\\.mp3", L"PreviewDetails",
         std::wstring(L"prop:System.Music.Artist;*System.Media.Duration") + ours},
        {L"SystemFileAssociations\\.mp3", L"InfoTip",
         std::wstring(L"prop:System.ItemTypeText;System.Size") + ours},
        {L"SystemFileAssociations\\.flac", L"FullDetails", L"prop:Vesmer.Title;System.Title;Vesmer.Author"},
        {L"SystemFileAssociations\\.flac", L"PreviewDetails", L"prop:Vesmer.Title;Vesmer.Author"},
        {L"SystemFileAssociations\\.new", L"FullDetails",
         std::wstring(L"prop:System.PropGroup.FileSystem;System.ItemNameDisplay") + ours},
        {L"SystemFileAssociations\\.new", L"InfoTip",
         std::wstring(L"prop:System.ItemTypeText;System.Size") + ours},
        {L"*", L"InfoTip", L"prop:System.ItemTypeText;System.Size"},
        {L"SystemFileAssociations\\audio", L"PreviewDetails",
         L"prop:System.Music.Artist;*System.Media.Duration"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(textValue(HKEY_CLASSES_ROOT, c.key, c.list), c.expected)
            << "HKCR\\" << c.key << " " << c.list;
    const std::wstring registered = describeLists();

    ASSERT_EQ(registerPropertyHandler(module), S_OK);
    EXPECT_EQ(describeLists(), registered) << "registering again changes nothing";

    ASSERT_EQ(unregisterPropertyHandler(module), S_OK);
    EXPECT_EQ(describeLists(), before);
    EXPECT_EQ(textValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vesmer\\Colvane\\PropertyLists", nullptr),
              L"<no key>");
}

// Both architectures' registrations share the lists: the second writes
// nothing, unregistering one keeps them for the other, and the last one
// restores them. A list changed since loses only the two names.
TEST(PropertyRegistration, BothArchitecturesShareTheListsAndTheLastOneRestoresThem)
{
    IsolatedRegistry registry;
    PrivateClasses classes;
    makeTypesWithLists();
    setText(extensionKey(L".mp3"), OURS);
    setText(extensionKey(L".new"), OURS);
    const std::wstring extensions(L".mp3\0.new\0", 11);
    const std::wstring before = describeLists();

    ASSERT_EQ(addVesmerToPropertyLists(extensions.c_str(), L"x86"), ERROR_SUCCESS);
    const std::wstring registered = describeLists();
    EXPECT_NE(registered, before);
    ASSERT_EQ(addVesmerToPropertyLists(extensions.c_str(), L"x64"), ERROR_SUCCESS);
    EXPECT_EQ(describeLists(), registered) << "each entry is written once";
    ASSERT_EQ(removeVesmerFromPropertyLists(L"x86"), ERROR_SUCCESS);
    EXPECT_EQ(describeLists(), registered) << "kept while x64 is registered";
    ASSERT_EQ(removeVesmerFromPropertyLists(L"x64"), ERROR_SUCCESS);
    EXPECT_EQ(describeLists(), before);

    ASSERT_EQ(addVesmerToPropertyLists(extensions.c_str(), L"x64"), ERROR_SUCCESS);
    setClassesText(L"VLC.mp3", L"FullDetails",
                   L"prop:System.Title;Vesmer.Title;Vesmer.Author;System.Comment");
    ASSERT_EQ(removeVesmerFromPropertyLists(L"x64"), ERROR_SUCCESS);
    EXPECT_EQ(textValue(HKEY_CLASSES_ROOT, L"VLC.mp3", L"FullDetails"), L"prop:System.Title;System.Comment");
    EXPECT_EQ(textValue(HKEY_CLASSES_ROOT, L"SystemFileAssociations\\.new", L"FullDetails"), L"<no key>");
}

} // namespace
