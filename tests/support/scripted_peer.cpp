// scripted_peer.cpp - see scripted_peer.h.
#include "scripted_peer.h"

#include "loopback_listener.h"
#include "rdfdb/socket.h"

#include <algorithm>
#include <chrono>

namespace {

const char TERMINATOR[] = " </>\n";
const size_t TERMINATOR_LENGTH = sizeof TERMINATOR - 1;
// How often the serving thread looks at the stop flag while idle.
const int POLL_MS = 20;

bool isLogin(const std::string &text)
{
    return text.compare(0, 6, "login ") == 0;
}

} // namespace

std::string request(const std::string &command)
{
    return command + TERMINATOR;
}

ScriptedPeer::ScriptedPeer()
{
    socketLayerStart();
    listener_ = listenOnLoopback(&port_);
    if (listener_ == NO_SOCKET) {
        ADD_FAILURE() << "the scripted peer cannot listen on 127.0.0.1";
        return;
    }
    thread_ = std::thread(&ScriptedPeer::serve, this);
}

ScriptedPeer::~ScriptedPeer()
{
    stopping_ = true;
    if (thread_.joinable()) {
        // A connection of its own wakes the serving thread from its wait.
        SocketHandle wake = socketOpenStream();
        SocketAddress self = {0, socketPortToNetwork(port_)};
        socketResolveHost("127.0.0.1", &self.address);
        if (wake != NO_SOCKET)
            socketConnect(wake, &self);
        thread_.join();
        if (wake != NO_SOCKET)
            socketClose(wake);
    }
    if (listener_ != NO_SOCKET)
        socketClose(listener_);
    socketLayerStop();
}

ScriptedPeer &ScriptedPeer::addStep(Step step)
{
    std::lock_guard<std::mutex> lock(mutex_);
    script_.push_back(std::move(step));
    return *this;
}

ScriptedPeer &ScriptedPeer::reply(const std::string &bytes)
{
    return addStep({bytes, 0, 0, Ending::Stay});
}

ScriptedPeer &ScriptedPeer::replyInPieces(const std::string &bytes, size_t pieceSize, int pauseMs)
{
    return addStep({bytes, pieceSize == 0 ? 1 : pieceSize, pauseMs, Ending::Stay});
}

ScriptedPeer &ScriptedPeer::replyThenClose(const std::string &bytes)
{
    return addStep({bytes, 0, 0, Ending::Close});
}

ScriptedPeer &ScriptedPeer::replyThenShutdown(const std::string &bytes)
{
    return addStep({bytes, 0, 0, Ending::Shutdown});
}

ScriptedPeer &ScriptedPeer::replyThenReset(const std::string &bytes)
{
    return addStep({bytes, 0, 0, Ending::Reset});
}

ScriptedPeer &ScriptedPeer::replyThenStopReading(const std::string &bytes, int pauseMs)
{
    return addStep({bytes, 0, pauseMs, Ending::StopReading});
}

ScriptedPeer &ScriptedPeer::neverReply()
{
    return addStep({std::string(), 0, 0, Ending::Silent});
}

void ScriptedPeer::scriptLogins()
{
    std::lock_guard<std::mutex> lock(mutex_);
    autoLogin_ = false;
}

std::vector<std::string> ScriptedPeer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::string ScriptedPeer::lastRequest() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.empty() ? std::string() : requests_.back();
}

bool ScriptedPeer::waitForRequests(size_t count, int timeoutMs) const
{
    return waitUntil(timeoutMs, [&] { return requests_.size() >= count; });
}

size_t ScriptedPeer::repliesSent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return repliesSent_;
}

bool ScriptedPeer::waitForRepliesSent(size_t count, int timeoutMs) const
{
    return waitUntil(timeoutMs, [&] { return repliesSent_ >= count; });
}

int ScriptedPeer::connectionCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

bool ScriptedPeer::waitForEndedConnections(int count, int timeoutMs) const
{
    return waitUntil(timeoutMs, [&] { return endedConnections_ >= count; });
}

RdfdbConnection *ScriptedPeer::connect(const char *user, const char *password)
{
    RdfdbCredentials credentials = {user, password};
    RdfdbConnection *connection = nullptr;
    ResultCode result = RDFDB_Connect("127.0.0.1", port_, 0, &credentials, &connection);
    if (result != VL_OK) {
        ADD_FAILURE() << "RDFDB_Connect to the scripted peer gave " << result;
        return nullptr;
    }
    return connection;
}

// Records one request and plays its step. False when the connection is to
// be closed (already done here).
bool ScriptedPeer::answer(Client &client, const std::string &text)
{
    Step step;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(text);
        arrived_.notify_all();
        if (client.sendingShut)
            return true;
        if (autoLogin_ && isLogin(text)) {
            step = {"#0\n", 0, 0, Ending::Stay};
        } else if (script_.empty()) {
            step = {std::string(), 0, 0, Ending::Close};
        } else {
            step = script_.front();
            script_.pop_front();
        }
    }
    if (step.pieceSize == 0) {
        sendAll(client.handle, step.bytes.data(), step.bytes.size());
    } else {
        for (size_t at = 0; at < step.bytes.size(); at += step.pieceSize) {
            if (at != 0)
                sleepMs(step.pauseMs);
            size_t length = std::min(step.pieceSize, step.bytes.size() - at);
            sendAll(client.handle, step.bytes.data() + at, length);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++repliesSent_;
        arrived_.notify_all();
    }
    switch (step.ending) {
    case Ending::Close:
        socketClose(client.handle);
        return false;
    case Ending::Shutdown:
        socketShutdownSend(client.handle);
        client.sendingShut = true;
        return true;
    case Ending::Reset:
        resetAndClose(client.handle);
        return false;
    case Ending::StopReading:
        client.readAgainAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.pauseMs);
        return true;
    default:
        return true;
    }
}

void ScriptedPeer::serve()
{
    std::vector<Client> clients;
    std::vector<SocketHandle> handles;
    std::vector<size_t> served; // the client of each handle after the listener's
    char buffer[4096];
    while (!stopping_) {
        handles.assign(1, listener_);
        served.clear();
        auto now = std::chrono::steady_clock::now();
        for (size_t index = 0; index < clients.size(); ++index) {
            if (clients[index].readAgainAt > now)
                continue;
            handles.push_back(clients[index].handle);
            served.push_back(index);
        }
        int ready = waitReadable(handles.data(), static_cast<int>(handles.size()), POLL_MS);
        if (ready < 0)
            continue;
        if (ready == 0) {
            if (stopping_)
                break;
            SocketHandle accepted = acceptConnection(listener_);
            if (accepted != NO_SOCKET) {
                clients.push_back({accepted, std::string(), false, {}});
                std::lock_guard<std::mutex> lock(mutex_);
                ++connections_;
            }
            continue;
        }
        size_t index = served[static_cast<size_t>(ready - 1)];
        Client &client = clients[index];
        long received = socketReceive(client.handle, buffer, sizeof buffer);
        bool keep = received > 0;
        if (keep) {
            // Only the new bytes (and a terminator begun before them) are
            // searched, so a request of many megabytes is searched once.
            size_t searchFrom = client.pending.size() < TERMINATOR_LENGTH
                                    ? 0
                                    : client.pending.size() - (TERMINATOR_LENGTH - 1);
            client.pending.append(buffer, static_cast<size_t>(received));
            size_t end;
            while (keep && (end = client.pending.find(TERMINATOR, searchFrom)) != std::string::npos) {
                searchFrom = 0;
                std::string text = client.pending.substr(0, end + TERMINATOR_LENGTH);
                client.pending.erase(0, end + TERMINATOR_LENGTH);
                keep = answer(client, text);
            }
        } else {
            socketClose(client.handle);
        }
        if (!keep) {
            clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(index));
            std::lock_guard<std::mutex> lock(mutex_);
            ++endedConnections_;
            arrived_.notify_all();
        }
    }
    for (const Client &client : clients)
        socketClose(client.handle);
}

void PeerTest::SetUp()
{
    connection_ = peer_.connect();
    ASSERT_NE(connection_, nullptr);
}

void PeerTest::TearDown()
{
    if (connection_ != nullptr)
        RDFDB_Disconnect(connection_);
    connection_ = nullptr;
}
