// Every DOS call the menu's file keys make, failing with each error DOS can give (1 to 6,
// a code above the table, a critical error answered Fail): the failure shows its text or
// is passed over where it changes nothing, fileFlags is 0 and no handle of ours is open
// when the key has done (but one DOS itself failed to close), the files are as they were
// but for what was appended, and the menu still takes keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_machine.h"

namespace files {
namespace {

namespace dosCall {
constexpr uint16_t create = 0x3C, open = 0x3D, close = 0x3E, read = 0x3F, write = 0x40,
                   seek = 0x42;
}

constexpr uint16_t criticalError = 0xFFFF;  // not a code: drive C raises int 24h instead
constexpr uint16_t codes[] = {1, 2, 3, 4, 5, 6, 200, criticalError};

// The text each code shows; 200 + 3Bh as 8 bits is 03h, and a critical error answered
// Fail is DOS error 83.
std::string textOf(uint16_t code) {
    switch (code) {
        case 1: return "Disk full! \xCD";
        case 2: return "No such file";
        case 3: return "No such path";
        case 4: return "No handle   ";
        case 5: return "Access lock ";
        case 6: return "Gen.error A ";
        case 200: return "Gen.error \x03 ";
        default: return "Gen.error \x8E ";
    }
}

const std::string readFile = "aaaa\r\nbbbb\r\ncccc\r\ndd\r\n";  // a section of 20, then 2 bytes
const std::string writeFile = "OLD\r\n";
const std::string rowsWritten = "abc\r\n";

enum class Action {
    readFirst,  // Alt-R, the file not open yet: open, seek, read
    readLast,   // Alt-R, the file open, the rest short: seek, read, close
    writeOld,   // Alt-W to a file that exists: open, seek to the end, write, close
    writeNew,   // Alt-W to a file that does not: open (fails 2), create, ...
    closeKey,   // Alt-C, the file open: close
    leave,      // Esc, the file open: close; then the menu opened again
};

// What a failure leads to: a report, or the key's ordinary outcome where the failed call
// changes nothing (closing a file that is finished with, a pointer move just made).
enum class Outcome { reported, passedOver };

// A close that DOS fails and passes over keeps the handle in DOS's model: the menu does
// not try again (its close of a finished file ignores the result), so the handle stays
// open in the foreground program until that program ends. MS-DOS's own close gives the
// handle back whatever happens, as the critical-error rows show.

struct FaultCase {
    std::string name;
    Action action;
    uint16_t call;  // the failing DOS function; unused for a critical error
    uint16_t code;
    Outcome outcome;
    std::string status;      // after the key
    std::string writeAfter;  // the WRITE file afterwards ("-": none)
    bool dosKeepsTheHandle;  // a close failed and passed over
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

struct ActionCalls {
    Action action;
    const char* name;
    std::vector<uint16_t> calls;
};

const ActionCalls actions[] = {
    {Action::readFirst, "ReadFirst", {dosCall::open, dosCall::seek, dosCall::read}},
    {Action::readLast, "ReadLast", {dosCall::seek, dosCall::read, dosCall::close}},
    {Action::writeOld, "WriteOld", {dosCall::open, dosCall::seek, dosCall::write, dosCall::close}},
    {Action::writeNew, "WriteNew", {dosCall::create}},
    {Action::closeKey, "CloseKey", {dosCall::close}},
    {Action::leave, "Leave", {dosCall::close}},
};

std::string callName(uint16_t call) {
    switch (call) {
        case dosCall::create: return "Create";
        case dosCall::open: return "Open";
        case dosCall::close: return "Close";
        case dosCall::read: return "Read";
        case dosCall::write: return "Write";
        default: return "Seek";
    }
}

// The key's outcome when nothing fails.
std::string ordinaryStatus(Action action) {
    switch (action) {
        case Action::readFirst: return cleared;
        case Action::readLast: return "End of file.";
        case Action::closeKey: return "File closed.";
        default: return cleared;
    }
}

bool passesOver(Action action, uint16_t call, uint16_t code) {
    if (action == Action::writeOld || action == Action::writeNew) return false;
    // A close gives the handle back even when the drive fails; a read key's open or read
    // fails on the drive and is reported.
    if (code == criticalError) return action == Action::closeKey || action == Action::leave;
    return call == dosCall::close || call == dosCall::seek;
}

std::string writeFileAfter(Action action, uint16_t call) {
    if (action == Action::writeNew) return "-";
    const bool rowsReachedTheFile = action == Action::writeOld && call == dosCall::close;
    return rowsReachedTheFile ? writeFile + rowsWritten : writeFile;
}

std::vector<FaultCase> allFaults() {
    std::vector<FaultCase> cases;
    for (const ActionCalls& entry : actions) {
        for (const uint16_t code : codes) {
            const std::vector<uint16_t> calls =
                code == criticalError ? std::vector<uint16_t>{0} : entry.calls;
            for (const uint16_t call : calls) {
                // An open that says "file not found" sends the writer to create the file:
                // that is the missing file's row.
                if (entry.action == Action::writeOld && call == dosCall::open && code == 2) continue;
                const Outcome outcome =
                    passesOver(entry.action, call, code) ? Outcome::passedOver : Outcome::reported;
                const std::string failure = code == criticalError
                                                ? "CriticalError"
                                                : callName(call) + "Error" + std::to_string(code);
                const std::string name = std::string(entry.name) + "_" + failure;
                cases.push_back({name, entry.action, call, code, outcome,
                                 outcome == Outcome::reported ? textOf(code) : ordinaryStatus(entry.action),
                                 writeFileAfter(entry.action, call),
                                 outcome == Outcome::passedOver && call == dosCall::close &&
                                     code != criticalError});
            }
        }
    }
    return cases;
}

class FaultMatrix : public FilesMachine, public ::testing::WithParamInterface<FaultCase> {
  protected:
    void SetUp() override { install(); }

    void inject(const FaultCase& c) {
        if (c.code == criticalError) machine.dos.raiseCriticalErrors('C');
        else machine.dos.failNext(c.call, c.code);
        beepsSinceLastCheck();
    }

    // After the failing key: the status, the beep, the files and the text's invariants.
    void expectAfterTheKey(const FaultCase& c) {
        expectStatus(c.status);
        EXPECT_EQ(beepsSinceLastCheck(), c.outcome == Outcome::reported ? 1 : 0);
        const bool stillReading = c.action == Action::readFirst && c.outcome == Outcome::passedOver;
        EXPECT_EQ(residentState.fileFlags, stillReading ? readFileOpen : 0);
        EXPECT_EQ(openFiles().size(), stillReading || c.dosKeepsTheHandle ? 1u : 0u) << screen();
        EXPECT_LE(residentState.textLength, residentState.storageSize);
        EXPECT_EQ(TextBuffer[residentState.textLength], 0);
        EXPECT_LE(residentState.viewPosition, residentState.textLength);
    }
};

TEST_P(FaultMatrix, EndsWithItsTextNothingOpenTheFilesKeptAndTheMenuAnswering) {
    const FaultCase& c = GetParam();
    putHostFile("A.TXT", readFile);
    if (c.action != Action::writeNew) putHostFile("NOTES.TXT", writeFile);
    const bool fileOpenFirst = c.action == Action::readLast || c.action == Action::closeKey ||
                               c.action == Action::leave;
    const bool writing = c.action == Action::writeOld || c.action == Action::writeNew;
    const uint16_t key = writing                         ? keys::altW
                         : c.action == Action::closeKey  ? keys::altC
                         : c.action == Action::leave     ? support::keys::esc
                                                         : keys::altR;
    CursorState cursor{};
    std::vector<Step> steps;
    steps.push_back({fileOpenFirst ? std::vector<uint16_t>{keys::altR} : std::vector<uint16_t>{},
                     [&] { inject(c); }});
    if (c.action == Action::leave) {
        // Esc, then the hot key at once: the menu opens again in the same program, whose
        // handles can still be looked at.
        steps.push_back({{key, settings.hotKey}, [&] {
                             EXPECT_EQ(residentState.fileFlags, 0);
                             EXPECT_EQ(openFiles().size(), c.dosKeepsTheHandle ? 1u : 0u) << screen();
                             cursor = machine.video.cursor(0);
                         }});
    } else {
        steps.push_back({{key}, [&] {
                             expectAfterTheKey(c);
                             cursor = machine.video.cursor(0);
                         }});
    }
    steps.push_back({{support::characterKey('Q')}, [&] {
                         const Cell typed = machine.video.cell(0, cursor.row, cursor.column);
                         EXPECT_EQ(typed.character, 'Q') << screen();
                     }});
    session(
        [&] {
            putReadField("A.TXT");
            putWriteField(c.action == Action::writeNew ? "NEW.TXT" : "NOTES.TXT");
            putMenuText(1, 0, "abc" + std::string(77, ' '));
            putMenuText(2, 0, std::string(80, ' '));
            putMenuText(3, 0, std::string(80, ' '));
            residentState.sectionSize = 20;
        },
        steps);
    EXPECT_EQ(hostFile("A.TXT"), readFile);
    const std::string written = c.action == Action::writeNew ? "NEW.TXT" : "NOTES.TXT";
    if (c.writeAfter == "-") EXPECT_FALSE(hostFileExists(written));
    else EXPECT_EQ(hostFile(written), c.writeAfter);
}

INSTANTIATE_TEST_SUITE_P(Files, FaultMatrix, ::testing::ValuesIn(allFaults()),
                         [](const ::testing::TestParamInfo<FaultCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

}  // namespace
}  // namespace files
