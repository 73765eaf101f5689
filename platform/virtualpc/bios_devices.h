// Printers, serial ports, the timer tick and the speaker ports of the virtual PC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/services.h"

namespace vpc {

// A printer on int 17h. Ready, it answers 90h (not busy, selected); from its off-line
// byte on it times out: bit 0 set, bit 7 clear (busy), nothing recorded.
class Printer {
  public:
    static constexpr uint8_t readyStatus = 0x90;
    static constexpr uint8_t timedOutStatus = 0x09;  // time-out, I/O error, not selected

    // int 17h for this printer: 00h send AL, 01h initialise, 02h status; AH the status.
    void service(Registers& regs);

    uint8_t send(uint8_t character);
    void goOffLineAt(std::size_t byteIndex);  // the byte with this index (0-based) fails
    void goOffLine() { goOffLineAt(attempts_); }
    void goOnLine() { offLineAt_ = SIZE_MAX; }
    // From now on every byte is recorded and answered with `status`, whatever its bits
    // say, as a printer that prints yet reports busy, paper out or an error.
    void answerWith(uint8_t status) { answer_ = status; }
    const std::string& received() const { return received_; }
    std::size_t attempts() const { return attempts_; }  // bytes sent to it, failed ones too

  private:
    std::string received_;
    std::size_t offLineAt_ = SIZE_MAX;
    std::size_t attempts_ = 0;
    int answer_ = -1;
};

// A serial port on int 14h function 01h. Sending, it answers 60h (transmitter empty);
// from its off-line byte on it times out: bit 7 set, nothing recorded.
class SerialPort {
  public:
    static constexpr uint8_t sentStatus = 0x60;
    static constexpr uint8_t timedOutStatus = 0xE0;

    static constexpr uint8_t modemStatus = 0xB0;  // carrier, data set ready, clear to send

    // int 14h for this port: 00h initialise, 01h send AL, 03h status; AH line status,
    // AL modem status.
    void service(Registers& regs);

    uint8_t send(uint8_t character);
    void goOffLineAt(std::size_t byteIndex);  // the byte with this index (0-based) fails
    void goOffLine() { goOffLineAt(attempts_); }
    void goOnLine() { offLineAt_ = SIZE_MAX; }
    // From now on every byte is recorded and answered with the line status `status`,
    // whatever its bits say, as a port that sends yet reports an error or a time-out.
    void answerWith(uint8_t status) { answer_ = status; }
    const std::string& received() const { return received_; }
    std::size_t attempts() const { return attempts_; }  // bytes sent to it, failed ones too

  private:
    std::string received_;
    std::size_t offLineAt_ = SIZE_MAX;
    std::size_t attempts_ = 0;
    int answer_ = -1;
};

// The time-of-day tick count of int 1Ah and of the BIOS data area (0040:006Ch, the
// midnight flag at 0040:0070h). Time passes in steps: each int 1Ah read is one, and so is
// each time the CPU enables interrupts (a pending timer interrupt is taken then); every
// `readsPerTick` steps the count advances one tick, so a program polling it for the next
// tick always gets there. At 1800B0h ticks it wraps to 0 and raises the midnight flag,
// which the next int 1Ah read reports and clears; reading the data area leaves it.
class Timer {
  public:
    static constexpr uint32_t ticksPerDay = 0x1800B0;

    // int 1Ah function 00h: CX:DX the count, AL the midnight flag (cleared by the read).
    void service(Registers& regs);

    TickReading read();
    void set(uint32_t ticks, bool midnight = false);
    void setReadsPerTick(unsigned reads);
    void elapse();  // one step of time
    uint32_t ticks() const { return ticks_; }
    bool midnightFlag() const { return midnight_; }
    unsigned reads() const { return reads_; }    // int 1Ah reads
    unsigned steps() const { return steps_; }

  private:
    uint32_t ticks_ = 0x000F0000;
    bool midnight_ = false;
    unsigned readsPerTick_ = 3;
    unsigned sinceTick_ = 0;
    unsigned reads_ = 0;
    unsigned steps_ = 0;
};

// I/O ports: every access is recorded; port 61h keeps its value, 42h and 43h program the
// timer's channel 2, which the speaker sounds from.
class Ports {
  public:
    struct Access {
        bool write;
        uint16_t port;
        uint8_t value;
        bool interruptsEnabled = true;  // the CPU's interrupt flag at the access
    };

    uint8_t in(uint16_t port, bool interruptsEnabled = true);
    void out(uint16_t port, uint8_t value, bool interruptsEnabled = true);

    const std::vector<Access>& log() const { return log_; }
    void clearLog() { log_.clear(); }
    bool logging = true;  // off: the accesses are not kept
    uint8_t port61() const { return port61_; }
    void setPort61(uint8_t value) { port61_ = value; }
    uint16_t channel2Divisor() const { return divisor_; }
    uint8_t timerControl() const { return control_; }  // the last byte written to 43h
    bool speakerOn() const { return (port61_ & 0x03) == 0x03; }

  private:
    std::vector<Access> log_;
    uint8_t port61_ = 0x30;
    uint16_t divisor_ = 0;
    uint8_t control_ = 0;
    bool lowByteNext_ = true;
};

}  // namespace vpc
