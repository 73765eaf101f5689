// The installer's questions read their answers with it; a file of its own, so that
// PARLOTEX.COM keeps it (and the character classes) in the installer part.
#pragma once

#include "screen/key_reading.h"

// readKey with the code passed through toUpperLetter, whatever it is: an extended key's
// scan code 61h-7Ah comes back as 41h-5Ah.
KeyRead readKeyUpper();
