#include "install/config_file.h"

// Not yet: the built-in defaults stay.
void findConfigFile() {}

void parseConfigFile(uint16_t) {}
