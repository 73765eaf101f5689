/*
 * Answers presence queries on int 11h with the resident header's segment in CX and passes other
 * calls on, registers untouched.
 */
#include "core/interrupt_hooks.h"

#include "core/resident_state.h"

namespace {

HookAction answerWithHeader(Registers& frame) {
    frame.bx = headerInterfaceOffset;
    frame.cx = segmentOf(&residentHeader);
    return HookAction::answered;
}

HookAction toggle(Registers& frame) {
    if (frame.cx != toggleGuard) return HookAction::passOn;
    // With toggleWord 0 and DX 0001h, the first request sets the bit and passes on; the second
    // clears it and is answered.
    residentState.toggleWord ^= frame.dx;
    if ((residentState.toggleWord & frame.dx) != 0) return HookAction::passOn;
    frame.ax = toggleAcknowledged;
    return answerWithHeader(frame);
}

}  // namespace

HookAction equipmentHook(Registers& frame) {
    enableInterrupts();
    if (frame.ax != presenceFunction) return HookAction::passOn;
    if (frame.bx == toggleFunction) return toggle(frame);
    if (frame.cx != 0) return HookAction::passOn;
    if (frame.bx != presenceSignature) return HookAction::passOn;
    return answerWithHeader(frame);
}
