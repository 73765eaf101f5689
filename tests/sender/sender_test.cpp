// The send-line and send-from-cursor keys: the WRITE field picks the printer or serial
// port, the row goes out byte for byte with its slash escapes, and the status texts and
// beeps of an empty field, an empty row and a port that fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/parlotex_machine.h"

namespace {

using support::readable;

// BIOS key words with the scan code in the high byte and no character in the low one. In the cases
// below, altL sends the row from column 0 wherever the cursor is, and altP sends it from the
// cursor.
constexpr uint16_t altL = 0x2600, altP = 0x1900;
constexpr uint8_t sentRow = 2;

// Each of the three status texts is exactly 12 characters, the width expectStatus compares, so
// leftovers of a longer text would show up as a difference: 1 + 11 here, 8 + 4 and 9 + 3 below.
const std::string frame = " " + std::string(11, '\xCD');
const std::string nothing = "nothing \xCD\xCD\xCD\xCD";
const std::string offLine = "Off line \xCD\xCD\xCD";

class Sender : public support::ParlotexMachine {
  protected:
    // One pop-up: the WRITE field holds `field`, menu row 2 holds `row` from column 0
    // (blanks after it), the cursor goes to `column` of it and `key` is pressed; `check`
    // runs when the menu waits for the next key.
    void send(const std::string& field, const std::string& row, uint8_t column, uint16_t key,
              const std::function<void()>& check) {
        inMenu(
            [&] {
                std::string padded = field;
                // The field runs from column 46 to the end of the row, 46 + 34 = 80, so the
                // padding wipes whatever an earlier send left there. A field longer than 34 would
                // be cut.
                padded.resize(34, ' ');
                putMenuText(0, 46, padded);
                // Blanked first because the new text overwrites only its own length; the end of a
                // longer earlier row would otherwise be sent too.
                putMenuText(sentRow, 0, std::string(80, ' '));
                putMenuText(sentRow, 0, row);
                // Comes last in the preparation, so that beeps counts only what the keys cause and
                // not what happened before.
                machine.ports.clearLog();
            },
            support::concat(keysToReach(sentRow, column), std::vector<uint16_t>{key}),
            [&] {
                // Sending must leave the cursor where the keys had put it.
                expectCursorAt(sentRow, column);
                check();
            });
    }

    // Counts the writes of B6h to port 43h since the log was last cleared. It leaves the log as it
    // is, so the count starts afresh only with the next send.
    int beeps() const {
        int count = 0;
        for (const auto& access : machine.ports.log()) {
            count += access.write && access.port == 0x43 && access.value == 0xB6;
        }
        return count;
    }

    // Reads the status area, the first 12 bytes of menu row 4, so it belongs in the check that
    // send runs while the menu is still up.
    void expectStatus(const std::string& text, int beepCount) const {
        EXPECT_EQ(readable(menuRowBytes(4).substr(0, 12)), readable(text)) << screen();
        EXPECT_EQ(beeps(), beepCount);
    }

    // Devices 0 and 1 are the printers; 2 and 3 become serial ports 0 and 1, so serial2 (3) reads
    // serialPorts[1]. noDevice must not be passed, as it would index a third serial port.
    std::string received(int device) const {
        return device < 2 ? machine.printers[device].received()
                          : machine.serialPorts[device - 2].received();
    }
};

// The order matters: received and the OffLine test turn these values into array indexes, printers
// first. noDevice stays last, outside the loop over printer1 to serial2, so a case with it expects
// all four ports to be empty.
enum Device { printer1, printer2, serial1, serial2, noDevice };

struct SendCase {
    const char* name;
    std::string field;
    std::string row;
    uint8_t column;
    uint16_t key;
    Device device;
    std::string bytes;   // what the device received
    std::string status;  // the status area afterwards
};

const std::string crLf = "\r\n";

// A slash before a character from 40h to 60h sends that character less 40h: "/M" is 4Dh - 40h =
// 0Dh, and "/`" is 60h - 40h = 20h, a blank. "//" sends one slash; before "a" (61h), a digit, a
// blank or the end of the row the slash goes out as itself. The SlashEscapes bytes need their
// length, 7, because the first is a NUL that would end the string. Blanks after the last character
// are not sent, which is why a cursor beyond it has nothing to send.
const SendCase sendCases[] = {
    {"DiallingWithSlashM", "s1", "ATDT555/M", 0, altL, serial1, "ATDT555\r" + crLf, frame},
    {"DoubleSlash", "p1", "a//b", 0, altL, printer1, "a/b" + crLf, frame},
    {"SlashBeforeLowerCaseDigitAndBlank", "p1", "/a/1/ x", 0, altL, printer1, "/a/1/ x" + crLf, frame},
    {"SlashEscapes", "p1", "/@/A/Z/[/\\/_/`", 0, altL, printer1,
     std::string("\x00\x01\x1A\x1B\x1C\x1F ", 7) + crLf, frame},
    {"RowEndingInSlash", "p1", "ab/", 0, altL, printer1, "ab/" + crLf, frame},
    {"SlashInColumn79", "p1", "z" + std::string(78, ' ') + "/", 0, altL, printer1,
     "z" + std::string(78, ' ') + "/" + crLf, frame},
    {"EscapeEndingInColumn79", "p1", "z" + std::string(77, ' ') + "/A", 0, altL, printer1,
     "z" + std::string(77, ' ') + "\x01" + crLf, frame},
    {"LeadingBlanksFromColumn0", "p1", "   x  y", 0, altL, printer1, "   x  y" + crLf, frame},
    {"SendLineIgnoresTheCursorColumn", "p1", "hello world", 6, altL, printer1, "hello world" + crLf, frame},
    {"FromTheCursor", "p1", "hello world", 6, altP, printer1, "world" + crLf, frame},
    {"FromACursorOnABlank", "p1", "hello world", 5, altP, printer1, " world" + crLf, frame},
    {"FromTheCursorOnTheLastCharacter", "p1", "hello", 4, altP, printer1, "o" + crLf, frame},
    {"FromBeyondTheLastCharacter", "p1", "abc", 5, altP, noDevice, "", nothing},
    {"BlankRow", "p1", "", 0, altL, noDevice, "", nothing},
    {"EmptyWriteField", "", "abc", 0, altL, noDevice, "", nothing},
    {"WriteFieldStartingWithABlank", " p1", "abc", 0, altL, noDevice, "", nothing},
    {"PortNameThenABlankAndMore", "p1 lpt", "abc", 0, altL, printer1, "abc" + crLf, frame},
    {"PortNameThenAControlCharacter", "p2\x09x", "abc", 0, altL, printer2, "abc" + crLf, frame},
    {"SecondPrinter", "p2", "abc", 0, altP, printer2, "abc" + crLf, frame},
    {"SecondSerialPort", "s2", "abc", 0, altL, serial2, "abc" + crLf, frame},
    // Not a port: the speech path, where a field that is not the device's name does nothing.
    {"UpperCaseP1", "P1", "abc", 0, altL, noDevice, "", frame},
    {"P3", "p3", "abc", 0, altL, noDevice, "", frame},
    {"PortNameWithALetterAfter", "p1x", "abc", 0, altL, noDevice, "", frame},
};

class SendLine : public Sender, public ::testing::WithParamInterface<SendCase> {
  protected:
    void SetUp() override { install(); }
};

// The status decides the beep count: a row that was sent, or a field taken as speech, leaves the
// frame and is silent, while "nothing" comes with one beep.
TEST_P(SendLine, SendsTheRowToTheChosenPortOnly) {
    const SendCase& c = GetParam();
    send(c.field, c.row, c.column, c.key,
         [&] { expectStatus(c.status, c.status == frame ? 0 : 1); });
    // All four ports are looked at, not just the chosen one, so a byte that strays to another port
    // fails the case.
    for (int device = printer1; device <= serial2; ++device) {
        EXPECT_EQ(readable(received(device)), readable(device == c.device ? c.bytes : ""))
            << "device " << device;
    }
    EXPECT_EQ(machine.dos.speech.written(), "") << "nothing is spoken";
}

INSTANTIATE_TEST_SUITE_P(Cases, SendLine, ::testing::ValuesIn(sendCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Covers both ways of having nothing to send, an empty field and a cursor past the text (column 5
// of "abc"). The option takes away the beep only; the text still appears.
TEST_F(Sender, EmptyFieldAndNothingToSendAreSilentWithoutTheBeepOption) {
    support::Settings chosen;
    chosen.more = [] { residentState.OptionFlags[optBeep] = 0; };
    install(chosen);
    send("", "abc", 0, altL, [&] { expectStatus(nothing, 0); });
    send("p1", "abc", 5, altP, [&] { expectStatus(nothing, 0); });
    EXPECT_EQ(received(printer1), "");
}

// The "\r" that the serial port receives comes from the "/M" in the row, not from the option, so
// escapes keep working with both options off.
TEST_F(Sender, WithTheOptionsOffNoCrLfFollowsTheRow) {
    support::Settings chosen;
    chosen.more = [] {
        residentState.OptionFlags[optPrinterCrLf] = 0;
        residentState.OptionFlags[optSerialCrLf] = 0;
    };
    install(chosen);
    send("p1", "abc", 0, altL, [] {});
    send("s1", "xyz/M", 0, altL, [] {});
    EXPECT_EQ(received(printer1), "abc");
    EXPECT_EQ(received(serial1), "xyz\r");
}

// Only the serial flag is cleared, so the printer's CR LF shows that the two flags are read
// separately.
TEST_F(Sender, EachOptionGovernsItsOwnKindOfPort) {
    support::Settings chosen;
    chosen.more = [] { residentState.OptionFlags[optSerialCrLf] = 0; };
    install(chosen);
    send("p2", "abc", 0, altL, [] {});
    send("s2", "abc", 0, altL, [] {});
    EXPECT_EQ(received(printer2), "abc" + crLf);
    EXPECT_EQ(received(serial2), "abc");
}

TEST_F(Sender, SerialThenPrinterInOnePopupUseTheirOwnServices) {
    install();
    // The keys count on the cursor starting at row 1, column 0: Alt-L sends "ATZ" to s1, Up and 46
    // times Right reach the WRITE field, two Del remove "s1" and "p2" is typed in its place. Down
    // then returns to row 1 at column 48, which does not matter to Alt-L.
    inMenu(
        [this] {
            putMenuText(0, 46, "s1");
            putMenuText(1, 0, std::string(80, ' '));
            putMenuText(1, 0, "ATZ");
        },
        support::concat(std::vector<uint16_t>{altL, support::keys::up},
                        std::vector<uint16_t>(46, support::keys::right),
                        std::vector<uint16_t>{support::keys::del, support::keys::del,
                                              support::characterKey('p'),
                                              support::characterKey('2'), support::keys::down,
                                              altL}),
        [] {});
    EXPECT_EQ(received(serial1), "ATZ" + crLf);
    EXPECT_EQ(received(printer2), "ATZ" + crLf);
    EXPECT_EQ(received(serial2), "");
    EXPECT_EQ(received(printer1), "");
}

// offLineAt counts characters from 0, so bytes holds that many characters and attempts is one
// more: offLineAt 2 gives "ab" and 3 attempts, the third being the one that failed.
struct FailureCase {
    const char* name;
    Device device;
    std::size_t offLineAt;
    std::string bytes;
    std::size_t attempts;  // CR LF never tried after a failure
};

const FailureCase failureCases[] = {
    {"PrinterOnTheFirstCharacter", printer1, 0, "", 1},
    {"PrinterMidway", printer2, 2, "ab", 3},
    {"SerialOnTheFirstCharacter", serial1, 0, "", 1},
    {"SerialMidway", serial2, 3, "abc", 4},
};

class OffLine : public Sender, public ::testing::WithParamInterface<FailureCase> {
  protected:
    void SetUp() override { install(); }
};

TEST_P(OffLine, StopsAtTheFailedCharacterWithTheOffLineText) {
    const FailureCase& c = GetParam();
    // Indexed by Device, so the names must stay in the order of the enum.
    static const char* const names[] = {"p1", "p2", "s1", "s2"};
    if (c.device < serial1) machine.printers[c.device].goOffLineAt(c.offLineAt);
    else machine.serialPorts[c.device - serial1].goOffLineAt(c.offLineAt);
    send(names[c.device], "abcdef", 0, altL, [&] { expectStatus(offLine, 1); });
    EXPECT_EQ(received(c.device), c.bytes);
    // The bytes received cannot show a try that failed; the attempts do, and prove that nothing
    // more was tried after it.
    const std::size_t attempts = c.device < serial1 ? machine.printers[c.device].attempts()
                                                    : machine.serialPorts[c.device - serial1].attempts();
    EXPECT_EQ(attempts, c.attempts);
}

INSTANTIATE_TEST_SUITE_P(Cases, OffLine, ::testing::ValuesIn(failureCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A PC BIOS sets bit 7 of the printer status for "not busy": a ready printer answers 90h.
// Time-out, I/O error and out of paper are the failures.
struct PrinterStatusCase {
    uint8_t status;
    bool fails;
};

class PrinterStatus : public Sender, public ::testing::WithParamInterface<PrinterStatusCase> {
  protected:
    void SetUp() override { install(); }
};

// Here the port takes the character and then answers with the status, so a failing line still
// delivers its "a". In the OffLine test the failed character is not received at all.
TEST_P(PrinterStatus, OnlyTimeOutErrorAndPaperOutStopTheLine) {
    const PrinterStatusCase& c = GetParam();
    machine.printers[0].answerWith(c.status);
    send("p1", "abc", 0, altL, [&] { expectStatus(c.fails ? offLine : frame, c.fails ? 1 : 0); });
    EXPECT_EQ(received(printer1), c.fails ? "a" : "abc" + crLf);
}

// Hand-picked answers with and without a failure bit. 10h lacks the "not busy" bit and still must
// not stop the line, while 98h and B0h have it and must.
INSTANTIATE_TEST_SUITE_P(Statuses, PrinterStatus,
                         ::testing::Values(PrinterStatusCase{0x90, false},  // ready
                                           PrinterStatusCase{0xD0, false},  // and acknowledged
                                           PrinterStatusCase{0x10, false},  // busy, selected
                                           PrinterStatusCase{0x01, true},   // time-out
                                           PrinterStatusCase{0x09, true},   // time-out, error
                                           PrinterStatusCase{0x98, true},   // I/O error
                                           PrinterStatusCase{0xB0, true},   // out of paper
                                           PrinterStatusCase{0x29, true}),
                         [](const auto& test) { return "Status" + vpc::hex(test.param.status, 2); });

// Every status byte a printer may answer: any of the three failure bits, alone or with
// any others, stops the line; every other status sends it whole.
std::vector<PrinterStatusCase> everyPrinterStatus() {
    // 01h + 08h + 20h. Five bits are left free, so 32 of the 256 statuses send the whole line and
    // 224 stop it.
    constexpr uint8_t failureBits = 0x29;  // time-out, I/O error, out of paper
    std::vector<PrinterStatusCase> cases;
    // The counter is an int because a uint8_t would wrap from FFh to 0 and the loop would never
    // end.
    for (int status = 0; status < 0x100; ++status)
        cases.push_back({static_cast<uint8_t>(status), (status & failureBits) != 0});
    return cases;
}

// Needs a prefix of its own: the hand-picked statuses occur here again under the same names, such
// as Status90, and only the prefix tells them apart.
INSTANTIATE_TEST_SUITE_P(EveryStatus, PrinterStatus, ::testing::ValuesIn(everyPrinterStatus()),
                         [](const auto& test) { return "Status" + vpc::hex(test.param.status, 2); });

// A serial port's line status: bit 7, time-out, alone or with any other bits, stops the
// line; the other bits (data ready, overrun, parity, framing, break, the transmitter's
// registers) send it whole.
struct SerialStatusCase {
    uint8_t status;
    bool fails;
};

class SerialStatus : public Sender, public ::testing::WithParamInterface<SerialStatusCase> {
  protected:
    void SetUp() override { install(); }
};

// As with the printer statuses, the first character has already been taken when the answer
// arrives, so a time-out leaves "a" on the port and neither "b" nor CR LF follows.
TEST_P(SerialStatus, OnlyTheTimeOutBitStopsTheLine) {
    const SerialStatusCase& c = GetParam();
    machine.serialPorts[0].answerWith(c.status);
    send("s1", "abc", 0, altL, [&] { expectStatus(c.fails ? offLine : frame, c.fails ? 1 : 0); });
    EXPECT_EQ(received(serial1), c.fails ? "a" : "abc" + crLf);
}

std::vector<SerialStatusCase> everySerialStatus() {
    std::vector<SerialStatusCase> cases;
    // Bit 7 splits the range in half: 00h to 7Fh send the line, 80h to FFh stop it.
    for (int status = 0; status < 0x100; ++status)
        cases.push_back({static_cast<uint8_t>(status), (status & 0x80) != 0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryStatus, SerialStatus, ::testing::ValuesIn(everySerialStatus()),
                         [](const auto& test) { return "Status" + vpc::hex(test.param.status, 2); });

}  // namespace
