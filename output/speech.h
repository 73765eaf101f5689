// The speech device (a DOS character device, "st" by default) and TALK mode.
#pragma once

#include <stdint.h>

#include "menu/menu_exit.h"

// Opens the device and sends it the control strings; sets the speech mark of the
// BottomLine ("\xCD\xCD" open, "NO" not) and speechHandle.
void openSpeechDevice();

// Closes speechHandle (result ignored).
void closeSpeechDevice();

// The speech mark's record: column 36 of the BottomLine holds "\xCD" while the device is
// open.
bool speechDeviceOpen();

// The TALK key in the menu: with the device open, the name fields captured, the files
// closed and talkMode set, the menu is left; otherwise a beep (if optBeep) and it stays.
MenuExit enterTalkMode();

enum class TalkKey : uint8_t {
    handedBack,  // not a TALK key: the hook returns it to the foreground program
    consumed,    // spoken: the hook reads the next key in its place
};

// Offered every extended key the foreground program reads while talkMode is set, the hot
// key excepted.
TalkKey talkKeyHandler(uint16_t keyWord);
