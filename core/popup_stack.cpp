#include "core/popup_stack.h"

#include "core/resident_state.h"

void runOnPopupStack(void (*body)()) {
    residentHeader.popupActive = flagOn;
    keepKeyboardStackWhile(&residentHeader.popupActive);
    runOnStack(reinterpret_cast<uint8_t*>(residentState.PopupStack) + popupStackSize,
               residentState.savedStack, body);
    disableInterrupts();
    keepKeyboardStackWhile(nullptr);
    residentHeader.popupActive = 0;
    enableInterrupts();
}
