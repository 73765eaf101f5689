// The speech engine over a real speech-dispatcher through libspeechd: a server of the
// test's own (its socket, configuration and logs in a folder of the test), whose output
// module is speech-dispatcher's generic one running a synthesizer script that writes down
// each utterance it starts ("begin ...") and ends ("end ..."). An utterance with "long" in
// it speaks until it is cut off, so that a cut-off shows as a begin with no end.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/terminal/config/settings.h"
#include "host/terminal/devices/speech_engine.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr const char* synthesizer =
    "#!/bin/sh\n"
    "text=$(cat)\n"
    "printf 'begin %s\\n' \"$text\" >> \"$(dirname \"$0\")/said.txt\"\n"
    "printf '%s\\n' \"$*\" > \"$(dirname \"$0\")/voice.txt\"\n"
    "case \"$text\" in *long*) sleep 5;; esac\n"
    "printf 'end %s\\n' \"$text\" >> \"$(dirname \"$0\")/said.txt\"\n";

class SpeechDispatcherEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!programOnPath("speech-dispatcher")) GTEST_SKIP() << "speech-dispatcher is not installed";
        char pattern[] = "/tmp/parlotex-speechd-XXXXXX";
        folder = ::mkdtemp(pattern);
        fs::create_directories(folder / "conf" / "modules");
        fs::create_directories(folder / "log");
        std::ofstream(folder / "synth.sh") << synthesizer;
        fs::permissions(folder / "synth.sh", fs::perms::owner_all);
        std::ofstream(folder / "conf" / "speechd.conf") << "AddModule \"said\" \"sd_generic\" \"said.conf\"\n"
                                                           "DefaultModule said\n"
                                                           "AudioOutputMethod \"alsa\"\n"
                                                           "AudioALSADevice \"null\"\n";
        std::ofstream(folder / "conf" / "modules" / "said.conf")
            << "GenericExecuteSynth \"printf %s \\'$DATA\\' | " << (folder / "synth.sh").string()
            << " \\'$RATE\\' \\'$PITCH\\' \\'$LANGUAGE\\' \\'$PUNCT\\'\"\n"
               "GenericPunctNone \"none\"\nGenericPunctSome \"some\"\nGenericPunctMost \"most\"\nGenericPunctAll \"all\"\n"
               "AddVoice \"en\" \"MALE1\" \"en\"\nAddVoice \"de\" \"MALE1\" \"de\"\n";
        const std::string socket = (folder / "sock").string();
        server = ::fork();
        if (server == 0) {
            ::setenv("HOME", folder.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
            const std::string conf = (folder / "conf").string(), log = (folder / "log").string();
            ::execlp("speech-dispatcher", "speech-dispatcher", "-s", "-c", "unix_socket", "-S", socket.c_str(), "-C",
                     conf.c_str(), "-L", log.c_str(), "-t", "0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(folder / "sock") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(folder / "sock")) << "the server did not start";
        ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket).c_str(), 1);
        speakerDestination.kind = Destination::Kind::speechDispatcher;
    }

    void TearDown() override {
        ::unsetenv("SPEECHD_ADDRESS");
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
        if (!folder.empty()) fs::remove_all(folder);
    }

    std::vector<std::string> said() const {
        std::ifstream in(folder / "said.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // What the synthesizer wrote down, once it holds `count` lines (or when the wait gives
    // up); meanwhile the engine is given its ends, as the host's event loop does.
    std::vector<std::string> saidOnce(SpeechEngine& speech, std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<std::string> now;
        while ((now = said()).size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            speech.takeEnds();
        }
        return now;
    }

    fs::path folder;
    pid_t server = -1;
    Destination speakerDestination;
};

using Lines = std::vector<std::string>;

TEST_F(SpeechDispatcherEngine, AMessageInterruptsTextAndAKeyCutsOffEverything) {
    SpeechEngine speech(speakerDestination);
    ASSERT_TRUE(speech.hasEngine());
    speech.say("long rows of a screen", SpeechPriority::text);
    EXPECT_EQ(saidOnce(speech, 1), Lines{"begin long rows of a screen"});
    EXPECT_TRUE(speech.speaking());
    speech.say("the next rows", SpeechPriority::text);
    speech.say("End of file.", SpeechPriority::message);  // the text goes, both what speaks and what waits
    EXPECT_EQ(saidOnce(speech, 3), (Lines{"begin long rows of a screen", "begin End of file.", "end End of file."}));

    speech.say("long status", SpeechPriority::message);
    EXPECT_EQ(saidOnce(speech, 4).back(), "begin long status");
    speech.say("text behind it", SpeechPriority::text);
    speech.say("x", SpeechPriority::key);  // never behind the message, nor the text after it
    EXPECT_EQ(saidOnce(speech, 6), (Lines{"begin long rows of a screen", "begin End of file.", "end End of file.",
                                  "begin long status", "begin x", "end x"}));
}

TEST_F(SpeechDispatcherEngine, TextQueuesAfterTextAndSilenceDropsWhatWaits) {
    SpeechEngine speech(speakerDestination);
    speech.say("first row", SpeechPriority::text);
    speech.say("second row", SpeechPriority::text);
    EXPECT_EQ(saidOnce(speech, 4), (Lines{"begin first row", "end first row", "begin second row", "end second row"}));

    speech.say("long third row", SpeechPriority::text);
    speech.say("fourth row", SpeechPriority::text);
    EXPECT_EQ(saidOnce(speech, 5).back(), "begin long third row");
    EXPECT_TRUE(speech.speaking(1));  // the fourth waits behind the third
    speech.silence();
    EXPECT_FALSE(speech.speaking());
    speech.say("after the silence", SpeechPriority::text);
    EXPECT_EQ(saidOnce(speech, 7), (Lines{"begin first row", "end first row", "begin second row", "end second row",
                                  "begin long third row", "begin after the silence", "end after the silence"}));
}

// TALK mode's rows as the DOS device gets them: gathered, then said as text.
TEST_F(SpeechDispatcherEngine, TheDevicesLinesAreSaidAsOneText) {
    SpeechEngine speech(speakerDestination);
    speech.opened();
    speech.written("row one\r\n");
    speech.written("row two\r\n");
    speech.speakPending();
    speech.speakPending();  // nothing new: nothing said
    speech.written("next key\r\n");
    speech.speakPending();
    EXPECT_EQ(saidOnce(speech, 6), (Lines{"begin row one", "row two", "end row one", "row two", "begin next key", "end next key"}));
}

TEST_F(SpeechDispatcherEngine, TheVoiceSettingsReachTheSynthesizer) {
    Voice voice;
    voice.language = "de";
    voice.rate = 50;
    voice.pitch = -20;
    voice.punctuation = Voice::Punctuation::most;
    SpeechEngine speech(speakerDestination, voice);
    speech.say("hallo", SpeechPriority::text);
    EXPECT_EQ(saidOnce(speech, 2), (Lines{"begin hallo", "end hallo"}));
    std::ifstream in(folder / "voice.txt");
    std::string given;
    std::getline(in, given);
    EXPECT_EQ(given, "50.00 -20.00 de most");
}

}  // namespace
}  // namespace host
