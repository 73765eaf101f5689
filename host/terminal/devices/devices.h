// The host's printers and serial ports, behind the virtual PC's int 17h and int 14h (the
// speech device's engine is in speech_engine.h).
//
// Printer: a device file or a file gets each byte as it comes; a command gets the
// pop-up's bytes as one job, started when the pop-up ends. A command that is missing is
// off line at once; a job that ends with a status other than 0 makes the next job's
// first byte off line, once, so that the menu says so with its beep where the user sends
// the next line, and is named on standard error when the host ends. Serial port: the device as
// it is set up (its line settings are left alone), each byte with a bounded wait; a
// port that takes nothing in that time is off line.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <sys/types.h>

#include "host/terminal/config/settings.h"
#include "platform/services.h"

namespace host {

class ByteSink;

class PrinterPort {
  public:
    static constexpr uint8_t readyStatus = 0x90;     // not busy, selected
    static constexpr uint8_t timedOutStatus = 0x09;  // time-out, I/O error, not selected

    explicit PrinterPort(Destination destination, int number = 1);  // printer 1 or 2, for its messages
    ~PrinterPort();
    void service(Registers& regs);  // int 17h: 00h send, 01h initialise, 02h status
    void finishJob();               // a command's job is started now
    // A process has ended with `status` (waitpid's): true when it was this printer's job.
    bool jobEnded(pid_t pid, int status);
    // What failed since the last call, a line each ("parlotex: printer 1: lp ended ...").
    std::string takeFailures();

  private:
    uint8_t send(uint8_t byte);
    bool commandTakesAJob();
    Destination destination_;
    int number_;
    std::unique_ptr<ByteSink> sink_;
    std::string job_;
    pid_t jobProcess_ = -1;     // the last job's, until its end is known
    bool lastJobFailed_ = false;  // not yet told in the menu
    std::string failures_;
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
