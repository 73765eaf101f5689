// The presence query between two copies of the host: the resident one answers int 11h
// requests over a private Unix socket; a second copy, started in the resident one's
// child, asks there.
//
// The socket lies in $XDG_RUNTIME_DIR (or a folder of /tmp made for the user, mode
// 0700), is made with mode 0600, and is used only when it belongs to the user and no
// one else may use it; the answering side also checks the caller's user id.
//
// Messages are fixed records: a query carries the ten registers and gets them back
// with the 14 bytes of the header at CX:0; a poke writes one byte of that header.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/services.h"

namespace host {

constexpr std::size_t headerBytes = 14;

class PresenceServer {
  public:
    using Query = std::function<void(Registers&)>;                        // int 11h
    using Peek = std::function<uint8_t(uint16_t segment, uint16_t offset)>;
    using Poke = std::function<void(uint16_t segment, uint16_t offset, uint8_t value)>;

    PresenceServer(Query query, Peek peek, Poke poke);
    ~PresenceServer();
    bool listen();  // false: no private place for the socket
    const std::string& path() const { return path_; }
    int descriptor() const { return listener_; }
    void serveOne();  // a caller waits on descriptor()

  private:
    Query query_;
    Peek peek_;
    Poke poke_;
    std::string path_;
    int listener_ = -1;
};

struct RemoteCopy {
    Registers answer;
    uint8_t header[headerBytes];
};

// Asks the copy at `path`; nullopt when none answers there (or the socket is not private).
std::optional<RemoteCopy> askResidentCopy(const std::string& path, const Registers& query);
bool pokeResidentCopy(const std::string& path, uint16_t segment, uint16_t offset, uint8_t value);

// A private folder for sockets: $XDG_RUNTIME_DIR when it is the user's and 0700.
std::optional<std::string> privateSocketFolder();

}  // namespace host
