// Character devices by name: in any existing directory, whatever the extension, and the
// speech device's record of opens, control strings, writes and closes.
#include <gtest/gtest.h>

#include "tests/support/temp_drive.h"

namespace vpc::testing {
namespace {

using Kind = SpeechDevice::EventKind;

// Adds a subdirectory to the drive, so that device names can be tried behind a directory that
// exists as well as behind one that does not.
class DosDevices : public DosKernelTest {
  protected:
    void SetUp() override { std::filesystem::create_directory(onDisk("SUB")); }
};

TEST_F(DosDevices, DeviceNamesOpenTheDeviceInAnyExistingDirectory) {
    const struct {
        const char* name;
        // A pointer to member lets the table name the string to compare on the kernel. A null
        // entry skips only that comparison; the write, read, seek and close are still checked.
        const std::string DosKernel::*output;
    } cases[] = {
        {"CON", &DosKernel::console},
        {"con.txt", &DosKernel::console},
        {"C:\\SUB\\CON", &DosKernel::console},
        {"PRN", nullptr},
        {"NUL", nullptr},
        {"SUB\\NUL.DAT", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DosResult opened = dos.open(c.name, dosAccessReadWrite);
        ASSERT_FALSE(opened.carry) << opened.ax;
        // Three cases write to the same console string, so without clearing it the second would
        // find "hihi".
        dos.console.clear();
        EXPECT_EQ(writeText(opened.ax, "hi"), 2);
        if (c.output) {
            EXPECT_EQ(dos.*c.output, "hi");
        }
        char buffer[4];
        // With no input waiting, a read from a device succeeds with zero bytes, which a caller
        // sees as end of file and not as an error.
        const DosResult read = dos.read(opened.ax, buffer, 4);
        EXPECT_FALSE(read.carry);
        EXPECT_EQ(read.ax, 0);
        // A device has no position: seeking 100 past the end succeeds and still reports 0.
        const DosResult seek = dos.seek(opened.ax, dosSeekFromEnd, 100);
        EXPECT_FALSE(seek.carry);
        EXPECT_EQ(seek.ax, 0);
        EXPECT_FALSE(dos.close(opened.ax).carry);
    }
    // The extension must not turn con.txt into a file on the host drive.
    EXPECT_FALSE(std::filesystem::exists(onDisk("CON.TXT")));
}

// A device name does not excuse a bad path. The directory or drive is checked as well, so NUL
// under NOSUCH and ST on the unmounted D both fail with path not found.
TEST_F(DosDevices, DeviceInAMissingDirectoryIsAMissingPath) {
    EXPECT_EQ(dos.open("NOSUCH\\NUL", dosAccessRead).ax, dosPathNotFound);
    EXPECT_EQ(dos.open("D:\\ST", dosAccessWrite).ax, dosPathNotFound);
}

TEST_F(DosDevices, PrintersAndSerialPortsRecordWhatIsWrittenByName) {
    const struct {
        const char* name;
        // PRN and LPT1 point at one string and AUX and COM1 at another, because each pair names
        // the same port.
        const std::string* output;
    } cases[] = {
        {"PRN", &dos.printerOutput[0]},  {"LPT1", &dos.printerOutput[0]},
        {"LPT2", &dos.printerOutput[1]}, {"AUX", &dos.serialOutput[0]},
        {"COM1", &dos.serialOutput[0]},  {"com2", &dos.serialOutput[1]},
    };
    for (const auto& c : cases) {
        const uint16_t handle = openOk(c.name, dosAccessWrite);
        // Writing the name itself shows where it landed. Output is appended across opens, so the
        // first printer ends with PRN followed by LPT1, and com2 keeps its lower case because the
        // bytes are data.
        writeText(handle, c.name);
        dos.close(handle);
    }
    EXPECT_EQ(dos.printerOutput[0], "PRNLPT1");
    EXPECT_EQ(dos.printerOutput[1], "LPT2");
    EXPECT_EQ(dos.serialOutput[0], "AUXCOM1");
    EXPECT_EQ(dos.serialOutput[1], "com2");
}

TEST_F(DosDevices, SpeechDeviceRecordsEveryCallWithItsProcess) {
    // The process is created before it is made current; its number is what each speech event must
    // carry in psp.
    dos.createProcess(0x1234);
    dos.setCurrentProcess(0x1234);
    const uint16_t handle = openOk("st", dosAccessWrite);
    EXPECT_EQ(dos.speech.openCount(), 1);
    // The V is not a hex digit, so the escape ends after the byte 01 and the string is three bytes
    // long, matching the count passed.
    EXPECT_FALSE(dos.ioctlWrite(handle, "\x01V5", 3).carry);
    EXPECT_EQ(dos.ioctlWrite(handle, "P2", 2).ax, 2);
    EXPECT_EQ(writeText(handle, "hello\r\n"), 7);
    EXPECT_FALSE(dos.close(handle).carry);

    const std::vector<SpeechDevice::Event>& events = dos.speech.events();
    // One open, two control strings, one write and one close make five events, in the order they
    // were called.
    ASSERT_EQ(events.size(), 5u);
    const Kind kinds[] = {Kind::open, Kind::ioctl, Kind::ioctl, Kind::write, Kind::close};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, kinds[i]) << i;
        EXPECT_EQ(events[i].psp, 0x1234) << i;
    }
    EXPECT_EQ(dos.speech.ioctlStrings(), (std::vector<std::string>{"\x01V5", "P2"}));
    EXPECT_EQ(dos.speech.written(), "hello\r\n");
    EXPECT_EQ(dos.speech.openCount(), 0);
}

TEST_F(DosDevices, SpeechDeviceRefusesItsNthControlStringOverItsLife) {
    // The count runs across handles: "a" and "b" use up two on the first, so "c" is the third
    // although it is the first on the second handle. Only that one is refused, "d" goes through,
    // and the refused string is left out of the record.
    dos.speech.refuseIoctlNumber = 3;
    const uint16_t first = openOk("ST", dosAccessWrite);
    EXPECT_FALSE(dos.ioctlWrite(first, "a", 1).carry);
    EXPECT_FALSE(dos.ioctlWrite(first, "b", 1).carry);
    dos.close(first);
    const uint16_t second = openOk("ST", dosAccessWrite);
    const DosResult refused = dos.ioctlWrite(second, "c", 1);
    EXPECT_TRUE(refused.carry);
    EXPECT_EQ(refused.ax, 0x1F);  // general failure
    EXPECT_FALSE(dos.ioctlWrite(second, "d", 1).carry);
    EXPECT_EQ(dos.speech.ioctlStrings(), (std::vector<std::string>{"a", "b", "d"}));
}

TEST_F(DosDevices, SpeechDeviceGoesByItsNameAndCanBeAbsent) {
    // Once renamed, the device no longer answers to ST, which is then looked up as an ordinary
    // file and not found. The match ignores case, directory and extension, so SUB\VOX.X opens it,
    // and the open handle is listed under the plain name VOX.
    dos.speech.name = "Vox";
    EXPECT_EQ(dos.open("ST", dosAccessWrite).ax, dosFileNotFound);
    const uint16_t handle = openOk("SUB\\VOX.X", dosAccessWrite);
    EXPECT_EQ(dos.openFileNames(0), std::vector<std::string>{"VOX"});
    dos.close(handle);

    // An absent device leaves its name to the file lookup, and the failed opens add no events.
    dos.speech.present = false;
    EXPECT_EQ(dos.open("VOX", dosAccessWrite).ax, dosFileNotFound);
    EXPECT_EQ(dos.speech.events().size(), 2u);  // one open, one close
}

TEST_F(DosDevices, ControlDataGoesOnlyToTheSpeechDevice) {
    putFile("A.TXT", "a");
    // A disk file and three other devices all refuse control data with code 1, although each was
    // opened for writing.
    for (const char* name : {"A.TXT", "CON", "NUL", "PRN"}) {
        const uint16_t handle = openOk(name, dosAccessWrite);
        const DosResult result = dos.ioctlWrite(handle, "x", 1);
        EXPECT_TRUE(result.carry) << name;
        EXPECT_EQ(result.ax, 1) << name;
        dos.close(handle);
    }
    EXPECT_TRUE(dos.speech.events().empty());
}

TEST_F(DosDevices, AHostIsToldOfConsoleBytesAndOfEverySpeechEventAsItIsRecorded) {
    std::string console, told;
    dos.consoleOutput = [&console](std::string_view bytes) { console += bytes; };
    dos.speech.backend = [&told](Kind kind, std::string_view bytes) {
        // The table is indexed by the numeric value of the event kind, so its order must match the
        // enum: open, ioctl, write, close.
        static constexpr const char* names[] = {"open", "ioctl", "write", "close"};
        told += std::string(names[static_cast<int>(kind)]) + "(" + std::string(bytes) + ") ";
    };
    const uint16_t con = openOk("CON", dosAccessWrite);
    writeText(con, "shown");
    const uint16_t st = openOk("ST", dosAccessWrite);
    ASSERT_FALSE(dos.ioctlWrite(st, "V2", 2).carry);
    writeText(st, "hello\r\n");
    dos.close(st);
    EXPECT_EQ(console, "shown");
    // Opens and closes reach the host with no bytes, hence the empty brackets, and the console
    // text does not appear here because it has its own callback.
    EXPECT_EQ(told, "open() ioctl(V2) write(hello\r\n) close() ");
    EXPECT_EQ(dos.speech.written(), "hello\r\n");  // and recorded as before
}

// A host that runs for hours keeps no records; it is told of every byte all the same.
TEST_F(DosDevices, WithoutRecordsTheHostIsStillToldAndNothingIsKept) {
    // Two switches are needed: one covers the console, printer and serial strings, the other the
    // speech device's events.
    dos.keepDeviceOutput = false;
    dos.speech.recording = false;
    std::string console, spoken;
    dos.consoleOutput = [&console](std::string_view bytes) { console += bytes; };
    dos.speech.backend = [&spoken](Kind, std::string_view bytes) { spoken += bytes; };
    for (const char* name : {"CON", "PRN", "LPT2", "AUX", "COM2", "ST"}) {
        const uint16_t handle = openOk(name, dosAccessWrite);
        writeText(handle, "bytes");
        dos.close(handle);
    }
    EXPECT_EQ(console, "bytes");
    // The backend is also called for the open and the close, but those add nothing, so a single
    // "bytes" remains.
    EXPECT_EQ(spoken, "bytes");
    // Joining the five strings lets one comparison show that each of them stayed empty.
    EXPECT_EQ(dos.console + dos.printerOutput[0] + dos.printerOutput[1] + dos.serialOutput[0] +
                  dos.serialOutput[1],
              "");
    EXPECT_TRUE(dos.speech.events().empty());
    EXPECT_EQ(dos.speech.openCount(), 0);
}

}  // namespace
}  // namespace vpc::testing
