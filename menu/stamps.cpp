#include "menu/stamps.h"

// Not yet: the stamps leave the screen as it is.
void formatDate() {}
void formatTime() {}
void insertStamp(MenuCursor&) {}
