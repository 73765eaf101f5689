/*
 * Chooses the text for a message or an error code and passes it on to be shown. The general error
 * text is one shared buffer that each errorTextFor call changes, so a pointer to it keeps its
 * letter only until the next call.
 */
#include "output/status_texts.h"

#include "core/resident_state.h"
#include "screen/drawing.h"
#include "output/beep.h"
#include "output/close_files.h"

namespace {

constexpr uint8_t lastTableCode = errorTextCount - 1;
constexpr uint8_t generalLetterSlot = 10;  // after "Gen.error "
constexpr uint8_t generalLetterBase = 0x3B;  // code 6 gives "A"

// By StatusMessage, in its order.
constexpr char statusTexts[][statusTextLength + 1] = {
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD",
    "nothing \xCD\xCD\xCD\xCD",
    "Off line \xCD\xCD\xCD",
    "File closed.",
    "End of file.",
};
// Counts up to endOfFile, so a message added after it must be named here instead.
static_assert(sizeof statusTexts / sizeof statusTexts[0] ==
              static_cast<uint8_t>(StatusMessage::endOfFile) + 1);

constexpr bool textsAreTwelveCharacters() {
    // The array type only limits the length: a shorter text is padded with NULs, which this finds.
    for (const auto& text : statusTexts) {
        for (uint8_t i = 0; i < statusTextLength; ++i) {
            if (text[i] == '\0') return false;
        }
    }
    return true;
}
static_assert(textsAreTwelveCharacters());

// Outside programs and the report index the table by code: 13 bytes a text.
static_assert(sizeof(ResidentState{}.ErrorTexts[0]) == statusTextLength + 1);
static_assert(sizeof(ResidentState{}.generalErrorText) == statusTextLength + 1);

}  // namespace

void showStatus(StatusMessage message) {
    showStatusText(statusTexts[static_cast<uint8_t>(message)]);
}

const char* errorTextFor(uint8_t code) {
    // Done for table codes too; the sum wraps, so code FFh gives 3Ah, a colon.
    residentState.generalErrorText[generalLetterSlot] =
        static_cast<char>(static_cast<uint8_t>(code + generalLetterBase));
    if (code <= lastTableCode) return residentState.ErrorTexts[code];
    return residentState.generalErrorText;
}

void reportError(uint8_t code) {
    beepIfEnabled();
    showStatusText(errorTextFor(code));
    closeFiles();
}
