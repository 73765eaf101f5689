"""A speech-dispatcher of a test's own: its configuration, socket and log in one folder,
its one output module a command that gets each utterance's text on its standard input,
sound to ALSA's null device. Nothing of the machine's own speech set-up is read."""
import os
import subprocess
import time

START_SECONDS = 20


class SpeechServer:
    def __init__(self, folder, synthesizer):
        """`synthesizer`: a shell command that reads one utterance's text on its input."""
        os.makedirs(os.path.join(folder, "conf", "modules"))
        os.makedirs(os.path.join(folder, "log"))
        with open(os.path.join(folder, "conf", "speechd.conf"), "w") as out:
            out.write('AddModule "test" "sd_generic" "test.conf"\nDefaultModule test\n'
                      'AudioOutputMethod "alsa"\nAudioALSADevice "null"\n')
        with open(os.path.join(folder, "conf", "modules", "test.conf"), "w") as out:
            out.write(f'GenericExecuteSynth "printf %s \\\'$DATA\\\' | {synthesizer}"\n'
                      'AddVoice "en" "MALE1" "en"\n')
        self.socket = os.path.join(folder, "sock")
        environment = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder, XDG_CONFIG_HOME=folder)
        self.process = subprocess.Popen(
            ["speech-dispatcher", "-s", "-c", "unix_socket", "-S", self.socket, "-C", os.path.join(folder, "conf"),
             "-L", os.path.join(folder, "log"), "-t", "0"],
            env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + START_SECONDS
        while not os.path.exists(self.socket):
            if time.monotonic() > deadline:
                self.close()
                raise TimeoutError("speech-dispatcher did not start")
            time.sleep(0.01)  # a poll of the folder, not a wait for a time

    def close(self):
        self.process.terminate()
        self.process.wait()
