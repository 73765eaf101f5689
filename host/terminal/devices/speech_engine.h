// The speech device's engine: espeak-ng through its library, speech-dispatcher through
// libspeechd (one connection for the host's life), or a file that each utterance is
// appended to.
//
// say speaks an utterance at once by its priority's rule (speech_priority.h); silence
// stops what is being spoken and drops what waits. A file gets each utterance as it is
// said, a line for each of its lines.
//
// The DOS speech device's lines (ended by CR or LF, from TALK mode and the menu's line
// sender) gather until speakPending, which says them as text: the system calls it when it
// waits for a key. Voice, language, rate, pitch and punctuation are set as the settings
// ask; what is not set is the engine's own (or the user's speech-dispatcher configuration).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/terminal/config/settings.h"
#include "host/terminal/devices/speech_priority.h"

namespace host {

class Speaker;

class SpeechEngine {
  public:
    explicit SpeechEngine(Destination destination, Voice voice = {});
    ~SpeechEngine();
    SpeechEngine(const SpeechEngine&) = delete;
    SpeechEngine& operator=(const SpeechEngine&) = delete;

    // Whether an engine may be there to speak with (the speech device is present).
    bool hasEngine() const;

    // The DOS speech device: opened, a control string, bytes written (code page 437 or
    // UTF-8), closed.
    void opened();
    void controlString(std::string_view bytes);
    void written(std::string_view bytes);
    void writtenText(std::string_view text);
    void closed();
    // The lines written since the last call, said as text.
    void speakPending();

    void say(const std::string& utf8, SpeechPriority priority);
    void silence();

    // An utterance said is still being spoken, or waits (never, into a file); `beyond`
    // of them may be: true while more than that many are.
    bool speaking(int beyond = 0) const;
    // Readable each time an utterance has ended, for a wait on speaking(); -1 for none.
    int endDescriptor() const;
    // Empties what endDescriptor holds.
    void takeEnds();

    void shutDown();  // the engine's sound stops and its resources go

  private:
    void startSpeaker();
    void endLine();
    Destination destination_;
    Voice voice_;
    std::unique_ptr<Speaker> speaker_;
    bool startFailed_ = false;  // tried again only when the device is opened
    std::string line_;
    std::string pending_;  // complete lines, each ended by "\n"
};

}  // namespace host
