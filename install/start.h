// The program's entry: puts the resident state into its initial state (the help text in
// the TextBuffer, TALK mode off, the default storage size, the InDOS address, the
// header's offsets), then reads the command tail, which decides how the program ends.
#pragma once

[[noreturn]] void startInstaller();
