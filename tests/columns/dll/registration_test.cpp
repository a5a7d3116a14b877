// registration_test.cpp - registering Colvane.dll for real with regsvr32.
#include "colvane_ids.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

namespace {

std::wstring programFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    *wcsrchr(path, L'\\') = L'\0';
    return path;
}

// Runs regsvr32 silently in `folder`; its exit code.
DWORD runRegsvr32(const std::wstring &arguments, const std::wstring &folder)
{
    std::wstring commandLine = L"regsvr32.exe /s " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &process))
        return static_cast<DWORD>(-1);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

std::string clsidText()
{
    char text[GUID_TEXT_SIZE];
    formatGuidText(CLSID_VesmerColumnProvider, text);
    return text;
}

// Every value and subkey of the key, as "name=type:data" and "key\" lines;
// "absent" when the key does not exist.
std::string describeKey(const std::string &path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "absent";
    std::string description;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameLength = sizeof name;
        BYTE data[4096];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        description += std::string(name) + "=" + std::to_string(type) + ":" +
                       std::string(reinterpret_cast<char *>(data), dataSize) + "\n";
    }
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameLength = sizeof name;
        if (RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        description += std::string(name) + "\\\n";
    }
    RegCloseKey(key);
    return description;
}

std::map<std::string, std::string> registrationState()
{
    std::string clsid = clsidText();
    return {
        {"class", describeKey("CLSID\\" + clsid)},
        {"server", describeKey("CLSID\\" + clsid + "\\InProcServer32")},
        {"handler", describeKey("Folder\\shellex\\ColumnHandlers\\" + clsid)},
    };
}

std::string ansiPath(const std::wstring &path)
{
    char text[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, text, MAX_PATH, nullptr, nullptr);
    return text;
}

class Registration : public ::testing::Test {
protected:
    void TearDown() override
    {
        runRegsvr32(L"/u Colvane.dll", programFolder());
    }
};

TEST_F(Registration, WritesExactlyTheKeysAndValuesAndIsIdempotent)
{
    std::wstring folder = programFolder();
    std::string dllPath = ansiPath(folder + L"\\Colvane.dll");
    // The REG_SZ data as stored: the text and its NUL.
    std::map<std::string, std::string> expected = {
        {"class", "=1:VesmerLib ColumnProvider Class" + std::string(1, '\0') + "\nInProcServer32\\\n"},
        {"server", "=1:" + dllPath + std::string(1, '\0') + "\nThreadingModel=1:Apartment" +
                       std::string(1, '\0') + "\n"},
        {"handler", ""},
    };

    ASSERT_EQ(runRegsvr32(L"Colvane.dll", folder), 0u);
    EXPECT_EQ(registrationState(), expected);
    ASSERT_EQ(runRegsvr32(L"Colvane.dll", folder), 0u);
    EXPECT_EQ(registrationState(), expected) << "registering twice changes nothing";

    ASSERT_EQ(runRegsvr32(L"/u Colvane.dll", folder), 0u);
    std::map<std::string, std::string> absent = {
        {"class", "absent"}, {"server", "absent"}, {"handler", "absent"}};
    EXPECT_EQ(registrationState(), absent);
    EXPECT_EQ(runRegsvr32(L"/u Colvane.dll", folder), 0u) << "unregistering with nothing registered succeeds";
    EXPECT_EQ(registrationState(), absent);
}

TEST_F(Registration, RecordsTheFullPathHoweverTheFileWasNamed)
{
    std::wstring folder = programFolder();
    std::string dllPath = ansiPath(folder + L"\\Colvane.dll");
    std::wstring parent = folder.substr(0, folder.rfind(L'\\'));
    std::wstring leaf = folder.substr(folder.rfind(L'\\') + 1);
    struct Case {
        std::wstring argument;
        std::wstring workingFolder;
    } cases[] = {
        {L"Colvane.dll", folder},
        {L".\\" + leaf + L"\\..\\" + leaf + L"\\Colvane.dll", parent},
        {L"\"" + folder + L"\\Colvane.dll\"", parent},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(runRegsvr32(c.argument, c.workingFolder), 0u);
        std::string server = registrationState()["server"];
        EXPECT_EQ(server.substr(0, server.find('\n')), "=1:" + dllPath + std::string(1, '\0'));
    }
}

// The default value or a named value of a key under HKCR, read as UTF-16;
// "absent" when there is no such REG_SZ value.
std::wstring wideTextValue(const std::string &path, const wchar_t *name)
{
    std::wstring widePath(path.begin(), path.end());
    wchar_t text[4096];
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_CLASSES_ROOT, widePath.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return L"absent";
    return text;
}

bool copyBeside(const std::wstring &from, const std::wstring &folder, const wchar_t *file)
{
    return CopyFileW((from + L"\\" + file).c_str(), (folder + L"\\" + file).c_str(), FALSE) != 0;
}

// A folder whose name has letters outside the ANSI code page: the path COM
// is given must be the real one, not one with "?" in their place.
TEST_F(Registration, RecordsAPathOutsideTheAnsiCodePage)
{
    const std::wstring folder = L"C:\\Colvane \u0416\u0443\u043a";
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(copyBeside(programFolder(), folder, L"Colvane.dll"));
    ASSERT_TRUE(copyBeside(programFolder(), folder, L"VesmerLib.dll"));
    std::wstring dllPath = folder + L"\\Colvane.dll";
    std::string serverKey = "CLSID\\" + clsidText() + "\\InProcServer32";

    ASSERT_EQ(runRegsvr32(L"\"" + dllPath + L"\"", folder), 0u);
    EXPECT_TRUE(wideTextValue(serverKey, nullptr) == dllPath) << "InProcServer32 is not the file's path";
    EXPECT_TRUE(wideTextValue(serverKey, L"ThreadingModel") == L"Apartment");
    EXPECT_TRUE(wideTextValue("CLSID\\" + clsidText(), nullptr) == L"VesmerLib ColumnProvider Class");

    EXPECT_EQ(runRegsvr32(L"/u \"" + dllPath + L"\"", folder), 0u);
    EXPECT_TRUE(wideTextValue(serverKey, nullptr) == L"absent");
    DeleteFileW(dllPath.c_str());
    DeleteFileW((folder + L"\\VesmerLib.dll").c_str());
    RemoveDirectoryW(folder.c_str());
}

// The "Vesmer" tab: its class with the module's UTF-16 path, and the
// handler key for every file type; all of it gone after /u.
TEST_F(Registration, RegistersTheVesmerTabForEveryFileType)
{
    std::wstring folder = programFolder();
    char clsid[GUID_TEXT_SIZE];
    formatGuidText(CLSID_VesmerPropertySheet, clsid);
    std::string classKey = std::string("CLSID\\") + clsid;
    std::string nul(1, '\0');
    ASSERT_EQ(runRegsvr32(L"Colvane.dll", folder), 0u);
    EXPECT_EQ(describeKey(classKey), "=1:VesmerLib PropertySheet Class" + nul + "\nInProcServer32\\\n");
    EXPECT_EQ(describeKey(classKey + "\\InProcServer32"), "=1:" + ansiPath(folder + L"\\Colvane.dll") + nul +
                                                              "\nThreadingModel=1:Apartment" + nul + "\n");
    EXPECT_EQ(describeKey("*\\shellex\\PropertySheetHandlers\\Vesmer"),
              "=1:" + std::string(clsid) + nul + "\n");

    ASSERT_EQ(runRegsvr32(L"/u Colvane.dll", folder), 0u);
    EXPECT_EQ(describeKey(classKey), "absent");
    EXPECT_EQ(describeKey("*\\shellex\\PropertySheetHandlers\\Vesmer"), "absent");
}

// The output of `vesmer faces` (tab-separated lines), run from `folder`.
std::string vesmerFaces(const std::wstring &folder)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return "<no pipe>";
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::wstring commandLine = L"\"" + folder + L"\\vesmer.exe\" faces";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                  folder.c_str(), &startup, &process);
    CloseHandle(writeEnd);
    std::string output;
    char buffer[4096];
    DWORD got = 0;
    while (started && ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got != 0)
        output.append(buffer, got);
    CloseHandle(readEnd);
    if (!started)
        return "<not started>";
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return output;
}

// The line of `vesmer faces` for one extension, without its end.
std::string facesLine(const std::string &output, const std::string &extension)
{
    size_t at = output.find("\n" + extension + "\t");
    if (at == std::string::npos)
        return "<no line>";
    size_t end = output.find_first_of("\r\n", at + 1);
    return output.substr(at + 1, end - at - 1);
}

const wchar_t HANDLERS_KEY[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers";
const wchar_t LOCKED_EXTENSION[] = L".mkv";
const char SYSTEM_HANDLER[] = "{cccccccc-1111-2222-3333-444444444444}";

// An extension key that belongs to the system and may only be read (as
// TrustedInstaller's keys of Windows 10 and 11 are for an administrator);
// made with the system's handler and unlocked and removed again at the end.
class LockedExtensionKey {
public:
    LockedExtensionKey()
    {
        std::wstring path = std::wstring(HANDLERS_KEY) + L"\\" + LOCKED_EXTENSION;
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(SYSTEM_HANDLER),
                       sizeof SYSTEM_HANDLER);
        // Everyone may read the key and change its permissions, nothing else.
        locked_ = setSecurity(key, L"D:P(A;;KRWD;;;WD)");
        RegCloseKey(key);
    }
    ~LockedExtensionKey()
    {
        std::wstring path = std::wstring(HANDLERS_KEY) + L"\\" + LOCKED_EXTENSION;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
            setSecurity(key, L"D:(A;;KA;;;WD)");
            RegCloseKey(key);
        }
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    }
    LockedExtensionKey(const LockedExtensionKey &) = delete;
    LockedExtensionKey &operator=(const LockedExtensionKey &) = delete;

    // Whether writing was really refused (the registry checks the rights).
    bool locked() const
    {
        HKEY key = nullptr;
        std::wstring path = std::wstring(HANDLERS_KEY) + L"\\" + LOCKED_EXTENSION;
        LONG error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key);
        if (error == ERROR_SUCCESS)
            RegCloseKey(key);
        return locked_ && error == ERROR_ACCESS_DENIED;
    }

private:
    static bool setSecurity(HKEY key, const wchar_t *descriptor)
    {
        PSECURITY_DESCRIPTOR security = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor, SDDL_REVISION_1, &security,
                                                                  nullptr))
            return false;
        bool set = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                     security) == ERROR_SUCCESS;
        LocalFree(security);
        return set;
    }

    bool locked_ = false;
};

std::string handlerOf(const wchar_t *extension, const wchar_t *valueName)
{
    std::wstring path = std::wstring(HANDLERS_KEY) + L"\\" + extension;
    char text[256];
    DWORD size = sizeof text;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, std::string(path.begin(), path.end()).c_str(),
                     valueName == nullptr ? nullptr
                                          : std::string(valueName, valueName + wcslen(valueName)).c_str(),
                     RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return "<none>";
    return text;
}

// Whether this Windows has a property system, judged as Colvane does:
// propsys.dll loads from the system folder. The registration tests run a
// second time with Wine's propsys.dll disabled (tests/columns/CMakeLists.txt).
bool hasPropertySystem()
{
    wchar_t path[MAX_PATH];
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    wcscpy(path + length, L"\\propsys.dll");
    HMODULE library = LoadLibraryW(path);
    if (library != nullptr)
        FreeLibrary(library);
    return library != nullptr;
}

// A type whose key may not be written is left to its handler: regsvr32
// still succeeds, the other types are taken over, `vesmer faces` calls the
// locked one "Properties tab only", and unregistration leaves it alone.
TEST_F(Registration, ALockedFileTypeIsLeftToItsHandlerAndServedByTheTab)
{
    if (!hasPropertySystem())
        GTEST_SKIP() << "no property system: no property handler to leave a type to";
    std::wstring folder = programFolder();
    LockedExtensionKey locked;
    ASSERT_TRUE(locked.locked()) << "the registry did not refuse writing the locked key";

    ASSERT_EQ(runRegsvr32(L"Colvane.dll", folder), 0u);
    EXPECT_EQ(handlerOf(LOCKED_EXTENSION, nullptr), SYSTEM_HANDLER);
    EXPECT_EQ(handlerOf(LOCKED_EXTENSION, L"Chained"), "<none>");
    const std::string ours = "{832e44c7-fccc-4765-bf26-83b0dfeca641}";
    EXPECT_EQ(handlerOf(L".mp4", nullptr), ours) << "the other types are still taken over";

    std::string faces = vesmerFaces(folder);
    EXPECT_EQ(facesLine(faces, ".mkv"), ".mkv\tProperties tab only\t" + std::string(SYSTEM_HANDLER)) << faces;
    EXPECT_EQ(facesLine(faces, ".mp4"), ".mp4\tproperty handler\t" + ours) << faces;

    ASSERT_EQ(runRegsvr32(L"/u Colvane.dll", folder), 0u);
    EXPECT_EQ(handlerOf(LOCKED_EXTENSION, nullptr), SYSTEM_HANDLER);
    EXPECT_EQ(handlerOf(L".mp4", nullptr), "<none>");
    faces = vesmerFaces(folder);
    EXPECT_EQ(facesLine(faces, ".mkv"),
              ".mkv\tnone (Colvane is not registered)\t" + std::string(SYSTEM_HANDLER))
        << faces;
}

// Without a property system (Windows XP and Server 2003) regsvr32 registers
// the column provider and the tab and succeeds; the property handler's class
// and types are left out, `vesmer faces` says why, and /u removes it all.
TEST_F(Registration, WithoutAPropertySystemTheColumnsAndTheTabAreRegistered)
{
    const char *overrides = getenv("WINEDLLOVERRIDES");
    bool disabled = overrides != nullptr && strstr(overrides, "propsys=d") != nullptr;
    if (hasPropertySystem()) {
        ASSERT_FALSE(disabled) << "propsys.dll loads although Wine was told to disable it";
        GTEST_SKIP() << "this Windows has a property system; the run with propsys.dll disabled tests this";
    }
    std::wstring folder = programFolder();
    char handlerClsid[GUID_TEXT_SIZE];
    formatGuidText(CLSID_VesmerPropertyHandler, handlerClsid);
    const std::string tab = "*\\shellex\\PropertySheetHandlers\\Vesmer";
    const std::string noPropertySystem = "\tcolumn provider and Properties tab (no property system)\t";

    ASSERT_EQ(runRegsvr32(L"Colvane.dll", folder), 0u);
    EXPECT_EQ(registrationState()["handler"], "") << "the column provider is registered";
    EXPECT_NE(describeKey(tab), "absent");
    EXPECT_EQ(describeKey(std::string("CLSID\\") + handlerClsid), "absent");
    EXPECT_EQ(handlerOf(L".mp3", nullptr), "<none>");
    std::string faces = vesmerFaces(folder);
    EXPECT_EQ(facesLine(faces, ".mp3"), ".mp3" + noPropertySystem) << faces;
    EXPECT_EQ(facesLine(faces, ".mkv"), ".mkv" + noPropertySystem) << faces;
    // The installer's part (DllInstall) succeeds too, and takes over no type.
    EXPECT_EQ(runRegsvr32(L"/n /i:machine Colvane.dll", folder), 0u);
    EXPECT_EQ(handlerOf(L".mp3", nullptr), "<none>");
    EXPECT_EQ(runRegsvr32(L"/u /n /i:machine Colvane.dll", folder), 0u);

    ASSERT_EQ(runRegsvr32(L"/u Colvane.dll", folder), 0u);
    EXPECT_EQ(registrationState()["handler"], "absent");
    EXPECT_EQ(describeKey(tab), "absent");
    faces = vesmerFaces(folder);
    EXPECT_EQ(facesLine(faces, ".mp3"), ".mp3\tnone (Colvane is not registered)\t") << faces;
}

// A type Windows keeps for itself (a value of SystemPropertyHandlers in the
// prefix): regsvr32 leaves its PropertyHandlers key alone and `vesmer
// faces` says that only the tab serves it, and why.
// The value SystemPropertyHandlers\.wav with the system's handler, written
// into the prefix while it lives.
class TypeWindowsKeeps {
public:
    TypeWindowsKeeps()
    {
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, SYSTEM_HANDLERS_KEY, ".wav", REG_SZ, SYSTEM_HANDLER,
                        sizeof SYSTEM_HANDLER);
    }
    ~TypeWindowsKeeps()
    {
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, SYSTEM_HANDLERS_KEY, ".wav");
    }
    TypeWindowsKeeps(const TypeWindowsKeeps &) = delete;
    TypeWindowsKeeps &operator=(const TypeWindowsKeeps &) = delete;

private:
    static constexpr const char *SYSTEM_HANDLERS_KEY =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\SystemPropertyHandlers";
};

TEST_F(Registration, ATypeWindowsKeepsIsLeftAloneAndReportedSo)
{
    if (!hasPropertySystem())
        GTEST_SKIP() << "no property system: no property handler to register";
    TypeWindowsKeeps kept;
    std::wstring folder = programFolder();

    ASSERT_EQ(runRegsvr32(L"Colvane.dll", folder), 0u);
    EXPECT_EQ(handlerOf(L".wav", nullptr), "<none>");
    std::string faces = vesmerFaces(folder);
    EXPECT_EQ(facesLine(faces, ".wav"),
              ".wav\tProperties tab only (Windows uses its own handler for this type)\t" +
                  std::string(SYSTEM_HANDLER))
        << faces;
    EXPECT_EQ(facesLine(faces, ".mp3"), ".mp3\tproperty handler\t{832e44c7-fccc-4765-bf26-83b0dfeca641}")
        << faces;

    ASSERT_EQ(runRegsvr32(L"/u Colvane.dll", folder), 0u);
    faces = vesmerFaces(folder);
    EXPECT_EQ(facesLine(faces, ".wav"),
              ".wav\tnone (Colvane is not registered)\t" + std::string(SYSTEM_HANDLER))
        << faces;
}

} // namespace
