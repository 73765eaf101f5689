#include "output/file_writer.h"

// Not yet: nothing is written.
void appendTextRows() {}
