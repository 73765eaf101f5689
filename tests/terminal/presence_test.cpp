// The presence query over the socket: a resident copy answers a second start with its
// header and lets it clear a stuck pop-up flag; nothing else is answered, no caller
// holds the host up, and only the same user is heard or asked.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <regex>
#include <thread>

#include "core/interrupt_hooks.h"
#include "core/resident_state.h"
#include "host/terminal/session/presence_socket.h"
#include "tests/support/parlotex_machine.h"

namespace host {
namespace {

// The tests use this offset both as an index into the header and as the offset of a poke into the
// resident segment, which relies on the header starting at offset 0 there.
constexpr uint16_t popupActiveOffset = offsetof(ResidentHeader, popupActive);

// A connection to an abstract name, as any process could make one.
int connectRaw(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The leading "@" stands for the NUL byte that marks an abstract name. It is skipped here, and
    // the first byte of the path stays zero from the initialisation above.
    std::memcpy(address.sun_path + 1, name.data() + 1, name.size() - 1);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The length of an abstract name counts, as it has no terminator: "@ab" takes 3 bytes of the
    // path. Passing the size of the whole structure would name another socket, one with trailing
    // zeros.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    EXPECT_EQ(::connect(descriptor, reinterpret_cast<sockaddr*>(&address), length), 0);
    return descriptor;
}

// Runs a real server socket over an emulated machine: the callbacks turn a caller's query into
// interrupt 0x11 and its pokes into writes to the machine's memory. Tests ask from their own
// thread while a second one serves, and look at the memory after that thread has been joined.
class PresenceSocket : public support::ParlotexMachine {
  protected:
    PresenceSocket() {
        install();
        server = std::make_unique<PresenceServer>(
            [this](Registers& r) { machine.interrupt(0x11, r); },
            [this](uint16_t segment, uint16_t offset) { return machine.peek(segment, offset); },
            [this](uint16_t segment, uint16_t offset, uint8_t value) { machine.poke(segment, offset, value); });
        // A constructor can't use ASSERT, which returns from the function it is in.
        EXPECT_TRUE(server->listen());
    }

    // The resident side answers one caller while this side asks.
    template <typename Ask>
    auto answeredOnce(Ask ask) {
        // The socket already listens, so a caller that connects before the thread reaches its
        // select just waits in the queue. The ask must come before the join and must connect,
        // because the select has no timeout and the thread ends only after a caller has come.
        std::thread answering([this] { waitThenServe(); });
        auto result = ask();
        answering.join();
        return result;
    }
    void waitThenServe() {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(server->descriptor(), &readable);
        ::select(server->descriptor() + 1, &readable, nullptr, nullptr, nullptr);
        server->serveOne();
    }
    std::optional<RemoteCopy> ask(const Registers& query) {
        return answeredOnce([&] { return askResidentCopy(server->name(), query); });
    }

    // DX has a recognisable default so that a test can see it come back unchanged.
    static Registers registers(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx = 0x1234) {
        Registers regs{};
        regs.ax = ax;
        regs.bx = bx;
        regs.cx = cx;
        regs.dx = dx;
        return regs;
    }
    // CX has to be 0: the same query with 0x1000 in it gets no answer.
    static Registers presenceQuery() { return registers(presenceFunction, presenceSignature, 0); }

    // As a member of the derived class it is destroyed before anything the base owns, so the
    // callbacks don't outlive what they use. A test can also reset it to end the host early.
    std::unique_ptr<PresenceServer> server;
};

TEST_F(PresenceSocket, TheResidentCopyAnswersWithItsHeader) {
    EXPECT_TRUE(std::regex_match(server->name(),
                                 std::regex("@parlotex-" + std::to_string(::getuid()) + "-[0-9a-f]{16}")))
        << server->name();
    const auto copy = ask(presenceQuery());
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->answer.ax, 0xFFFD);
    EXPECT_EQ(copy->answer.bx, 0x0004);
    EXPECT_EQ(copy->answer.cx, residentSegment());
    EXPECT_EQ(copy->answer.dx, 0x1234);
    ASSERT_TRUE(copy->hasHeader);
    for (std::size_t at = 0; at < headerBytes; ++at) EXPECT_EQ(copy->header[at], headerByte(at)) << at;

    // The name is copied because the server that holds it is about to go. No thread serves the ask
    // that follows, so it has to fail by itself.
    const std::string name = server->name();
    server.reset();  // the name goes with the host: nothing is left to stand in the way
    EXPECT_FALSE(askResidentCopy(name, presenceQuery()).has_value());
}

TEST_F(PresenceSocket, ASecondCopyClearsAStuckPopupFlag) {
    pokeHeader(popupActiveOffset, 1);
    const bool poked = answeredOnce(
        [this] { return pokeResidentCopy(server->name(), residentSegment(), popupActiveOffset, 0); });
    EXPECT_TRUE(poked);
    EXPECT_EQ(headerByte(popupActiveOffset), 0);
}

TEST_F(PresenceSocket, TheGuardedToggleIsAnsweredAsTheHookAnswersIt) {
    // The same registers are sent twice and the resident copy's own state decides the answer, so
    // the order of the two asks matters.
    const Registers toggle = registers(presenceFunction, toggleFunction, toggleGuard, 0x0001);
    const auto set = ask(toggle);  // bit 0 set: passed on, the equipment word
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->answer.ax, vpc::Machine::equipmentWord);
    EXPECT_FALSE(set->hasHeader);
    const auto cleared = ask(toggle);  // cleared again: acknowledged, with the header
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(cleared->answer.ax, toggleAcknowledged);
    EXPECT_EQ(cleared->answer.cx, residentSegment());
    EXPECT_TRUE(cleared->hasHeader);
}

TEST_F(PresenceSocket, NothingButWhatASecondStartAsksIsAnswered) {
    const struct {
        const char* what;
        Registers query;
    } queries[] = {
        {"an ordinary call", registers(0x0000, 0, 0)},
        {"a query naming a segment", registers(presenceFunction, presenceSignature, 0x1000)},
        {"a toggle without the guard", registers(presenceFunction, toggleFunction, 0x1111)},
    };
    for (const auto& q : queries) EXPECT_FALSE(ask(q.query).has_value()) << q.what;

    // The flag starts at 1 so that a poke wrongly let through, with 0 or 0xFE, would show in the
    // last check.
    pokeHeader(popupActiveOffset, 1);
    const uint16_t resident = residentSegment();
    const struct {
        const char* what;
        uint16_t segment, offset;
        uint8_t value;
    } pokes[] = {
        {"a byte of another segment", 0x0040, 0x0017, 0xFF},
        {"the header's other bytes", resident, offsetof(ResidentHeader, configPathOffset), 0xFF},
        {"TALK mode", resident, offsetof(ResidentHeader, talkMode), 1},
        {"the pop-up flag set to more than cleared", resident, popupActiveOffset, 0xFE},
        {"the flag's byte in another segment", static_cast<uint16_t>(resident + 1), popupActiveOffset, 0},
    };
    // Each poke misses the accepted one (value 0, at the flag, in the resident segment) in at
    // least one part; the last misses only by a segment one too high. The refusal is checked as
    // well as the memory, since a byte may already hold the value poked.
    for (const auto& p : pokes) {
        const uint8_t before = machine.peek(p.segment, p.offset);
        const bool poked =
            answeredOnce([&] { return pokeResidentCopy(server->name(), p.segment, p.offset, p.value); });
        EXPECT_FALSE(poked) << p.what;
        EXPECT_EQ(machine.peek(p.segment, p.offset), before) << p.what;
    }
    EXPECT_EQ(headerByte(popupActiveOffset), 1);
}

TEST_F(PresenceSocket, ACallerThatSendsTooLittleHoldsNothingUp) {
    for (const std::size_t sent : {0, 1, 7}) {
        SCOPED_TRACE(sent);
        const int caller = connectRaw(server->name());
        const std::string some(sent, 'Q');
        ASSERT_EQ(::send(caller, some.data(), some.size(), 0), static_cast<ssize_t>(sent));
        const auto start = std::chrono::steady_clock::now();
        // The caller keeps its connection open, so the server sees no end of input and has to give
        // up by itself. It runs on this thread, so the time measured is the whole wait.
        server->serveOne();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
        ::close(caller);
    }
}

// Another user may connect to an abstract name, or take one: neither side talks to them.
TEST_F(PresenceSocket, AnotherUserIsNeitherHeardNorAsked) {
    if (::getuid() != 0) GTEST_SKIP() << "playing another user needs root";
    char random[17];
    // The process id is padded to 16 hex digits, so the name has the form of a real server's: id
    // 4660 gives 0000000000001234.
    std::snprintf(random, sizeof random, "%016x", static_cast<unsigned>(::getpid()));
    const std::string theirs = "@parlotex-" + std::to_string(::getuid()) + "-" + random;
    // No byte goes through either pipe: closing the write end is the signal. Each side therefore
    // closes its own copy of the end the other one signals with, or it would never see the end of
    // input.
    int bound[2], asked[2];
    ASSERT_EQ(::pipe(bound), 0);
    ASSERT_EQ(::pipe(asked), 0);
    const pid_t other = ::fork();
    if (other == 0) {  // as nobody: a socket under a name of ours, and a query to ours
        ::close(bound[0]);
        ::close(asked[1]);
        // The group is changed first, as a process that is no longer root may not change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, theirs.data() + 1, theirs.size() - 1);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + theirs.size());
        // The child never accepts: the queue of the listening socket is enough for the parent's
        // connection to succeed, so the parent has to refuse by who owns the socket.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 4) != 0)
            ::_exit(3);
        // The parent serves nobody until this side is done, so the ask has to end without a reply.
        const bool answered = askResidentCopy(server->name(), presenceQuery()).has_value();
        ::close(bound[1]);  // this side is done
        struct pollfd done {asked[0], POLLIN, 0};
        ::poll(&done, 1, 10000);  // the socket stays until the other side has asked
        ::_exit(answered ? 1 : 0);
    }
    ::close(bound[1]);
    ::close(asked[0]);
    char end = 0;
    EXPECT_EQ(::read(bound[0], &end, 1), 0);  // nothing comes: the other side is done
    server->serveOne();  // their connection, if it came this far: not answered
    // This has to come before the pipe below is closed, which lets the child exit and its socket
    // vanish. The ask would then fail for want of a listener and prove nothing.
    EXPECT_FALSE(askResidentCopy(theirs, presenceQuery()).has_value());
    ::close(asked[1]);
    ::close(bound[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(other, &status, 0), other);
    // Exit code 1 means the child got an answer, 2 that it couldn't change user, 3 that it
    // couldn't take the name.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other side ended with " << status;
}

}  // namespace
}  // namespace host
