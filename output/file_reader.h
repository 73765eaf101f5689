// The READ file, read into the TextBuffer one section at a time.
//
//   readNextSection         the next section of the file named in the ReadField: the file
//                           is (re)opened at its start when it is not open or its name
//                           changed; a full section is cut after its last CR LF, a short
//                           one is the end of the file and closes it. Ends with a status
//                           text or reportError; the TextBuffer always ends in a NUL
//   closeReadFileOnRequest  the close key: an open READ file is closed and "File closed."
//                           shown; otherwise nothing at all
#pragma once

void readNextSection();
void closeReadFileOnRequest();
