// detach_host.cpp - a host that leaves two connections in Colvane's pool and
// then lets go of Colvane, to show what its process detach does.
//
//   detach_host exit     the process ends with Colvane still loaded; the
//                        server never closes its side of a connection
//   detach_host unload   FreeLibrary closes both; then five times more one
//                        load, one request and FreeLibrary, each closing its
//                        connection (Winsock stays started, as in Explorer);
//                        the server closes a connection when the client
//                        shuts down its side, as a real one does
//
// The server is a thread of this process on 127.0.0.1 and an ephemeral port:
// it answers a login with "#0" and any other request with one value. Exit
// code 0 when the host saw what it expected, 1 otherwise (with a message).
// Winsock 2 before anything that includes windows.h.
#include <winsock2.h>

#include "colvane_ids.h"
#include "isolated_registry.h"

#include <windows.h>
#include <shlobj.h>
#include <shlguid.h>

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **);

const char TERMINATOR[] = " </>\n";
const char ONE_VALUE_REPLY[] = "?a\t\n\"Harbour Lights\"\t\n#0\n";

std::atomic<int> accepted{0};
std::atomic<int> closedByClient{0};
bool closeOnShutdown = false;

void sendAll(SOCKET peer, const std::string &bytes)
{
    send(peer, bytes.data(), static_cast<int>(bytes.size()), 0);
}

// Serves one connection until the client shuts down its side; then closes
// it only in unload mode.
void serveConnection(SOCKET peer)
{
    std::string pending;
    char buffer[1024];
    for (;;) {
        int received = recv(peer, buffer, sizeof buffer, 0);
        if (received <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(received));
        size_t end;
        while ((end = pending.find(TERMINATOR)) != std::string::npos) {
            bool login = pending.compare(0, 6, "login ") == 0;
            pending.erase(0, end + sizeof TERMINATOR - 1);
            sendAll(peer, login ? "#0\n" : ONE_VALUE_REPLY);
        }
    }
    ++closedByClient;
    if (closeOnShutdown)
        closesocket(peer);
    // Otherwise the socket stays open: the client's drain never sees an end.
}

SOCKET startListener(unsigned short *port)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return INVALID_SOCKET;
    *port = ntohs(address.sin_port);
    std::thread([listener] {
        for (;;) {
            SOCKET peer = accept(listener, nullptr, nullptr);
            if (peer == INVALID_SOCKET)
                return;
            ++accepted;
            std::thread(serveConnection, peer).detach();
        }
    }).detach();
    return listener;
}

int fail(const char *what)
{
    fprintf(stderr, "detach_host: %s\n", what);
    return 1;
}

bool storePort(unsigned short port)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY_PATHS[0], 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    DWORD value = port;
    bool stored = RegSetValueExA(key, "Port", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                                 sizeof value) == ERROR_SUCCESS;
    RegCloseKey(key);
    return stored;
}

// One column request of a new object of the loaded Colvane; false when it
// fails.
bool requestOnce(IClassFactory *factory, IColumnProvider **kept)
{
    IColumnProvider *provider = nullptr;
    if (factory->CreateInstance(nullptr, IID_IColumnProvider, reinterpret_cast<void **>(&provider)) != S_OK)
        return false;
    SHCOLUMNINFO info;
    SHCOLUMNDATA file = {};
    wcscpy(file.wszFile, L"C:\\music\\Harbour Lights {LUID1}.mp3");
    VARIANT value;
    VariantInit(&value);
    bool answered = provider->GetColumnInfo(0, &info) == S_OK &&
                    provider->GetItemData(&info.scid, &file, &value) == S_OK && value.vt == VT_BSTR;
    VariantClear(&value);
    *kept = provider;
    return answered;
}

HMODULE loadColvane(IClassFactory **factory)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    wcscpy(wcsrchr(path, L'\\') + 1, L"Colvane.dll");
    HMODULE colvane = LoadLibraryW(path);
    if (colvane == nullptr)
        return nullptr;
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void *>(GetProcAddress(colvane, "DllGetClassObject")));
    if (getClassObject == nullptr || getClassObject(CLSID_VesmerColumnProvider, IID_IClassFactory,
                                                    reinterpret_cast<void **>(factory)) != S_OK) {
        FreeLibrary(colvane);
        return nullptr;
    }
    return colvane;
}

bool waitFor(const std::atomic<int> &counter, int wanted)
{
    for (int i = 0; i < 500 && counter.load() < wanted; ++i)
        Sleep(10);
    return counter.load() >= wanted;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || (strcmp(argv[1], "exit") != 0 && strcmp(argv[1], "unload") != 0))
        return fail("usage: detach_host exit|unload");
    closeOnShutdown = strcmp(argv[1], "unload") == 0;
    setvbuf(stdout, nullptr, _IONBF, 0);

    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0)
        return fail("no Winsock");
    unsigned short port = 0;
    if (startListener(&port) == INVALID_SOCKET)
        return fail("cannot listen on 127.0.0.1");
    IsolatedRegistry registry;
    if (!storePort(port))
        return fail("cannot store the Port setting");

    IClassFactory *factory = nullptr;
    HMODULE colvane = loadColvane(&factory);
    if (colvane == nullptr)
        return fail("cannot load Colvane.dll or make its class factory");

    // Two objects alive at once, so that each opens a connection of its own.
    IColumnProvider *providers[2] = {nullptr, nullptr};
    for (IColumnProvider *&provider : providers) {
        if (!requestOnce(factory, &provider))
            return fail("the request failed");
    }
    factory->Release();
    for (IColumnProvider *provider : providers)
        provider->Release();
    if (accepted.load() != 2)
        return fail("the two objects did not open two connections");
    printf("two connections pooled\n");

    if (!closeOnShutdown) {
        // Returning ends the process with Colvane loaded: its detach runs
        // with the process terminating.
        return 0;
    }
    FreeLibrary(colvane);
    if (!waitFor(closedByClient, 2))
        return fail("FreeLibrary left a pooled connection open");
    printf("FreeLibrary closed both pooled connections\n");
    const int CYCLES = 5;
    for (int cycle = 1; cycle <= CYCLES; ++cycle) {
        colvane = loadColvane(&factory);
        IColumnProvider *provider = nullptr;
        if (colvane == nullptr || !requestOnce(factory, &provider))
            return fail("a request after loading Colvane again failed");
        factory->Release();
        provider->Release();
        FreeLibrary(colvane);
        if (!waitFor(closedByClient, 2 + cycle))
            return fail("an unload left its connection open");
    }
    if (accepted.load() != 2 + CYCLES)
        return fail("each load should have opened one connection");
    printf("%d more loads and unloads closed their connections\n", CYCLES);
    return 0;
}
