/*
 * Starts the installer as a program on a virtual PC and gives tests the means to judge the result.
 * startParlotex runs it on the caller's machine, so memory and vectors carry over and a second
 * start can meet the copy left by the first. The outcome it returns names the image segment
 * through which residentByte and residentWord read that copy, so they need an outcome that stayed
 * resident. The text helpers build expected output in the program's own bytes, and the vector
 * helpers compare the machine before and after a start.
 */
#include "tests/install/installer_machine.h"

#include <stdexcept>

#include "install/start.h"

namespace install_test {

namespace {

// The regions of the image: the header's paragraph, then the state.
constexpr std::size_t stateOffsetInImage = 16;

}  // namespace

std::string lines(std::initializer_list<const char*> texts) {
    std::string all;
    for (const char* text : texts) all += std::string(text) + "\r\n";
    return all;
}

std::string cp437(const std::string& utf8) {
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        // char may be signed, and then bytes above 7Fh would be negative and pass for ASCII; the
        // cast prevents that.
        if (static_cast<uint8_t>(utf8[at]) < 0x80) {
            bytes += utf8[at++];  // ASCII, controls too, is itself
            continue;
        }
        int found = -1;
        std::size_t length = 0;
        // Tries the upper half of the code page until a glyph's UTF-8 bytes match here: é, stored
        // as C3h A9h, is found as 82h and moves `at` on by two.
        for (int byte = 0x80; byte < 0x100 && found < 0; ++byte) {
            const std::string glyph = vpc::cp437ToUtf8(static_cast<uint8_t>(byte));
            if (utf8.compare(at, glyph.size(), glyph) == 0) {
                found = byte;
                length = glyph.size();
            }
        }
        if (found < 0) throw std::runtime_error("no code page 437 glyph at: " + utf8.substr(at));
        bytes += static_cast<char>(found);
        at += length;
    }
    return bytes;
}

std::string bannerBytes() {
    static const ResidentState defaults{};
    // Takes the array by its size, not as a C string, so a zero byte cannot shorten it.
    const std::string stack(defaults.PopupStack, sizeof defaults.PopupStack);
    return stack.substr(0, stack.find('$'));
}

vpc::ProgramOutcome startParlotex(vpc::Machine& machine, const std::string& tail) {
    return machine.run(image::parlotex(startInstaller), tail);
}

uint8_t residentByte(const vpc::Machine& machine, const vpc::ProgramOutcome& outcome,
                     std::size_t offsetInState) {
    return machine.peek(outcome.imageSegment,
                        static_cast<uint16_t>(stateOffsetInImage + offsetInState));
}

uint16_t residentWord(const vpc::Machine& machine, const vpc::ProgramOutcome& outcome,
                      std::size_t offsetInState) {
    // The low byte comes first in memory: 1300h is stored as 00h, 13h.
    return makeWord(residentByte(machine, outcome, offsetInState + 1),
                    residentByte(machine, outcome, offsetInState));
}

std::string described(const std::string& tail, const vpc::ProgramOutcome& outcome) {
    const char* how = outcome.how == vpc::ProgramEnd::stayedResident ? "stayed resident"
                      : outcome.how == vpc::ProgramEnd::exited       ? "exited"
                                                                     : "was aborted";
    return "tail \"" + support::readable(tail) + "\": " + how + " with code " +
           std::to_string(outcome.exitCode) + ", printed:\n" + support::readable(outcome.output);
}

Untouched vectorsOf(const vpc::Machine& machine) {
    return Untouched{machine.vector(0x16), machine.vector(0x11)};
}

bool sameVectors(const Untouched& a, const Untouched& b) {
    return a.keyboard == b.keyboard && a.equipment == b.equipment;
}

}  // namespace install_test
