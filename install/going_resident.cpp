#include "install/going_resident.h"

#include "core/interrupt_hooks.h"
#include "core/resident_state.h"
#include "install/config_file.h"
#include "install/installer_text.h"

namespace {

constexpr uint8_t keyboardVector = 0x16;
constexpr uint8_t equipmentVector = 0x11;

const char dosTooOld[] = "PARLOTEX needs DOS 3.1 or later.\r\n$";
const char talkRowsRefused[] = "The top row to talk is less thant he bottom row to talk\r\n$";
const char revived[] =
    "PARLOTEX.EXE was deactivated due to disk error.\r\n"
    "It is now reactivated and will pop up.\r\n$";
const char alreadyResident[] = "You don't have to do it, PARLOTEX is already in memory\r\n$";

// Before 3.1 DOS has no critical-error flag, no Fail answer for int 24h, and its 50h and
// 51h switch stacks inside DOS: the resident part could not keep out of DOS's way.
constexpr uint16_t oldestDos = 0x030A;  // 3.10

constexpr uint16_t environmentSegmentOffset = 0x2C;  // in the program segment prefix

// The banner: 11 lines of 62 characters with CR LF, an empty line, "$". Its bytes become
// the PopupStack once printed, so it is checked here rather than trusted.
constexpr uint8_t bannerLines = 11;
constexpr uint8_t bannerWidth = 62;

constexpr bool bannerHasItsLayout() {
    constexpr ResidentState defaults{};
    const char* text = defaults.PopupStack;
    uint16_t at = 0;
    for (uint8_t line = 0; line < bannerLines; ++line) {
        for (uint8_t column = 0; column < bannerWidth; ++column, ++at) {
            if (text[at] == '\r' || text[at] == '\n' || text[at] == '$') return false;
        }
        if (text[at++] != '\r' || text[at++] != '\n') return false;
    }
    return text[at] == '\r' && text[at + 1] == '\n' && text[at + 2] == '$' &&
           at + 2 == installBannerSize;
}
static_assert(bannerHasItsLayout());

void checkDosVersion() {
    if (dosVersion() < oldestDos) endWithText(dosTooOld, exitRefused);
}

void checkTalkRows() {
    if (residentState.talkTopRow >= residentState.talkBottomRow) {
        endWithText(talkRowsRefused, exitRefused);
    }
}

// The presence query; a resident copy answers with its block's segment in CX.
uint16_t residentCopySegment() {
    Registers query{};
    query.ax = presenceFunction;
    query.bx = presenceSignature;
    query.cx = 0;
    equipmentInterrupt(query);
    return query.cx;
}

void endIfAlreadyResident() {
    const uint16_t segment = residentCopySegment();
    if (segment == 0) return;
    constexpr uint16_t popupActiveOffset = offsetof(ResidentHeader, popupActive);
    const uint8_t popupActive = peekByte(segment, popupActiveOffset);
    // Run from the DOS prompt, no pop-up and no key read of that copy can be in progress:
    // whatever is still marked busy was left so by a program that ended under it.
    const bool stacksWereTaken = freeHookStacksOf(segment);
    if (isSet(popupActive) || stacksWereTaken) {
        pokeByte(segment, popupActiveOffset, static_cast<uint8_t>(popupActive & ~flagOn));
        endWithText(revived, exitInformational);
    }
    endWithText(alreadyResident, exitInformational);
}

// From the program segment prefix to the end of the TextBuffer and its 16 spare bytes.
uint16_t residentBytes() {
    const uint32_t psp = static_cast<uint32_t>(dosGetProcess()) * 16;
    const uint32_t end =
        linearAddressOf(TextBuffer) + residentState.storageSize + textBufferSlack;
    return static_cast<uint16_t>(end - psp);
}

// Given back to DOS, and no longer named in the program segment prefix: memory listers
// would show whatever reuses the block as PARLOTEX's environment. A failure here cannot
// stop the installation.
void releaseEnvironment() {
    const uint16_t psp = dosGetProcess();
    if (dosReleaseMemory(environmentSegment()).carry) return;
    pokeByte(psp, environmentSegmentOffset, 0);
    pokeByte(psp, environmentSegmentOffset + 1, 0);
}

}  // namespace

void cutConfigPath() {
    for (uint8_t at = 0; at <= configPathKept; ++at) {
        if (residentState.configPath[at] == '\0') return;
    }
    residentState.configPath[configPathKept] = '\0';
}

void installResident() {
    checkDosVersion();
    checkTalkRows();
    endIfAlreadyResident();
    findConfigFile();
    cutConfigPath();
    printText(residentState.PopupStack);
    releaseEnvironment();
    installHook(keyboardVector, keyboardHook, residentState.oldKeyboardVector);
    installHook(equipmentVector, equipmentHook, residentState.oldEquipmentVector);
    forwardIdleCalls();
    watchDosCalls(residentState.inDosFlagPtr, residentState.dosFunctionInProgress);
    dosStayResident(residentBytes());
}
