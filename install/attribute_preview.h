// The "A" option without a number: shows the menu's sample in each attribute, stepped
// with Left and Right, until Esc.
#pragma once

// Never returns: ends the program, exit 0.
[[noreturn]] void previewAttribute();
