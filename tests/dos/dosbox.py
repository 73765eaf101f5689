"""Runs DOS programs in the real DOSBox, headless, and collects what they leave behind.

Each run gets a fresh folder mounted as drive C:, the files it needs copied in, and a
configuration whose autoexec runs the given commands and then ends DOSBox. Every run is
bounded: after `timeout` seconds DOSBox gets SIGTERM, and SIGKILL if it still runs.
"""
import os
import shutil
import signal
import subprocess
import tempfile

BUILD = os.environ.get("PARLOTEX_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))

CONFIG = """\
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
"""


class DosboxTimeout(AssertionError):
    pass


def built(name):
    """The path of a program built by CMake, e.g. built("PARLOTEX.COM")."""
    path = os.path.join(BUILD, name)
    if not os.path.exists(path):
        raise FileNotFoundError(f"{path} is not built")
    return path


def symbol(program, name):
    """Address and size (0 for a label) of a symbol of a built program's linked image."""
    elf = built(program) + ".elf"
    out = subprocess.run(["nm", "-S", elf], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[3] == name:
            return int(fields[0], 16), int(fields[1], 16)
        if len(fields) == 3 and fields[2] == name:
            return int(fields[0], 16), 0
    raise LookupError(f"{name} is not in {elf}")


def exit_code_lines(result_file):
    """Batch lines that write the last program's exit code into result_file (appending:
    DOSBox opens a redirection of an IF line whether the condition holds or not)."""
    return [f"if errorlevel {n} if not errorlevel {n + 1} echo {n} >> {result_file}" for n in range(256)]


class Drive:
    """A folder mounted as C:, kept for the test to read after the run."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="parlotex-dos-")

    def add(self, source, name=None):
        shutil.copy(source, os.path.join(self.folder, name or os.path.basename(source)))

    def write(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data)

    def read(self, name):
        path = self.find(name)
        with open(path, "rb") as f:
            return f.read()

    def find(self, name):
        """DOS file names come back upper case; find one whatever its case."""
        for entry in os.listdir(self.folder):
            if entry.upper() == name.upper():
                return os.path.join(self.folder, entry)
        raise FileNotFoundError(f"{name} was not written (files: {sorted(os.listdir(self.folder))})")

    def exists(self, name):
        try:
            self.find(name)
            return True
        except FileNotFoundError:
            return False

    def run(self, commands, timeout=60):
        """Runs the batch lines in DOSBox from C:\\ and returns DOSBox's own log.

        The lines go into C:\\RUN.BAT (the autoexec section holds only a few lines)."""
        self.write("RUN.BAT", ("\r\n".join(["@echo off", *commands]) + "\r\n").encode("latin-1"))
        config = CONFIG + "\n".join([f"mount c {self.folder}", "c:", "call RUN.BAT", "exit"]) + "\n"
        config_path = os.path.join(self.folder, "..", os.path.basename(self.folder) + ".conf")
        with open(config_path, "w") as f:
            f.write(config)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        process = subprocess.Popen(["dosbox", "-conf", config_path, "-noconsole"],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                                   start_new_session=True)
        try:
            log, _ = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.send_signal(signal.SIGTERM)
            try:
                process.communicate(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()
            raise DosboxTimeout(f"DOSBox did not finish within {timeout} s running {commands}")
        finally:
            os.remove(config_path)
        return log.decode("latin-1")

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)
