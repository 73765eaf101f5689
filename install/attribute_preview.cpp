#include "install/attribute_preview.h"

#include "install/installer_text.h"

// Not yet: ends at once.
void previewAttribute() { endWithText("$", exitInformational); }
