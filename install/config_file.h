// The configuration file "PARLOTEX": found in the current directory or along PATH, read
// whole, checked line by line into OptionFlags, KeyTable and the speech entries. It is
// only ever read.
#pragma once

#include <stdint.h>

// Opens the file (current directory first, then the first "PATH=" of the environment)
// and parses it, setting configPath; when there is none, prints the not-found message
// and returns with every field at its default.
void findConfigFile();

// Reads and closes the open file `handle`, then applies it line by line. Returns when
// every line was accepted; otherwise ends the program with the line's message, exit 1.
void parseConfigFile(uint16_t handle);

// Where the parse of the file found stands, for a host that names the file and the line
// of a refusal (DOS prints the message alone): `reading` from the file's read to the end
// of its parse, `line` the 1-based line being read, 0 while the file is taken whole (its
// read and its size). A missing line is told at the last line there is.
struct ConfigFilePlace {
    bool reading;
    uint16_t line;
};
extern ConfigFilePlace configFilePlace;
