// The bytes for the real terminal. The child's output is queued and written as the
// terminal takes it, so that the child goes on writing (and the host on reading it) while
// the terminal is still busy with the last of it; everything else the host writes goes
// out after what is queued, in order.
//
// The queue writes through a descriptor of its own for the terminal, non-blocking, so
// that the shell's standard output keeps its blocking mode. When standard output is not
// a terminal, everything is written at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

class TerminalOutput {
  public:
    TerminalOutput();
    ~TerminalOutput();
    TerminalOutput(const TerminalOutput&) = delete;
    TerminalOutput& operator=(const TerminalOutput&) = delete;

    void queue(std::string_view bytes);
    void write(std::string_view bytes);  // after all that is queued
    void drain();                         // waits until the queue is written
    void writeSome();                     // as much of the queue as the terminal takes now

    std::size_t queued() const { return queue_.size() - sent_; }
    int descriptor() const { return descriptor_; }  // to wait on for room

  private:
    std::size_t writeNow(std::string_view bytes);  // how many the terminal took

    int descriptor_;
    bool own_ = false;
    std::string queue_;
    std::size_t sent_ = 0;
};

}  // namespace host
