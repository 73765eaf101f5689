#include "core/resident_state.h"

// The header comes first in the block; the real-mode linker script puts this section at
// offset 100h of PARLOTEX.COM. Its first two bytes are the short jump over it (EB 0C).
alignas(16) __attribute__((section(".data.resident_header")))
ResidentHeader residentHeader = {{0xEB, 0x0C}, 0, 0, {0, 0, 0, 0, 0, 0}, 0, 0};

constinit ResidentState residentState{};

// Last in the block and zero until start-up copies the help text in; the installer's
// code lies over its far end in PARLOTEX.COM.
__attribute__((section(".bss.textbuffer")))
uint8_t TextBuffer[maximumStorageSize + textBufferSlack];

namespace {

constexpr size_t textLengthUpTo(const char* text, char end) {
    size_t length = 0;
    while (text[length] != end) ++length;
    return length;
}

constexpr size_t textLength(const uint8_t* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// The templates and texts are fixed-width screen layouts: a wrong count would shift
// every column after it.
constexpr bool templatesHaveTheirWidths() {
    constexpr ResidentState defaults{};
    return textLength(defaults.NameRow) == menuColumns &&
           textLengthUpTo(defaults.BottomLine, '\0') == bottomLineSize - 1 &&
           textLengthUpTo(defaults.PopupStack, '$') == installBannerSize &&
           textLengthUpTo(defaults.ErrorTexts[0], '\0') == statusTextLength &&
           textLengthUpTo(defaults.ErrorTexts[5], '\0') == statusTextLength &&
           textLengthUpTo(defaults.readFileName, '\0') == fileNameSize - 1 &&
           defaults.BottomLine[speechMarkColumn] == boxCharacter;
}
static_assert(templatesHaveTheirWidths());

}  // namespace
