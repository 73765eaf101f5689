/*
 * Lets one process answer questions about its resident copy to other processes of the same user,
 * over a Unix socket in a private folder. The server side binds a socket named after its process
 * id, and each serveOne call takes one connection, reads one message, answers through the
 * callbacks given to the constructor and closes. The client side, askResidentCopy and
 * pokeResidentCopy, opens a new connection for each request and reports any failure as no answer.
 * Both sides exchange the structs as raw bytes, so they have to agree on their layout.
 */
#include "host/terminal/presence_socket.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace host {

namespace {

constexpr uint8_t queryMessage = 'Q';
constexpr uint8_t pokeMessage = 'P';
// Bounds each wait for more bytes, on the server's side as well as the client's, so a silent peer
// cannot hold readWhole for good.
constexpr int replyWaitMs = 2000;

struct Message {
    uint8_t kind;
    uint8_t value;
    uint16_t segment, offset;
    Registers registers;
};

struct Reply {
    Registers registers;
    uint8_t header[headerBytes];
};

// lstat judges the path itself, so a symbolic link fails the directory test. The mask 077 picks
// the group and other bits: 0700 passes, 0755 leaves 055 and fails.
bool isPrivateFolder(const std::string& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

bool isPrivateSocket(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

bool addressOf(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // An equal length is refused too, because the copy below includes the terminating null.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool readWhole(int descriptor, void* data, std::size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        struct pollfd ready {descriptor, POLLIN, 0};
        if (::poll(&ready, 1, replyWaitMs) <= 0) return false;
        const ssize_t got = ::read(descriptor, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the peer closed before the whole size arrived; a partial struct is never
        // reported as read.
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeWhole(int descriptor, const void* data, std::size_t size) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE, which
    // by default ends the process. A short send counts as failure.
    return ::send(descriptor, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

int connectTo(const std::string& path) {
    sockaddr_un address{};
    if (!isPrivateSocket(path) || !addressOf(path, address)) return -1;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

std::optional<std::string> privateSocketFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0)
        if (isPrivateFolder(runtime)) return std::string(runtime);
    // The result of mkdir is not needed: the folder may exist from an earlier start, and the check
    // after it decides either way.
    const std::string fallback = "/tmp/parlotex-" + std::to_string(::getuid());
    ::mkdir(fallback.c_str(), 0700);
    if (isPrivateFolder(fallback)) return fallback;
    return std::nullopt;
}

PresenceServer::PresenceServer(Query query, Peek peek, Poke poke)
    : query_(std::move(query)), peek_(std::move(peek)), poke_(std::move(poke)) {}

PresenceServer::~PresenceServer() {
    // listen leaves the descriptor at -1 when it fails, so the socket file is removed only by a
    // server that was listening.
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.c_str());
    }
}

bool PresenceServer::listen() {
    const auto folder = privateSocketFolder();
    if (!folder) return false;
    path_ = *folder + "/parlotex-" + std::to_string(::getpid()) + ".socket";
    sockaddr_un address{};
    if (!addressOf(path_, address)) return false;
    ::unlink(path_.c_str());
    // Non-blocking, so that serveOne returns at once when no connection is waiting.
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) return false;
    // Made private before anyone can connect: the umask covers the bind itself.
    const mode_t previous = ::umask(0177);
    // Under a umask of 0177 the socket file gets at most 0600, which is what isPrivateSocket asks
    // for on the client's side. The umask belongs to the whole process, so it is put back straight
    // after.
    const bool bound = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::chmod(path_.c_str(), 0600) != 0 || ::listen(listener_, 4) != 0) {
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    return true;
}

void PresenceServer::serveOne() {
    const int caller = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller < 0) return;
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    // The kernel supplies the peer's user id, so it does not depend on anything the caller sends.
    const bool sameUser = ::getsockopt(caller, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
                          credentials.uid == ::getuid();
    Message message{};
    if (sameUser && readWhole(caller, &message, sizeof message)) {
        if (message.kind == queryMessage) {
            Reply reply{};
            reply.registers = message.registers;
            query_(reply.registers);
            // The query callback leaves a segment in cx, and the header is read from there; with
            // cx at 0 the header goes back as zeros.
            if (reply.registers.cx != 0)
                for (uint16_t at = 0; at < headerBytes; ++at) reply.header[at] = peek_(reply.registers.cx, at);
            writeWhole(caller, &reply, sizeof reply);
        } else if (message.kind == pokeMessage && message.offset < headerBytes) {
            // Only offsets inside the header get here. Any other poke is closed without a reply,
            // which the caller's readWhole sees as failure.
            poke_(message.segment, message.offset, message.value);
            const uint8_t done = 1;
            writeWhole(caller, &done, 1);
        }
    }
    ::close(caller);
}

std::optional<RemoteCopy> askResidentCopy(const std::string& path, const Registers& query) {
    const int descriptor = connectTo(path);
    if (descriptor < 0) return std::nullopt;
    Message message{};
    message.kind = queryMessage;
    message.registers = query;
    Reply reply{};
    const bool answered = writeWhole(descriptor, &message, sizeof message) && readWhole(descriptor, &reply, sizeof reply);
    ::close(descriptor);
    if (!answered) return std::nullopt;
    RemoteCopy copy{};
    copy.answer = reply.registers;
    std::memcpy(copy.header, reply.header, headerBytes);
    return copy;
}

bool pokeResidentCopy(const std::string& path, uint16_t segment, uint16_t offset, uint8_t value) {
    const int descriptor = connectTo(path);
    if (descriptor < 0) return false;
    Message message{};
    message.kind = pokeMessage;
    message.value = value;
    message.segment = segment;
    message.offset = offset;
    uint8_t done = 0;
    // The single byte comes back after the poke callback has returned, so true means the value was
    // handed over, not merely sent.
    const bool ok = writeWhole(descriptor, &message, sizeof message) && readWhole(descriptor, &done, 1);
    ::close(descriptor);
    return ok;
}

}  // namespace host

