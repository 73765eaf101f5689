// The menu's own key reads. They call interrupt 16h with the function the foreground
// program was using (readFunction, 00h or 10h), so they pass through every handler
// installed since, and through the keyboard hook, which hands them back unchanged while
// a pop-up is in progress.
#pragma once

#include <stdint.h>

struct KeyRead {
    uint8_t code;   // scan code of an extended key (character code 0), else the character
    bool extended;
};

// A key word as the menu sees it: character code 0 makes it extended, and so does E0h
// with a nonzero scan code (the grey cursor keys of a 101-key keyboard, read with
// function 10h: they act as the keys they double). E0h with scan code 0, typed on the
// keypad with Alt, stays the character E0h. Keys the foreground program reads are never
// changed.
KeyRead classifyKeyWord(uint16_t keyWord);

KeyRead readKey();
