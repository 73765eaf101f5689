// The help listing that parlotex alone prints on Linux: the DOS program's box, saying
// what is true of the Linux program (RUN takes a program, the speech engines, the manual).
#pragma once

#include <string>

namespace host {

// UTF-8, each line ended by "\n".
std::string linuxHelpListing();

}  // namespace host
