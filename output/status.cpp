#include "output/status.h"

// Not yet: the speaker stays silent.
void beepIfEnabled() {}
