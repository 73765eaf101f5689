// The PopupStack's runs: the pop-up's and a TALK key's speech, never one inside the other.
//
//   runOnPopupStack  sets popupActive, runs `body` on the PopupStack and clears the flag
//                    again. While it is set, a key read from inside `body` can start
//                    neither a pop-up nor a second speech on the stack in use, and the
//                    keyboard hook's stack stays taken; a revival of a run cut short (a
//                    second start clearing popupActive) frees that stack again.
#pragma once

void runOnPopupStack(void (*body)());
