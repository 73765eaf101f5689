// The speech device (a DOS character device, "st" by default, whose driver speaks what
// is written to it) and the menu's side of TALK mode. TALK mode's keys are in
// output/talk_mode.h.
//
//   openSpeechDevice   at every menu opening: opens speechDeviceName for writing, keeps
//                      the handle in speechHandle and sends the control strings by IOCTL
//                      in slot order until a length of 0. The speech mark of the
//                      BottomLine shows "══" when all went well, "NO" when the open
//                      failed or a string was refused (the device is then closed)
//   closeSpeechDevice  closes speechHandle (result ignored)
//   speechDeviceOpen   the speech mark's record: column 36 of the BottomLine is "═"
//   sendLineToSpeech   the menu's speech path: with the device open and the WRITE field
//                      holding the device name and a blank (case-sensitive), the cursor's
//                      row from the cursor's column is written as a spoken line. Beeps
//                      (if optBeep) with the device not open; "nothing ════" when the row
//                      has nothing to speak from there; a failed write shows nothing
//   enterTalkMode      the TALK key: with the device open, the name fields captured, the
//                      files closed and talkMode set, the menu is left; otherwise a beep
//                      (if optBeep) and it stays
#pragma once

#include <stdint.h>

#include "screen/menu_cursor.h"
#include "screen/menu_exit.h"

void openSpeechDevice();
void closeSpeechDevice();
bool speechDeviceOpen();
void sendLineToSpeech(MenuCursor cursor);
MenuExit enterTalkMode();
