// The host's devices behind int 17h, int 14h and the speech device: a printer that is a
// file or a command, a serial port that is a file or is missing, speech into a file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/terminal/devices/devices.h"
#include "host/terminal/devices/speech_engine.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class HostDevices : public ::testing::Test {
  protected:
    HostDevices() {
        char pattern[] = "/tmp/parlotex-devices-XXXXXX";
        folder = ::mkdtemp(pattern);
    }
    ~HostDevices() override { fs::remove_all(folder); }

    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // A file another process writes: its contents once they are `expected`, or what
    // they are when the wait gives up.
    static std::string contentsOnceWritten(const fs::path& path, const std::string& expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string now;
        while ((now = contents(path)) != expected && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return now;
    }

    static Destination pathDestination(const fs::path& path) {
        Destination destination;
        destination.kind = Destination::Kind::path;
        destination.path = path;
        return destination;
    }

    static uint8_t send(PrinterPort& printer, uint8_t byte) {
        Registers regs{};
        regs.ax = makeWord(0x00, byte);
        printer.service(regs);
        return regs.ah();
    }

    fs::path folder;
};

TEST_F(HostDevices, APrinterFileIsAppendedToByteByByte) {
    std::ofstream(folder / "printer") << "earlier\r\n";
    PrinterPort printer(pathDestination(folder / "printer"));
    for (const char byte : std::string("ATDT 555\r\n")) EXPECT_EQ(send(printer, static_cast<uint8_t>(byte)), 0x90);
    printer.finishJob();
    EXPECT_EQ(contents(folder / "printer"), "earlier\r\nATDT 555\r\n");
}

TEST_F(HostDevices, APrinterCommandGetsThePopupsLinesAsOneJob) {
    Destination command;
    command.kind = Destination::Kind::command;
    command.command = {"tee", (folder / "job").string()};
    PrinterPort printer(command);
    for (const char byte : std::string("one\r\ntwo\r\n")) send(printer, static_cast<uint8_t>(byte));
    EXPECT_FALSE(fs::exists(folder / "job"));  // nothing runs until the pop-up ends
    printer.finishJob();
    EXPECT_EQ(contentsOnceWritten(folder / "job", "one\r\ntwo\r\n"), "one\r\ntwo\r\n");
}

TEST_F(HostDevices, DevicesThatCannotTakeBytesReportTimeOuts) {
    PrinterPort none{Destination{}};
    EXPECT_EQ(send(none, 'x'), PrinterPort::timedOutStatus);
    PrinterPort unwritable(pathDestination(folder / "no" / "such" / "folder"));
    EXPECT_EQ(send(unwritable, 'x'), PrinterPort::timedOutStatus);

    SerialLine missing(pathDestination(folder / "no" / "ttyS9"));
    Registers regs{};
    regs.ax = 0x0141;
    missing.service(regs);
    EXPECT_EQ(regs.ah(), SerialLine::timedOutStatus);
}

// A device is opened, never made: a missing /dev path stays missing (the tests run as
// root, who could make it), and a FIFO nobody reads is off line at once.
TEST_F(HostDevices, AMissingOrUnopenableDeviceIsOffLineAndNeverCreated) {
    const fs::path missingDevice = "/dev/parlotex-test-no-ttyS9-" + folder.filename().string();
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {missingDevice, fifo}) {
        SCOPED_TRACE(path.string());
        SerialLine port(pathDestination(path));
        Registers regs{};
        regs.ax = 0x0141;
        port.service(regs);
        EXPECT_EQ(regs.ah(), SerialLine::timedOutStatus);
        PrinterPort printer(pathDestination(path));
        EXPECT_EQ(send(printer, 'x'), PrinterPort::timedOutStatus);
        printer.finishJob();
        SpeechEngine speech(pathDestination(path));
        speech.written("spoken\r\n");
        speech.closed();
    }
    std::error_code error;
    EXPECT_FALSE(fs::exists(missingDevice, error));
    fs::remove(missingDevice, error);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(HostDevices, ASerialPortFileGetsEachByte) {
    SerialLine port(pathDestination(folder / "modem"));
    for (const char byte : std::string("ATZ\r")) {
        Registers regs{};
        regs.ax = makeWord(0x01, static_cast<uint8_t>(byte));
        port.service(regs);
        EXPECT_EQ(regs.ah(), SerialLine::sentStatus);
    }
    port.close();
    EXPECT_EQ(contents(folder / "modem"), "ATZ\r");
}

TEST_F(HostDevices, SpeechIntoAFileSpeaksLinesAsPlainText) {
    SpeechEngine speech(pathDestination(folder / "speech"));
    speech.opened();
    speech.controlString("\x1b" "S5");
    speech.written("Hello <b>&amp; ");  // screen text, not markup
    speech.written("\x82t\x82\r\n");   // code page 437 é
    speech.written("   \r\n");         // a blank line says nothing
    speech.written("cut short");
    speech.closed();
    EXPECT_EQ(contents(folder / "speech"), "Hello <b>&amp; \xc3\xa9t\xc3\xa9\ncut short\n");
}

}  // namespace
}  // namespace host
