// The option loop over the command tail (the text at PSP:81h up to its CR).
//
//   empty tail        the help listing, exit 0
//   "R..."            installs at once; the rest of the tail is not read
//   "[" n  "]" n      first and last row TALK mode speaks, 1-based
//   "S" n             storage and section size, n thousand bytes
//   "-" n             the menu's top row, 1-based
//   "A" n / "A"       the menu's attribute / the attribute preview
//   "M" n / "M"       the hot key (keypad character, or scan code × 1000) / the finder
//
// Options need no separators and may have blanks and tabs before their number; bytes
// 00h-20h and 80h-FFh between them are blanks. The end of the tail installs.
#pragma once

// Never returns: ends with the help listing, a refusal (exit 1), the finder or the
// preview (exit 0), or goes on to installResident.
[[noreturn]] void parseCommandTail(const char* tail);
