// The installation sequence, in its fixed order: the DOS version (3.1 or later, else exit
// 1), the TALK row check and the presence query (before any disk access), the
// configuration file, the banner, the environment given back (and PSP:2Ch set to 0), int
// 16h hooked before int 11h, the watch on int 21h, then terminate and stay resident.
//
// A copy already resident ends this start with exit 0 and nothing of this start's
// options passed on; if that copy's pop-up was cut short (popupActive stuck) or one of
// its hook stacks was left taken, only its popupActive bit 0 and the stacks' busy marks
// are cleared, so it pops up again.
#pragma once

#include <stdint.h>

constexpr uint8_t configPathKept = 59;  // characters of configPath kept resident

// Never returns: ends with a message (exit 0 or 1) or stays resident.
[[noreturn]] void installResident();

// Keeps at most the first configPathKept characters of configPath: when its first
// configPathKept + 1 bytes hold no NUL, the last of them becomes NUL.
void cutConfigPath();
