// PARLOTEX started from the command line on the virtual PC, as a user starts it: what it
// printed, how it ended, and, when it stayed resident, what its resident copy holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "tests/support/parlotex_machine.h"

namespace install_test {

// The texts that end the program, each line with CR LF.
std::string lines(std::initializer_list<const char*> texts);

// UTF-8 text as code page 437 bytes: ASCII as it is, every other glyph back to its byte.
std::string cp437(const std::string& utf8);

// The banner as the program prints it: the bytes before its "$".
std::string bannerBytes();

// One start of PARLOTEX with `tail` on `machine`.
vpc::ProgramOutcome startParlotex(vpc::Machine& machine, const std::string& tail);

// A field of the copy that `outcome` left resident, read through the machine's memory.
uint8_t residentByte(const vpc::Machine& machine, const vpc::ProgramOutcome& outcome,
                     std::size_t offsetInState);
uint16_t residentWord(const vpc::Machine& machine, const vpc::ProgramOutcome& outcome,
                      std::size_t offsetInState);

// For failure messages: the tail, how the start ended and what it printed.
std::string described(const std::string& tail, const vpc::ProgramOutcome& outcome);

// The two vectors PARLOTEX hooks, to show that a start installed nothing.
struct Untouched {
    FarPointer keyboard;
    FarPointer equipment;
};
Untouched vectorsOf(const vpc::Machine& machine);
bool sameVectors(const Untouched& a, const Untouched& b);

}  // namespace install_test
