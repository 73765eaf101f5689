// The three text rows, as they stand on screen, appended to the file named in the
// WRITE field, which is created when it does not exist.
//
//   appendTextRows  each of rows 1-3 as its characters from column 0 to its last one that
//                   is not 20h, then CR LF (an empty row is CR LF alone); empty rows at
//                   the end are dropped, at most two; three empty rows write nothing.
//                   Ends silently (the status area cleared) or with reportError. The
//                   READ file is closed first. Only ever appends: when the file's end
//                   cannot be reached, nothing is written. A failed close is reported,
//                   since DOS may write the data out only then.
#pragma once

void appendTextRows();
