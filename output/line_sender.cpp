#include "output/line_sender.h"

// Not yet: nothing is sent.
void sendLine(MenuCursor, uint8_t) {}
