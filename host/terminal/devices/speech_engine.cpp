#include "host/terminal/devices/speech_engine.h"

#include <errno.h>
#include <espeak-ng/speak_lib.h>
#include <fcntl.h>
#include <libspeechd.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "host/terminal/text/codepage.h"

namespace host {

// One engine behind the speech device. The engines call back from threads of their own
// when an utterance ends: waiting() counts what is still to end, and the end pipe gets a
// byte for each end, for a wait in the host's own poll.
class Speaker {
  public:
    Speaker() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            endReader_ = ends[0];
            endWriter_ = ends[1];
        }
    }
    virtual ~Speaker() {
        if (endReader_ >= 0) ::close(endReader_);
        if (endWriter_ >= 0) ::close(endWriter_);
    }
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // Connects or initialises; false when there is no engine to speak with.
    virtual bool start() = 0;
    virtual void say(const std::string& utf8, SpeechPriority priority) = 0;
    virtual void silence() = 0;
    virtual int waiting() const { return 0; }
    virtual void stop() {}

    int endDescriptor() const { return endReader_; }
    // After an end: what waited for it goes on.
    virtual void takeEnds() {
        char bytes[64];
        while (::read(endReader_, bytes, sizeof bytes) > 0) {
        }
    }

  protected:
    void ended() const {
        const char byte = 1;
        [[maybe_unused]] const ssize_t put = ::write(endWriter_, &byte, 1);
    }

  private:
    int endReader_ = -1, endWriter_ = -1;
};

namespace {

// ---------------------------------------------------------------------------------------
// A file: each utterance appended as it is said
// ---------------------------------------------------------------------------------------

constexpr int writeWaitMs = 100;

class FileSpeaker : public Speaker {
  public:
    explicit FileSpeaker(std::filesystem::path path) : path_(std::move(path)) {}
    bool start() override { return true; }
    // A device is opened, never made; a FIFO that nobody reads holds nothing up.
    void say(const std::string& utf8, SpeechPriority) override {
        std::error_code error;
        const bool device = std::filesystem::absolute(path_, error).lexically_normal().string().rfind("/dev/", 0) == 0;
        const int create = device ? 0 : O_CREAT;
        const int file = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | create, 0644);
        if (file < 0) return;
        const std::string line = utf8 + "\n";
        for (std::size_t at = 0; at < line.size();) {
            const ssize_t put = ::write(file, line.data() + at, line.size() - at);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0 && errno == EAGAIN) {
                struct pollfd ready {file, POLLOUT, 0};
                if (::poll(&ready, 1, writeWaitMs) > 0) continue;
            }
            if (put <= 0) break;
            at += static_cast<std::size_t>(put);
        }
        ::close(file);
    }
    void silence() override {}

  private:
    std::filesystem::path path_;
};

// ---------------------------------------------------------------------------------------
// espeak-ng: one queue, so the priorities are kept here
// ---------------------------------------------------------------------------------------

// The settings' -100 to 100 on espeak-ng's scales: words a minute from its slowest through
// its usual to its fastest, pitch 0 to 100 about its usual 50.
int espeakRate(int scale) {
    const int span = scale < 0 ? espeakRATE_NORMAL - espeakRATE_MINIMUM : espeakRATE_MAXIMUM - espeakRATE_NORMAL;
    return espeakRATE_NORMAL + scale * span / voiceScale;
}
int espeakPitch(int scale) { return 50 + scale / 2; }

// The marks "some" and "most" speak; "all" speaks every one. Sentence marks are heard in
// the voice's pauses and are spoken only with "most" and "all".
constexpr const wchar_t* somePunctuation = L"#$%&*+/<=>@\\^_|~";
constexpr const wchar_t* mostPunctuation = L"#$%&*+/<=>@\\^_|~()[]{}\"'`-:;!?";

class EspeakSpeaker : public Speaker {
  public:
    explicit EspeakSpeaker(const Voice& voice) : voice_(voice) {}
    ~EspeakSpeaker() override { stop(); }

    bool start() override {
        if (espeak_Initialize(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, 0) <= 0) return false;
        ready_ = true;
        current_ = this;
        espeak_SetSynthCallback(&EspeakSpeaker::events);
        if (!voice_.name.empty()) {
            espeak_SetVoiceByName(voice_.name.c_str());
        } else if (!voice_.language.empty()) {
            espeak_VOICE wanted{};
            wanted.languages = voice_.language.c_str();
            espeak_SetVoiceByProperties(&wanted);
        }
        if (voice_.rate) espeak_SetParameter(espeakRATE, espeakRate(*voice_.rate), 0);
        if (voice_.pitch) espeak_SetParameter(espeakPITCH, espeakPitch(*voice_.pitch), 0);
        if (voice_.punctuation) setPunctuation(*voice_.punctuation);
        return true;
    }

    void say(const std::string& utf8, SpeechPriority priority) override {
        if (!ready_) return;
        const bool cut = priority == SpeechPriority::key || (priority == SpeechPriority::message && urgent_ == 0);
        if (cut) silence();
        ++waiting_;
        if (priority != SpeechPriority::text) ++urgent_;
        // Plain text: no SSML flag, since screen text is not markup.
        void* tag = reinterpret_cast<void*>(static_cast<uintptr_t>(generation_.load() * 4 + static_cast<unsigned>(priority)));
        if (espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, tag) != EE_OK)
            finished(priority);
    }

    void silence() override {
        if (!ready_ || waiting() == 0) return;
        ++generation_;  // the ends of what is cut off come with the old generation
        espeak_Cancel();
        waiting_ = 0;
        urgent_ = 0;
        ended();
    }

    // Without a sound device espeak-ng plays nothing and reports no ends.
    int waiting() const override { return ready_ && espeak_IsPlaying() ? std::max(waiting_.load(), 1) : 0; }

    void stop() override {
        if (!ready_) return;
        ready_ = false;
        espeak_Terminate();
        current_ = nullptr;
    }

  private:
    static void setPunctuation(Voice::Punctuation level) {
        switch (level) {
            case Voice::Punctuation::none: espeak_SetParameter(espeakPUNCTUATION, espeakPUNCT_NONE, 0); return;
            case Voice::Punctuation::all: espeak_SetParameter(espeakPUNCTUATION, espeakPUNCT_ALL, 0); return;
            case Voice::Punctuation::some: espeak_SetPunctuationList(somePunctuation); break;
            case Voice::Punctuation::most: espeak_SetPunctuationList(mostPunctuation); break;
        }
        espeak_SetParameter(espeakPUNCTUATION, espeakPUNCT_SOME, 0);
    }

    void finished(SpeechPriority priority) {
        waiting_ = std::max(0, waiting_ - 1);
        if (priority != SpeechPriority::text) urgent_ = std::max(0, urgent_ - 1);
        ended();
    }

    // espeak-ng's thread, as the sound is played.
    static int events(short*, int, espeak_EVENT* event) {
        EspeakSpeaker* speaker = current_;
        for (; speaker != nullptr && event != nullptr && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
            if (event->type != espeakEVENT_MSG_TERMINATED) continue;
            const auto tag = reinterpret_cast<uintptr_t>(event->user_data);
            if (tag / 4 != speaker->generation_) continue;
            speaker->finished(static_cast<SpeechPriority>(tag % 4));
        }
        return 0;
    }

    static inline std::atomic<EspeakSpeaker*> current_{nullptr};
    Voice voice_;
    bool ready_ = false;
    std::atomic<unsigned> generation_{0};
    std::atomic<int> waiting_{0}, urgent_{0};  // said and not ended; of them, not text
};

// ---------------------------------------------------------------------------------------
// speech-dispatcher: its own priorities (SSIP's text and message), a cancel for keys
// ---------------------------------------------------------------------------------------

SPDPunctuation dispatcherPunctuation(Voice::Punctuation level) {
    switch (level) {
        case Voice::Punctuation::none: return SPD_PUNCT_NONE;
        case Voice::Punctuation::some: return SPD_PUNCT_SOME;
        case Voice::Punctuation::most: return SPD_PUNCT_MOST;
        case Voice::Punctuation::all: return SPD_PUNCT_ALL;
    }
    return SPD_PUNCT_NONE;
}

class DispatcherSpeaker : public Speaker {
  public:
    explicit DispatcherSpeaker(const Voice& voice) : voice_(voice) {}
    ~DispatcherSpeaker() override { stop(); }

    // The address is speech-dispatcher's own choice (SPEECHD_ADDRESS, or its socket in
    // XDG_RUNTIME_DIR), and the server is started when it is not running.
    bool start() override {
        char* error = nullptr;
        connection_ = spd_open2("parlotex", "terminal", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
        std::free(error);
        if (connection_ == nullptr) return false;
        current_ = this;
        connection_->callback_end = &DispatcherSpeaker::over;
        connection_->callback_cancel = &DispatcherSpeaker::over;
        spd_set_notification_on(connection_, SPD_END);
        spd_set_notification_on(connection_, SPD_CANCEL);
        if (!voice_.language.empty()) spd_set_language(connection_, voice_.language.c_str());
        if (!voice_.name.empty()) spd_set_synthesis_voice(connection_, voice_.name.c_str());
        if (voice_.rate) spd_set_voice_rate(connection_, *voice_.rate);
        if (voice_.pitch) spd_set_voice_pitch(connection_, *voice_.pitch);
        if (voice_.punctuation) spd_set_punctuation(connection_, dispatcherPunctuation(*voice_.punctuation));
        return true;
    }

    void say(const std::string& utf8, SpeechPriority priority) override {
        if (connection_ == nullptr) return;
        // The server's own rules leave a text queued before a message a moment to start:
        // the cut is made here, so that it is the same as espeak-ng's.
        if (priority == SpeechPriority::key || (priority == SpeechPriority::message && !urgentWaiting())) silence();
        // Text goes to the server once what it speaks has ended: two texts queued there
        // may lose the first.
        if (priority == SpeechPriority::text && waiting() > 0) {
            texts_.push_back(utf8);
            return;
        }
        send(utf8, priority);
    }

    void takeEnds() override {
        Speaker::takeEnds();
        if (texts_.empty() || serverWaiting() > 0) return;
        const std::string next = std::move(texts_.front());
        texts_.pop_front();
        send(next, SpeechPriority::text);
    }

    void silence() override {
        texts_.clear();
        if (connection_ == nullptr || waiting() == 0) return;
        spd_cancel(connection_);
        std::lock_guard<std::mutex> hold(lock_);
        said_.clear();
        ended();
    }

    int waiting() const override { return serverWaiting() + static_cast<int>(texts_.size()); }

    bool urgentWaiting() const {
        std::lock_guard<std::mutex> hold(lock_);
        for (const auto& entry : said_)
            if (entry.second != SpeechPriority::text) return true;
        return false;
    }

    void stop() override {
        if (connection_ == nullptr) return;
        spd_cancel(connection_);
        spd_close(connection_);
        connection_ = nullptr;
        current_ = nullptr;
    }

  private:
    void send(const std::string& utf8, SpeechPriority priority) {
        const int id = spd_say(connection_, priority == SpeechPriority::text ? SPD_TEXT : SPD_MESSAGE, utf8.c_str());
        if (id < 0) return;
        std::lock_guard<std::mutex> hold(lock_);
        if (endedEarly_.erase(static_cast<std::size_t>(id)) == 0) said_[static_cast<std::size_t>(id)] = priority;
    }

    int serverWaiting() const {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(said_.size());
    }

    // libspeechd's thread: an utterance spoken to its end, or cut off.
    static void over(size_t id, size_t, SPDNotificationType) {
        DispatcherSpeaker* speaker = current_;
        if (speaker == nullptr) return;
        {
            std::lock_guard<std::mutex> hold(speaker->lock_);
            if (speaker->said_.erase(id) == 0) speaker->endedEarly_.insert(id);
        }
        speaker->ended();
    }

    static inline std::atomic<DispatcherSpeaker*> current_{nullptr};
    Voice voice_;
    SPDConnection* connection_ = nullptr;
    mutable std::mutex lock_;
    std::map<std::size_t, SpeechPriority> said_;  // by message id, until it ends
    std::set<std::size_t> endedEarly_;             // ended before spd_say returned its id
    std::deque<std::string> texts_;                // waiting for the server to end what it speaks
};

}  // namespace

// ---------------------------------------------------------------------------------------
// The engine
// ---------------------------------------------------------------------------------------

SpeechEngine::SpeechEngine(Destination destination, Voice voice)
    : destination_(std::move(destination)), voice_(std::move(voice)) {}

SpeechEngine::~SpeechEngine() { shutDown(); }

bool SpeechEngine::hasEngine() const {
    switch (destination_.kind) {
        case Destination::Kind::path:
        case Destination::Kind::espeak: return true;
        // libspeechd starts the server when it finds none: there must be one to start.
        case Destination::Kind::speechDispatcher:
            return std::getenv("SPEECHD_ADDRESS") != nullptr || programOnPath("speech-dispatcher");
        default: return false;
    }
}

void SpeechEngine::shutDown() {
    if (speaker_) speaker_->stop();
    speaker_.reset();
}

// The engine starts when it is first needed and stays for the host's life; one that could
// not start is tried again when the device is next opened.
void SpeechEngine::opened() {
    startSpeaker();
}

void SpeechEngine::startSpeaker() {
    if (speaker_) return;
    std::unique_ptr<Speaker> speaker;
    switch (destination_.kind) {
        case Destination::Kind::path: speaker = std::make_unique<FileSpeaker>(destination_.path); break;
        case Destination::Kind::espeak: speaker = std::make_unique<EspeakSpeaker>(voice_); break;
        case Destination::Kind::speechDispatcher: speaker = std::make_unique<DispatcherSpeaker>(voice_); break;
        default: return;
    }
    startFailed_ = !speaker->start();
    if (!startFailed_) speaker_ = std::move(speaker);
}

// The driver's control strings set up a speech chip; the engines here need none.
void SpeechEngine::controlString(std::string_view) {}

void SpeechEngine::written(std::string_view bytes) { writtenText(utf8OfCp437(bytes)); }

void SpeechEngine::writtenText(std::string_view text) {
    for (const char byte : text) {
        if (byte == '\r' || byte == '\n') {
            endLine();
            continue;
        }
        line_ += byte;
    }
}

void SpeechEngine::closed() {
    endLine();
    speakPending();
}

void SpeechEngine::endLine() {
    // Control bytes are no words: each is a blank to the speech engine.
    for (char& byte : line_)
        if (static_cast<uint8_t>(byte) < 0x20) byte = ' ';
    const std::string text = std::move(line_);
    line_.clear();
    if (text.find_first_not_of(' ') == std::string::npos) return;
    if (destination_.kind == Destination::Kind::path) {
        say(text, SpeechPriority::text);
        return;
    }
    pending_ += text + "\n";
}

void SpeechEngine::speakPending() {
    if (pending_.empty()) return;
    std::string text = std::move(pending_);
    pending_.clear();
    text.pop_back();
    say(text, SpeechPriority::text);
}

void SpeechEngine::say(const std::string& utf8, SpeechPriority priority) {
    if (!startFailed_) startSpeaker();
    if (speaker_) speaker_->say(utf8, priority);
}

void SpeechEngine::silence() {
    pending_.clear();
    if (speaker_) speaker_->silence();
}

bool SpeechEngine::speaking(int beyond) const { return speaker_ && speaker_->waiting() > beyond; }

int SpeechEngine::endDescriptor() const { return speaker_ ? speaker_->endDescriptor() : -1; }

void SpeechEngine::takeEnds() {
    if (speaker_) speaker_->takeEnds();
}

}  // namespace host
