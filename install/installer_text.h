// The installer's message-and-exit convention. Every text it prints is a DOS text ending
// in "$"; informational ends exit with 0, refusals and errors with 1.
#pragma once

#include <stdint.h>

constexpr uint8_t exitInformational = 0;
constexpr uint8_t exitRefused = 1;

// Writes a "$"-terminated text to standard output (DOS 09h).
void printText(const char* dollarText);

// printText, then ends the program with `exitCode` (DOS 4Ch).
[[noreturn]] void endWithText(const char* dollarText, uint8_t exitCode);
