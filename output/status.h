// The error beep.
#pragma once

// The beep when optBeep is on, otherwise nothing.
void beepIfEnabled();
