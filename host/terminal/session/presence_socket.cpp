/*
 * Carries int 11h requests and one-byte writes between two processes of the same user over a Unix
 * stream socket. The answering side binds a random abstract name in listen(), then handles one
 * connection per serveOne(): it reads a fixed Message, checks it against a narrow list and writes
 * back a Reply or a single byte. The asking side opens a fresh connection for each request and
 * closes it after the answer. A refused request gets no error record: the connection just closes
 * and the asker's read fails. Records travel as raw memory, so both ends need the same struct
 * layout.
 */
#include "host/terminal/session/presence_socket.h"

#include <errno.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/interrupt_hooks.h"
#include "core/resident_state.h"

namespace host {

namespace {

constexpr uint8_t queryMessage = 'Q';
constexpr uint8_t pokeMessage = 'P';
constexpr char abstractMark = '@';  // how the name is written for the child: "@parlotex-..."
constexpr int callerWaitMs = 50;    // the resident side waits no longer on a caller's message
constexpr int replyWaitMs = 2000;   // a second start waits for the busy resident side
// The one header offset that answerPoke accepts.
constexpr uint16_t popupActiveOffset = offsetof(ResidentHeader, popupActive);

// A query fills only the registers, a poke only value, segment and offset; the rest stays zero.
struct Message {
    uint8_t kind;
    uint8_t value;
    uint16_t segment, offset;
    Registers registers;
};

struct Reply {
    Registers registers;
    uint8_t hasHeader;
    uint8_t header[headerBytes];
};

// Monotonic, so that setting the system clock cannot stretch or cut short a wait: 5 s and
// 250000000 ns give 5250.
long long nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The address of an abstract name: a NUL, then the name without an end mark.
bool addressOf(const std::string& name, sockaddr_un& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The mark's place is taken by the leading NUL, so a name exactly as long as sun_path still
    // fits.
    if (name.size() < 2 || name[0] != abstractMark || name.size() > sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + 1, name.data() + 1, name.size() - 1);
    // The length is what ends an abstract name: "@ab" counts 3 bytes, NUL, a and b. Passing the
    // whole struct's size would make the trailing zeros part of the name.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    return true;
}

bool peerIsThisUser(int descriptor) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials && credentials.uid == ::getuid();
}

// The whole record within `waitMs` all told, however the peer dribbles it.
bool readWhole(int descriptor, void* data, std::size_t size, int waitMs) {
    auto* bytes = static_cast<uint8_t*>(data);
    // Set once, so each round polls only for what is left and a slow peer gains no time by sending
    // single bytes.
    const long long deadline = nowMs() + waitMs;
    while (size > 0) {
        const long long left = deadline - nowMs();
        struct pollfd ready {descriptor, POLLIN, 0};
        if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
        const ssize_t got = ::recv(descriptor, bytes, size, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero means the peer closed before the record was complete; a partial record is never
        // used.
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The records are far smaller than a socket's buffer: a send never waits.
bool writeWhole(int descriptor, const void* data, std::size_t size) {
    // A short send counts as failure. MSG_NOSIGNAL turns a peer that has already gone into an
    // error instead of a SIGPIPE.
    return ::send(descriptor, data, size, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(size);
}

// The descriptor returned belongs to the caller, who must close it; -1 covers a bad name, no
// listener and another user's process alike.
int connectTo(const std::string& name) {
    sockaddr_un address{};
    socklen_t length = 0;
    if (!addressOf(name, address, length)) return -1;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0 || !peerIsThisUser(descriptor)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

bool isPresenceQuery(const Registers& r) {
    return r.ax == presenceFunction && r.bx == presenceSignature && r.cx == 0;
}
bool isGuardedToggle(const Registers& r) {
    return r.ax == presenceFunction && r.bx == toggleFunction && r.cx == toggleGuard;
}

std::string randomName() {
    uint8_t random[8] = {};
    // The empty name returned here fails in addressOf, which makes listen() give up rather than
    // bind a guessable name.
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return {};
    std::string name = std::string(1, abstractMark) + "parlotex-" + std::to_string(::getuid()) + "-";
    for (const uint8_t byte : random) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        name += hex;
    }
    return name;
}

}  // namespace

PresenceServer::PresenceServer(Query query, Peek peek, Poke poke)
    : query_(std::move(query)), peek_(std::move(peek)), poke_(std::move(poke)) {}

PresenceServer::~PresenceServer() {
    if (listener_ >= 0) ::close(listener_);  // the name goes with the socket
}

bool PresenceServer::listen() {
    // Non-blocking, so that accept4 in serveOne() returns at once if the caller has gone by then.
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) return false;
    for (int attempt = 0; attempt < 4; ++attempt) {  // another name if one is taken
        name_ = randomName();
        sockaddr_un address{};
        socklen_t length = 0;
        if (!addressOf(name_, address, length)) break;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0)
            return ::listen(listener_, 4) == 0;
        if (errno != EADDRINUSE) break;
    }
    ::close(listener_);
    listener_ = -1;
    return false;
}

// Runs the presence query locally; CX counts as a segment only when BX came back as the header's
// offset.
uint16_t PresenceServer::residentSegment() const {
    Registers query{};
    query.ax = presenceFunction;
    query.bx = presenceSignature;
    query_(query);
    return query.bx == headerInterfaceOffset ? query.cx : 0;
}

bool PresenceServer::answerQuery(int caller, const Registers& registers) const {
    if (!isPresenceQuery(registers) && !isGuardedToggle(registers)) return false;
    Reply reply{};
    // The handler changes the registers in place, so it works on the reply's copy.
    reply.registers = registers;
    query_(reply.registers);
    // Looked up after the request has run, so the header bytes show the state it left behind.
    const uint16_t segment = residentSegment();
    if (segment != 0 && reply.registers.cx == segment) {
        reply.hasHeader = 1;
        for (uint16_t at = 0; at < headerBytes; ++at) reply.header[at] = peek_(segment, at);
    }
    return writeWhole(caller, &reply, sizeof reply);
}

// The revival: a second start clears the flag of a pop-up that never ended.
bool PresenceServer::answerPoke(int caller, uint16_t segment, uint16_t offset, uint8_t value) const {
    const uint16_t resident = residentSegment();
    if (resident == 0 || segment != resident || offset != popupActiveOffset) return false;
    const uint8_t now = peek_(segment, offset);
    // The only value let through is the present byte with flagOn cleared: its other bits must
    // match what is there now, so a caller working from an outdated byte is refused.
    if (value != static_cast<uint8_t>(now & ~flagOn)) return false;
    poke_(segment, offset, value);
    const uint8_t done = 1;
    return writeWhole(caller, &done, 1);
}

void PresenceServer::serveOne() {
    const int caller = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (caller < 0) return;
    Message message{};
    // The user check comes before the read, so a stranger's connection is dropped without waiting
    // for its message.
    if (peerIsThisUser(caller) && readWhole(caller, &message, sizeof message, callerWaitMs)) {
        if (message.kind == queryMessage) answerQuery(caller, message.registers);
        else if (message.kind == pokeMessage) answerPoke(caller, message.segment, message.offset, message.value);
    }
    ::close(caller);
}

// Blocks for up to replyWaitMs; nullopt covers no connection, a refusal and a late answer.
std::optional<RemoteCopy> askResidentCopy(const std::string& name, const Registers& query) {
    const int descriptor = connectTo(name);
    if (descriptor < 0) return std::nullopt;
    Message message{};
    message.kind = queryMessage;
    message.registers = query;
    Reply reply{};
    const bool answered = writeWhole(descriptor, &message, sizeof message) &&
                          readWhole(descriptor, &reply, sizeof reply, replyWaitMs);
    ::close(descriptor);
    if (!answered) return std::nullopt;
    RemoteCopy copy{};
    copy.answer = reply.registers;
    copy.hasHeader = reply.hasHeader != 0;
    if (copy.hasHeader) std::memcpy(copy.header, reply.header, headerBytes);
    return copy;
}

// True only once the other side has confirmed the write. False does not prove that the byte is
// unchanged, since the confirmation itself may have come too late.
bool pokeResidentCopy(const std::string& name, uint16_t segment, uint16_t offset, uint8_t value) {
    const int descriptor = connectTo(name);
    if (descriptor < 0) return false;
    Message message{};
    message.kind = pokeMessage;
    message.value = value;
    message.segment = segment;
    message.offset = offset;
    uint8_t done = 0;
    const bool ok = writeWhole(descriptor, &message, sizeof message) &&
                    readWhole(descriptor, &done, 1, replyWaitMs) && done == 1;
    ::close(descriptor);
    return ok;
}

}  // namespace host
