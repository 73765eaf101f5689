// The host's printers and serial ports, behind the virtual PC's int 17h and int 14h (the
// speech device's engine is in speech_engine.h).
//
// Printer: a device file or a file gets each byte as it comes; a command gets the
// pop-up's bytes as one job, started when the pop-up ends. Serial port: the device as
// it is set up (its line settings are left alone), each byte with a bounded wait; a
// port that takes nothing in that time is off line.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "host/terminal/config/settings.h"
#include "platform/services.h"

namespace host {

class ByteSink;

class PrinterPort {
  public:
    static constexpr uint8_t readyStatus = 0x90;     // not busy, selected
    static constexpr uint8_t timedOutStatus = 0x09;  // time-out, I/O error, not selected

    explicit PrinterPort(Destination destination);
    ~PrinterPort();
    void service(Registers& regs);  // int 17h: 00h send, 01h initialise, 02h status
    void finishJob();               // a command's job is started now

  private:
    uint8_t send(uint8_t byte);
    Destination destination_;
    std::unique_ptr<ByteSink> sink_;
    std::string job_;
};

class SerialLine {
  public:
    static constexpr uint8_t sentStatus = 0x60;      // transmitter empty
    static constexpr uint8_t timedOutStatus = 0xE0;  // time-out
    static constexpr std::chrono::milliseconds sendWait{2000};

    explicit SerialLine(Destination destination);
    ~SerialLine();
    void service(Registers& regs);  // int 14h: 00h initialise, 01h send, 03h status
    void close();                   // at the end of a pop-up

  private:
    Destination destination_;
    std::unique_ptr<ByteSink> sink_;
};

}  // namespace host
