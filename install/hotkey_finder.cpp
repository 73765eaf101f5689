#include "install/hotkey_finder.h"

#include "install/installer_text.h"

// Not yet: ends at once.
void findHotKey() { endWithText("$", exitInformational); }

void formatThreeDigits(uint8_t value, char* into) {
    into[0] = static_cast<char>('0' + value / 100);
    into[1] = static_cast<char>('0' + value / 10 % 10);
    into[2] = static_cast<char>('0' + value % 10);
}
