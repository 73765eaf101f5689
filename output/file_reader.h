// The READ file, read into the TextBuffer one section at a time, and the closing of the
// menu's files.
#pragma once

// Closes the READ and the WRITE file, whichever are open (results ignored), and clears
// both bits of fileFlags; readHandle keeps its value.
void closeFiles();

// The next section of the file named in the READ field into the TextBuffer; ends with a
// status text.
void readNextSection();

// The close key: an open READ file is closed and "File closed." shown; otherwise nothing.
void closeReadFileOnRequest();
