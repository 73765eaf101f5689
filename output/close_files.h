// The closing of the menu's files: the READ and the WRITE file, whichever are open
// (results ignored); both bits of fileFlags cleared, readHandle kept. A failed operation
// ends with it (reportError), and so does every pop-up.
#pragma once

void closeFiles();
