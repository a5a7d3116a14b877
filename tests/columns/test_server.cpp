// test_server.cpp - see test_server.h.
#include "test_server.h"

#include "vesmerlib.h"

#include <winsock2.h>
#include <windows.h>

#include <fstream>
#include <stdexcept>

namespace {

std::string windowsPath(const std::string &unixPath)
{
    std::string path = "Z:" + unixPath;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Starts a Unix command line. Wine does not let a Windows program wait for
// a Unix one, so the control script reports through its status file.
void startUnix(const std::string &commandLine)
{
    std::string line = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        throw std::runtime_error("cannot run " + commandLine);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

std::string quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

// The integer in field `index` of the row, or -1.
long integerField(const RdfdbResultRow *row, int index)
{
    if (row == nullptr || index >= row->columnCount || row->columns[index].type != VL_DATA_INTEGER)
        return -1;
    return row->columns[index].value.integer;
}

} // namespace

std::vector<std::string> columnsTestCatalogues()
{
    return {COLVANE_TEST_SAMPLES "/catalogue.ttl", COLVANE_TEST_DATA "/columns_catalogue.ttl"};
}

TestServer::TestServer(std::vector<std::string> catalogues)
    : catalogues_(std::move(catalogues)),
      folder_(COLVANE_TEST_WORK_DIR "/server-" + std::to_string(GetCurrentProcessId()))
{
    if (GetFileAttributesA(windowsPath(COLVANE_TEST_RDFDBD).c_str()) == INVALID_FILE_ATTRIBUTES)
        throw std::runtime_error(COLVANE_TEST_RDFDBD " is missing: build the native preset first");
    // The counters are read over a socket of the test's own, whatever
    // Colvane does with the socket layer meanwhile.
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    start(0);
}

TestServer::~TestServer()
{
    stop();
    WSACleanup();
}

std::string TestServer::control(const std::string &arguments)
{
    std::string status = windowsPath(folder_ + "/status");
    DeleteFileA(status.c_str());
    startUnix("/bin/bash " + quoted(COLVANE_TEST_CONTROL) + " " + arguments);
    for (int waited = 0; waited < 30000; waited += 10) {
        std::ifstream file(status);
        std::string answer;
        if (std::getline(file, answer))
            return answer;
        Sleep(10);
    }
    throw std::runtime_error("the server control script does not answer: " + arguments);
}

void TestServer::start(unsigned wantedPort)
{
    std::string arguments = "start " + quoted(folder_) + " " + quoted(COLVANE_TEST_RDFDBD) + " " +
                            std::to_string(wantedPort) + " -- --memory";
    for (const std::string &catalogue : catalogues_)
        arguments += " --load " + quoted("foo=" + catalogue);
    std::string answer = control(arguments);
    if (answer.compare(0, 8, "started ") != 0)
        throw std::runtime_error("rdfdbd did not start; see " + folder_ + "/err");
    listenPort_ = static_cast<unsigned>(std::stoul(answer.substr(8)));
    running_ = true;
    mark_ = {0, 0};
    countQueries = 0;
}

void TestServer::start()
{
    if (!running_)
        start(listenPort_);
}

void TestServer::stop()
{
    if (!running_)
        return;
    control("stop " + quoted(folder_));
    running_ = false;
}

void TestServer::restart()
{
    unsigned samePort = listenPort_;
    stop();
    start(samePort);
}

ServerCounts TestServer::counts()
{
    ServerCounts now = rawCounts();
    return ServerCounts{now.connections - mark_.connections, now.logins - mark_.logins};
}

void TestServer::markCounts()
{
    mark_ = rawCounts();
}

ServerCounts TestServer::rawCounts()
{
    RdfdbCredentials admin = {"admin", ""};
    RdfdbConnection *connection = nullptr;
    // A connect refused before it reached the server changes no counter, so
    // it is tried again: on a loaded machine a restarted server's port has
    // been seen to refuse the test's own connect once.
    ResultCode connected = VL_E_NETWORK;
    for (int attempt = 0; attempt < 5 && connected == VL_E_NETWORK; ++attempt) {
        if (attempt > 0)
            Sleep(200);
        connected = RDFDB_Connect("127.0.0.1", static_cast<int>(listenPort_), 0, &admin, &connection);
    }
    if (connected != VL_OK)
        throw std::runtime_error("cannot connect to the test server: " + std::to_string(connected));
    RdfdbResultRow *rows = nullptr;
    ResultCode result = RDFDB_Query(connection, "stats", RDFDB_QUERY_UNSPECIFIED, &rows);
    // The header row names the columns; the next one holds the numbers.
    const RdfdbResultRow *values = result == VL_OK && rows != nullptr ? rows->next : nullptr;
    long connections = integerField(values, 0);
    long logins = integerField(values, 1);
    RDFDB_DestroyQueryResult(rows);
    RDFDB_Disconnect(connection);
    if (connections < 1 || logins < 1)
        throw std::runtime_error("the server gave no stats: " + std::to_string(result));
    ++countQueries;
    return ServerCounts{connections - countQueries, logins - countQueries};
}
