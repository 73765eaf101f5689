// TALK mode: while talkMode is set, the keyboard hook offers the TALK handler every
// extended key the foreground program reads, the hot key excepted.
//
//   talkKeyHandler  for the four TALK keys (KeyTable slots 7-10, tested in that order)
//                   speaks foreground screen rows on the active page, each as a spoken
//                   line, and puts the foreground's cursor back:
//                     keySendLine    the cursor's row
//                     keySendAbove   talkTopRow to the cursor's row
//                     keySendBelow   the cursor's row to talkBottomRow
//                     keySendScreen  talkTopRow to talkBottomRow
//                   The first row is always spoken, even above the last one; rows below
//                   the screen's last row are never read, and of a screen wider than 128
//                   columns the first 128 are spoken. A write failing with an invalid
//                   handle reopens the device when optReopenSpeech is on (no control
//                   strings); any other failure, or a failed reopening, closes the
//                   device, beeps and ends TALK mode. Both Shift keys held after a row close the device, beep
//                   and end TALK mode. Any other key is handed back untouched.
//                   Where DOS cannot be called (core/dos_guard.h) a TALK key beeps and
//                   speaks nothing.
#pragma once

#include <stdint.h>

enum class TalkKey : uint8_t {
    handedBack,  // not a TALK key: the hook returns it to the foreground program
    consumed,    // spoken: the hook reads the next key in its place
};

TalkKey talkKeyHandler(uint16_t keyWord);

// Whether the key's scan code is one of the four TALK keys.
bool isTalkKey(uint16_t keyWord);
