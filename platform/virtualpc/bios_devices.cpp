// Printers, serial ports, the time-of-day tick and the speaker ports of the virtual PC.
#include "platform/virtualpc/bios_devices.h"

#include <cstdio>

#include "platform/virtualpc/machine.h"

namespace vpc {

// ---------------------------------------------------------------------------------------
// Printer
// ---------------------------------------------------------------------------------------

void Printer::service(Registers& regs) {
    switch (regs.ah()) {
        case 0x00:  // print the character in AL
            regs.setAh(send(regs.al()));
            return;
        case 0x01:  // initialise
        case 0x02:  // status
            // Only send() moves attempts_, so neither call uses up a byte, and initialising does
            // not bring an off-line printer back. After goOffLineAt(3) and three sends, the
            // time-out already shows here, before byte 3 is tried. A status set with answerWith()
            // is not reported here.
            regs.setAh(attempts_ >= offLineAt_ ? timedOutStatus : readyStatus);
            return;
        default:
            throw unmodelledFunction("int 17h", regs);
    }
}

uint8_t Printer::send(uint8_t character) {
    // The old count is compared, so with offLineAt_ at 2 bytes 0 and 1 pass and byte 2 fails.
    // Failed bytes count too, and being off line wins over a forced answer.
    if (attempts_++ >= offLineAt_) return timedOutStatus;
    // Negative means no forced status; the wider int leaves all byte values, 0 included, usable as
    // answers.
    if (answer_ >= 0) {
        received_ += static_cast<char>(character);
        return static_cast<uint8_t>(answer_);
    }
    received_ += static_cast<char>(character);
    return readyStatus;
}

// The index counts from the first byte ever sent, so one at or below attempts_ takes effect at
// once.
void Printer::goOffLineAt(std::size_t byteIndex) { offLineAt_ = byteIndex; }

// ---------------------------------------------------------------------------------------
// Serial port
// ---------------------------------------------------------------------------------------

void SerialPort::service(Registers& regs) {
    switch (regs.ah()) {
        case 0x00:  // initialise: AL the line settings, answered as status
        case 0x03:  // status
            regs.setAh(attempts_ >= offLineAt_ ? timedOutStatus : sentStatus);
            regs.setAl(modemStatus);
            return;
        case 0x01: {  // send the character in AL
            const uint8_t status = send(regs.al());
            regs.setAh(status);
            // A forced answer with bit 7 set also clears AL, although send() has recorded the
            // byte.
            regs.setAl((status & 0x80) == 0 ? modemStatus : 0x00);  // bit 7: timed out
            return;
        }
        default:
            throw unmodelledFunction("int 14h", regs);
    }
}

uint8_t SerialPort::send(uint8_t character) {
    if (attempts_++ >= offLineAt_) return timedOutStatus;
    received_ += static_cast<char>(character);
    return answer_ >= 0 ? static_cast<uint8_t>(answer_) : sentStatus;
}

void SerialPort::goOffLineAt(std::size_t byteIndex) { offLineAt_ = byteIndex; }

// ---------------------------------------------------------------------------------------
// Timer
// ---------------------------------------------------------------------------------------

void Timer::service(Registers& regs) {
    if (regs.ah() != 0x00) throw unmodelledFunction("int 1Ah", regs);
    const TickReading reading = read();
    // A count of 000F0000h gives CX 000Fh and DX 0.
    regs.cx = static_cast<uint16_t>(reading.ticks >> 16);
    regs.dx = static_cast<uint16_t>(reading.ticks);
    regs.setAl(reading.midnight);
}

TickReading Timer::read() {
    ++reads_;
    // The answer is taken before time moves on, so a tick caused by this read shows in the next
    // one. The flag must be cleared before elapse(), or a midnight reached in that step would be
    // lost.
    const TickReading reading{ticks_, static_cast<uint8_t>(midnight_ ? 1 : 0)};
    midnight_ = false;
    elapse();
    return reading;
}

void Timer::elapse() {
    ++steps_;
    // The timer interrupt comes every few steps, so a program waiting for the next tick
    // gets there without any real time passing.
    if (++sinceTick_ >= readsPerTick_) {
        // With 3 steps a tick and nothing else stepping, three reads return the same count and the
        // fourth the next.
        sinceTick_ = 0;
        if (++ticks_ >= ticksPerDay) {
            ticks_ = 0;
            midnight_ = true;
        }
    }
}

void Timer::set(uint32_t ticks, bool midnight) {
    // The highest count accepted is 1800AFh; the tick after it wraps to 0.
    if (ticks >= ticksPerDay) throw Fault("timer: " + std::to_string(ticks) + " ticks is past midnight");
    ticks_ = ticks;
    midnight_ = midnight;
    // A full readsPerTick_ steps now pass before the count moves.
    sinceTick_ = 0;
}

void Timer::setReadsPerTick(unsigned reads) {
    if (reads == 0) throw Fault("timer: a tick needs at least one read");
    readsPerTick_ = reads;
    sinceTick_ = 0;
}

// ---------------------------------------------------------------------------------------
// Ports
// ---------------------------------------------------------------------------------------

namespace {
constexpr uint16_t timerChannel2Port = 0x42;
constexpr uint16_t timerControlPort = 0x43;
constexpr uint16_t speakerPort = 0x61;

std::string portText(const char* what, uint16_t port) {
    char text[64];
    std::snprintf(text, sizeof text, "%s port %Xh is not modelled", what, port);
    return text;
}
}  // namespace

uint8_t Ports::in(uint16_t port, bool interruptsEnabled) {
    // Ports 42h and 43h can be written but not read; the throw comes before anything is logged.
    if (port != speakerPort) throw Fault(portText("reading", port));
    if (logging) log_.push_back(Access{false, port, port61_, interruptsEnabled});
    return port61_;
}

void Ports::out(uint16_t port, uint8_t value, bool interruptsEnabled) {
    switch (port) {
        case timerControlPort:
            control_ = value;
            lowByteNext_ = true;  // the count follows low byte first
            break;
        case timerChannel2Port:
            // Each write replaces one half and keeps the other: from 0, writing 34h then 12h gives
            // 0034h, then 1234h.
            divisor_ = lowByteNext_ ? static_cast<uint16_t>((divisor_ & 0xFF00) | value)
                                    : static_cast<uint16_t>((divisor_ & 0x00FF) | value << 8);
            // Without a new control byte, a third write goes to the low byte again.
            lowByteNext_ = !lowByteNext_;
            break;
        case speakerPort:
            port61_ = value;
            break;
        default:
            throw Fault(portText("writing", port));
    }
    // Reached only by modelled ports, after the write has taken effect.
    if (logging) log_.push_back(Access{true, port, value, interruptsEnabled});
}

}  // namespace vpc
