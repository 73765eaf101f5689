// The host's printers, serial ports and speech device, behind the virtual PC's int 17h,
// int 14h and the DOS speech device.
//
// Printer: a device file or a file gets each byte as it comes; a command gets the
// pop-up's bytes as one job, started when the pop-up ends. A command that is missing is
// off line at once; a job that ends with a status other than 0 makes the next job's
// first byte off line, once, so that the menu says so with its beep where the user sends
// the next line, and is named on standard error when the host ends. Serial port: the device as
// it is set up (its line settings are left alone), each byte with a bounded wait; a
// port that takes nothing in that time is off line. Speech: the lines (ended by CR or
// LF) of one key's action are spoken as plain text, cutting off what is still being
// spoken, or appended to a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

class SpeechEngine {
  public:
    explicit SpeechEngine(Destination destination);
    ~SpeechEngine();
    void opened();
    void controlString(std::string_view bytes);
    void written(std::string_view bytes);      // code page 437
    void writtenText(std::string_view text);  // UTF-8
    void closed();
    // The lines written since the last call, as one utterance that cuts off the one still
    // being spoken: called when the system waits for a key, so that the rows one TALK key
    // speaks follow each other and the next key's speech replaces them.
    void speakPending();
    // `text` (UTF-8 lines) to be spoken: appended to a file at once, or to the utterance
    // that speakPending speaks.
    void say(const std::string& text);
    void shutDown();  // the engine's sound stops and its resources go

  private:
    void endLine();
    void appendToFile(const std::string& lines);
    void utter(const std::string& text);
    Destination destination_;
    std::string line_;
    std::string utterance_;  // complete lines, each ended by "\n"
    bool engineReady_ = false;
};

}  // namespace host
