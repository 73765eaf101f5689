// The presence query between two copies of the host: the resident one answers a second
// start's int 11h requests over a Unix socket; a second copy, started in the resident
// one's child, asks there.
//
// The socket has a name in Linux's abstract namespace ("@parlotex-UID-RANDOM"): no file
// that another user could make first or a crash could leave behind, and a random part
// that no one can guess. Anyone may connect to an abstract name, so each side checks the
// other's user id (SO_PEERCRED) before it reads a byte.
//
// Messages are fixed records. A query carries the ten registers and gets them back, with
// the 14 bytes of the ResidentHeader when they answer with its segment; a poke writes one
// byte of that header. The resident side answers only what a second start asks: the
// presence query and the guarded toggle, and as the only poke the revival (clearing the
// flag of a stuck pop-up). It never waits on a caller for more than a moment.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/resident_state.h"
#include "platform/services.h"

namespace host {

constexpr std::size_t headerBytes = sizeof(ResidentHeader);

class PresenceServer {
  public:
    using Query = std::function<void(Registers&)>;                        // int 11h
    using Peek = std::function<uint8_t(uint16_t segment, uint16_t offset)>;
    using Poke = std::function<void(uint16_t segment, uint16_t offset, uint8_t value)>;

    PresenceServer(Query query, Peek peek, Poke poke);
    ~PresenceServer();
    bool listen();  // false: no socket
    const std::string& name() const { return name_; }
    int descriptor() const { return listener_; }
    void serveOne();  // a caller waits on descriptor()

  private:
    uint16_t residentSegment() const;  // 0: none
    bool answerQuery(int caller, const Registers& registers) const;
    bool answerPoke(int caller, uint16_t segment, uint16_t offset, uint8_t value) const;

    Query query_;
    Peek peek_;
    Poke poke_;
    std::string name_;
    int listener_ = -1;
};

struct RemoteCopy {
    Registers answer;
    bool hasHeader;  // the answer's CX is the resident block's segment, and these its bytes
    uint8_t header[headerBytes];
};

// Asks the copy named `name`; nullopt when none of this user answers there.
std::optional<RemoteCopy> askResidentCopy(const std::string& name, const Registers& query);
bool pokeResidentCopy(const std::string& name, uint16_t segment, uint16_t offset, uint8_t value);

}  // namespace host
