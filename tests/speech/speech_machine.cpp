/*
 * Turns the virtual PC's records into values that tests can compare. events and beeps use up what
 * they report, one by advancing seen_, the other by clearing the port log, so calling them before
 * a step discards what came earlier. eventProcesses rereads the whole record and leaves seen_
 * alone.
 */
#include "speech_machine.h"

namespace speech {

std::vector<std::string> SpeechMachine::events() {
    // Indexed by the event's kind, so the order must match that enumeration.
    static const char* const kinds[] = {"open", "ioctl", "write", "close"};
    std::vector<std::string> told;
    const auto& all = machine.dos.speech.events();
    for (; seen_ < all.size(); ++seen_) {
        const vpc::SpeechDevice::Event& event = all[seen_];
        std::string word = kinds[static_cast<int>(event.kind)];
        if (!event.bytes.empty()) word += " " + event.bytes;
        told.push_back(word);
    }
    return told;
}

std::vector<uint16_t> SpeechMachine::eventProcesses() const {
    std::vector<uint16_t> processes;
    for (const auto& event : machine.dos.speech.events()) processes.push_back(event.psp);
    return processes;
}

std::vector<std::string> SpeechMachine::openedWithStrings() {
    std::vector<std::string> opened = {"open"};
    for (const std::string& text : defaultStrings) opened.push_back("ioctl " + text);
    return opened;
}

int SpeechMachine::beeps() {
    int count = 0;
    for (const auto& access : machine.ports.log()) {
        count += access.write && access.port == 0x43 && access.value == 0xB6;
    }
    machine.ports.clearLog();
    return count;
}

void SpeechMachine::talk(const std::vector<uint16_t>& keys, std::vector<uint16_t> received) {
    type({settings.hotKey, support::keys::f10});
    type(keys);
    // Typed last, so a key that should have been swallowed is read in its place.
    type({support::characterKey('z')});
    EXPECT_EQ(readKeys(received.size()), received) << screen();
}

}  // namespace speech
