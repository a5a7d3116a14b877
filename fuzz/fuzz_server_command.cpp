// fuzz_server_command - arbitrary bytes through rdfdbd's framer, parser and
// executor, on a small in-memory store.
//
// Input: a flags byte (bit 0: log in first; the rest picks where the bytes
// are split into two reads), then the bytes a client sends. Every reply
// must be rows and then exactly one status line, no line over 2047 bytes
// (but for an administrator's dump or backup, whose lines rdfdbd reads).
// Selects run under a short time limit, so a costly join ends the run
// instead of timing it out.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "administration.h"
#include "command_executor.h"
#include "server_stats.h"
#include "session.h"
#include "store_pool.h"
#include "user_directory.h"

namespace {

using namespace rdfdbd;

constexpr size_t MAX_INPUT = 8192;
constexpr int RUNS_PER_STORE = 2000; // then a fresh store, so inserts cannot pile up

struct Server {
    StorePool stores{":memory:", 2};
    UserDirectory users;
    ServerStats stats;
    CommandExecutor executor{stores, users, stats};
};

Server *makeServer()
{
    auto *created = new Server;
    SessionState admin;
    admin.loggedIn = true;
    admin.access = Access::Admin;
    created->executor.execute("create database foo", admin);
    created->executor.execute("insert into foo (<luid:1> <dc:title> \"Harbour Lights\") "
                              "(<luid:1> <mm:trackNum> 1) (<luid:1> <dc:creator> <luid:100>) "
                              "(<luid:100> <dc:title> \"Anja\"@de) (<luid:3> <rdf:_1> <luid:1>)",
                              admin);
    return created;
}

Server &server()
{
    static Server *instance = nullptr;
    static int runs = 0;
    if (!instance || ++runs % RUNS_PER_STORE == 0) {
        delete instance;
        instance = makeServer();
    }
    return *instance;
}

void checkReply(const std::string &reply, bool anyLength = false)
{
    if (reply.empty() || reply.back() != '\n')
        abort();
    size_t statusLines = 0;
    size_t lineStart = 0;
    while (lineStart < reply.size()) {
        const size_t end = reply.find('\n', lineStart);
        if (end - lineStart > 2047 && !anyLength)
            abort();
        if (reply[lineStart] == '#') {
            ++statusLines;
            if (end + 1 != reply.size()) // the status line comes last
                abort();
        }
        lineStart = end + 1;
    }
    if (statusLines != 1)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > MAX_INPUT)
        return 0;
    Server &shared = server();
    const uint8_t flags = data[0];
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;
    const size_t split = length == 0 ? 0 : (flags >> 1) % (length + 1);

    Session session(shared.executor);
    CommandContext context;
    context.selectTimeoutSeconds = 0.2;
    std::string command;
    if (flags & 1)
        checkReply(session.run("login \"admin\" \"\"", context).unsent);
    auto drain = [&] {
        for (;;) {
            switch (session.nextCommand(command)) {
            case Session::Next::None:
                return;
            case Session::Next::TooLong:
                checkReply(session.tooLongReply());
                break;
            case Session::Next::Command:
                checkReply(session.run(command, context).unsent, isAdministration(command));
                break;
            }
        }
    };
    session.receive(bytes, split);
    drain();
    session.receive(bytes + split, length - split);
    drain();
    return 0;
}
