// The presence query over the private socket: a resident copy answers with its header,
// a second copy can clear its stuck pop-up flag, and the socket is the user's alone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "host/terminal/presence_socket.h"
#include "tests/support/parlotex_machine.h"

namespace host {
namespace {

class PresenceSocket : public support::ParlotexMachine {
  protected:
    PresenceSocket() {
        char pattern[] = "/tmp/parlotex-runtime-XXXXXX";
        runtime = ::mkdtemp(pattern);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        install();
        server = std::make_unique<PresenceServer>(
            [this](Registers& r) { machine.interrupt(0x11, r); },
            [this](uint16_t segment, uint16_t offset) { return machine.peek(segment, offset); },
            [this](uint16_t segment, uint16_t offset, uint8_t value) { machine.poke(segment, offset, value); });
    }
    ~PresenceSocket() override {
        server.reset();
        std::filesystem::remove_all(runtime);
    }

    // The resident side answers one caller while this side asks.
    template <typename Ask>
    auto answeredOnce(Ask ask) {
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

    static Registers presenceQuery() {
        Registers regs{};
        regs.ax = 0xFFFD;
        regs.bx = 0x5078;
        regs.dx = 0x1234;
        return regs;
    }

    std::filesystem::path runtime;
    std::unique_ptr<PresenceServer> server;
};

TEST_F(PresenceSocket, TheResidentCopyAnswersWithItsHeader) {
    ASSERT_TRUE(server->listen());
    struct stat status {};
    ASSERT_EQ(::stat(server->path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_uid, ::getuid());
    EXPECT_EQ(server->path().rfind(runtime.string(), 0), 0u);

    const auto copy = answeredOnce([this] { return askResidentCopy(server->path(), presenceQuery()); });
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->answer.ax, 0xFFFD);
    EXPECT_EQ(copy->answer.bx, 0x0004);
    EXPECT_EQ(copy->answer.cx, residentSegment());
    EXPECT_EQ(copy->answer.dx, 0x1234);
    for (std::size_t at = 0; at < headerBytes; ++at) EXPECT_EQ(copy->header[at], headerByte(at)) << at;
}

TEST_F(PresenceSocket, ASecondCopyClearsAStuckPopupFlag) {
    ASSERT_TRUE(server->listen());
    pokeHeader(0x03, 1);
    const bool poked =
        answeredOnce([this] { return pokeResidentCopy(server->path(), residentSegment(), 0x03, 0); });
    EXPECT_TRUE(poked);
    EXPECT_EQ(headerByte(0x03), 0);
}

TEST_F(PresenceSocket, ASocketOthersCouldUseIsNotAsked) {
    ASSERT_TRUE(server->listen());
    ASSERT_EQ(::chmod(server->path().c_str(), 0666), 0);
    EXPECT_FALSE(askResidentCopy(server->path(), presenceQuery()).has_value());
    EXPECT_FALSE(askResidentCopy((runtime / "nobody.socket").string(), presenceQuery()).has_value());
}

}  // namespace
}  // namespace host
