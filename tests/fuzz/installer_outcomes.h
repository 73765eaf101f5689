// How a start of PARLOTEX may end, with every text it may print, for the installer's
// fuzz targets: an outcome that is none of these is a fault.
#pragma once

#include <string>

#include "platform/virtualpc/machine.h"

namespace fuzz {

// The installer's ends, each with the whole of what one start printed; `none` for an
// end, an exit code or a text that is not one of them.
enum class Ending { helpListing, refused, finder, preview, alreadyResident, resident, none };

// Which of the endings `outcome` is, judged on its way out, its exit code and its text.
// `withConfigFile`: a configuration file lies in the current directory, so its refusals
// are refusals too, and a resident start prints the banner without the not-found line.
Ending endingOf(const vpc::ProgramOutcome& outcome, bool withConfigFile);

}  // namespace fuzz
