/*
 * Buffers output for a terminal that may be slower than the child. queue() offers new bytes at
 * once and keeps what is refused, writeSome() sends more when there is room, and write() empties
 * the queue before its own bytes so that the order holds. The unsent part starts at sent_; both
 * are reset once all is sent.
 */
#include "host/terminal/tty/terminal_output.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "host/terminal/tty/terminal.h"

namespace host {

TerminalOutput::TerminalOutput() : descriptor_(STDOUT_FILENO) {
    if (!::isatty(STDOUT_FILENO)) return;
    const char* name = ::ttyname(STDOUT_FILENO);
    if (!name) return;
    // Opened anew because a duplicated descriptor would share the non-blocking flag with standard
    // output. If this fails, bytes go straight to standard output.
    const int own = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) return;
    descriptor_ = own;
    own_ = true;
}

TerminalOutput::~TerminalOutput() {
    drain();
    if (own_) ::close(descriptor_);
}

void TerminalOutput::queue(std::string_view bytes) {
    if (!own_) {
        writeAll(descriptor_, bytes);
        return;
    }
    if (queued() == 0) {  // only what the terminal leaves waits
        queue_.assign(bytes.substr(writeNow(bytes)));
        sent_ = 0;
        return;
    }
    // Waiting for half keeps the bytes moved in step with the bytes written: at 500 sent of 1000,
    // the erase moves 500.
    if (sent_ > 0 && sent_ >= queue_.size() / 2) {  // what was written goes
        queue_.erase(0, sent_);
        sent_ = 0;
    }
    queue_.append(bytes);
    writeSome();
}

std::size_t TerminalOutput::writeNow(std::string_view bytes) {
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t wrote = ::write(descriptor_, bytes.data() + put, bytes.size() - put);
        if (wrote > 0) {
            put += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR) continue;
        // Claiming that all was taken empties the queue, so drain() ends instead of trying
        // forever.
        if (wrote < 0 && errno != EAGAIN) return bytes.size();  // the terminal is gone
        break;
    }
    return put;
}

void TerminalOutput::write(std::string_view bytes) {
    drain();
    writeAll(descriptor_, bytes);
}

void TerminalOutput::writeSome() {
    sent_ += writeNow(std::string_view(queue_).substr(sent_));
    if (sent_ == queue_.size()) {
        queue_.clear();
        sent_ = 0;
    }
}

void TerminalOutput::drain() {
    while (queued() > 0) {
        pollfd room{descriptor_, POLLOUT, 0};
        if (::poll(&room, 1, -1) < 0 && errno != EINTR) return;
        if (room.revents & (POLLERR | POLLNVAL)) {
            queue_.clear();
            sent_ = 0;
            return;
        }
        writeSome();
    }
}

}  // namespace host
