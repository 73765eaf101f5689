#include "host/terminal/devices/devices.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "host/terminal/child/child.h"

namespace host {

namespace {

// A device is opened, never created: a missing /dev/ttyS1 must stay missing, not turn
// into a file there. Any other path is a file appended to, made when it is missing.
bool namesDevice(const std::filesystem::path& path) {
    std::error_code error;
    const std::string normal = std::filesystem::absolute(path, error).lexically_normal().string();
    return normal.rfind("/dev/", 0) == 0;
}

}  // namespace

// One open descriptor of a device file or a file appended to.
class ByteSink {
  public:
    explicit ByteSink(const std::filesystem::path& path) {
        const int create = namesDevice(path) ? 0 : O_CREAT;
        descriptor_ = ::open(path.c_str(), O_WRONLY | O_APPEND | create | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0644);
    }
    ~ByteSink() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }

    // False when the byte could not go out within `wait`.
    bool put(uint8_t byte, std::chrono::milliseconds wait) {
        for (;;) {
            const ssize_t put = ::write(descriptor_, &byte, 1);
            if (put == 1) return true;
            if (put < 0 && errno == EINTR) continue;
            if (put < 0 && errno != EAGAIN) return false;
            struct pollfd ready {descriptor_, POLLOUT, 0};
            if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return false;
        }
    }

  private:
    int descriptor_ = -1;
};

namespace {

constexpr std::chrono::milliseconds printerWait{2000};

}  // namespace

// ---------------------------------------------------------------------------------------
// Printers
// ---------------------------------------------------------------------------------------

PrinterPort::PrinterPort(Destination destination, int number)
    : destination_(std::move(destination)), number_(number) {}
PrinterPort::~PrinterPort() { finishJob(); }

uint8_t PrinterPort::send(uint8_t byte) {
    switch (destination_.kind) {
        case Destination::Kind::command:
            if (job_.empty() && !commandTakesAJob()) return timedOutStatus;
            job_ += static_cast<char>(byte);
            return readyStatus;
        case Destination::Kind::path:
            if (!sink_) sink_ = std::make_unique<ByteSink>(destination_.path);
            return sink_->isOpen() && sink_->put(byte, printerWait) ? readyStatus : timedOutStatus;
        default:
            return timedOutStatus;
    }
}

void PrinterPort::service(Registers& regs) {
    switch (regs.ah()) {
        case 0x00: regs.setAh(send(regs.al())); return;
        case 0x01:
        case 0x02: regs.setAh(destination_.kind == Destination::Kind::none ? timedOutStatus : readyStatus); return;
        default: return;
    }
}

void PrinterPort::finishJob() {
    sink_.reset();
    if (job_.empty()) return;
    jobProcess_ = startWithInput(destination_.command, job_);
    job_.clear();
}

// At a job's first byte: the command is there, and the last job (waited for a while, as a
// printer takes its time) did not fail, or its failure has been told by this refusal.
bool PrinterPort::commandTakesAJob() {
    if (const int problem = programProblem(destination_.command[0])) {
        const std::string failure =
            "parlotex: printer " + std::to_string(number_) + ": " + destination_.command[0] + ": " + std::strerror(problem) + "\n";
        if (failures_.find(failure) == std::string::npos) failures_ += failure;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + printerWait;
    while (jobProcess_ > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t ended = ::waitpid(jobProcess_, &status, WNOHANG);
        if (ended == jobProcess_) jobEnded(ended, status);
        else if (ended < 0) jobProcess_ = -1;  // reaped elsewhere without a word
        else ::poll(nullptr, 0, 5);
    }
    return !std::exchange(lastJobFailed_, false);
}

bool PrinterPort::jobEnded(pid_t pid, int status) {
    if (pid != jobProcess_ || pid <= 0) return false;
    jobProcess_ = -1;
    if (exitCodeOf(status) == 0) return true;
    lastJobFailed_ = true;
    std::string command;
    for (const std::string& word : destination_.command) command += (command.empty() ? "" : " ") + word;
    failures_ += "parlotex: printer " + std::to_string(number_) + ": " + command + " ended with status " +
                 std::to_string(exitCodeOf(status)) + "; its job was not printed\n";
    return true;
}

std::string PrinterPort::takeFailures() { return std::exchange(failures_, std::string()); }

// ---------------------------------------------------------------------------------------
// Serial ports
// ---------------------------------------------------------------------------------------

SerialLine::SerialLine(Destination destination) : destination_(std::move(destination)) {}
SerialLine::~SerialLine() = default;

void SerialLine::service(Registers& regs) {
    switch (regs.ah()) {
        case 0x01: {
            if (destination_.kind != Destination::Kind::path) {
                regs.setAh(timedOutStatus);
                return;
            }
            if (!sink_) sink_ = std::make_unique<ByteSink>(destination_.path);
            regs.setAh(sink_->isOpen() && sink_->put(regs.al(), sendWait) ? sentStatus : timedOutStatus);
            return;
        }
        case 0x00:
        case 0x03:
            regs.ax = makeWord(sentStatus, 0xB0);
            return;
        default:
            return;
    }
}

void SerialLine::close() { sink_.reset(); }

}  // namespace host
