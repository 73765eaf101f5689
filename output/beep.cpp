#include "output/beep.h"

#include "core/resident_state.h"
#include "platform/services.h"

namespace {

constexpr uint16_t timerControlPort = 0x43;
constexpr uint16_t timerChannel2Port = 0x42;
constexpr uint16_t speakerPort = 0x61;
constexpr uint8_t channel2SquareWave = 0xB6;  // channel 2, low then high byte, mode 3, binary
constexpr uint16_t toneDivisor = 0x0533;      // 1,193,182 Hz / 1331: about 896 Hz
constexpr uint8_t speakerGateAndData = 0x03;  // bit 0 timer 2 gate, bit 1 speaker data

constexpr uint16_t speakerNoticeBx = 0;
constexpr uint16_t speakerNoticeCx = 2;

// With interrupts off: a sound of another program's interrupt handler between the two
// bytes of the divisor would leave the timer's byte order turned round.
void startTone() {
    disableInterrupts();
    portOut(timerControlPort, channel2SquareWave);
    portOut(timerChannel2Port, lowByte(toneDivisor));
    portOut(timerChannel2Port, highByte(toneDivisor));
    enableInterrupts();
}

// Through whatever handles int 16h now, as a software interrupt would call it.
void callKeyboardWithSpeakerNotice() {
    Registers regs{};
    regs.ax = speakerNoticeCall;
    regs.bx = speakerNoticeBx;
    regs.cx = speakerNoticeCx;
    regs.flags = flagInterrupt;
    keyboardInterrupt(regs);
}

// The first tick may come at once; the second ends a whole tick after it.
constexpr uint32_t ticksToWait = 2;

// Until the count reaches the target or has gone past it (the call above may outlast a
// tick), or midnight wraps it: by the flag raised since the start, or by a count below
// the start (the flag already set, or taken by a reader of int 1Ah).
void waitForTicks(TickReading start) {
    const uint32_t target = start.ticks + ticksToWait;
    for (;;) {
        const TickReading now = biosTickCount();
        if (now.midnight != start.midnight || now.ticks >= target || now.ticks < start.ticks) return;
    }
}

}  // namespace

void beep() {
    startTone();
    const uint8_t speakerBefore = portIn(speakerPort);
    portOut(speakerPort, static_cast<uint8_t>(speakerBefore | speakerGateAndData));
    const TickReading start = biosTickCount();
    callKeyboardWithSpeakerNotice();
    waitForTicks(start);
    portOut(speakerPort, speakerBefore);
}

void beepIfEnabled() {
    if (optionOn(optBeep)) beep();
}
