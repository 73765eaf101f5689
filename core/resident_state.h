// The resident block: everything PARLOTEX keeps in memory after it goes resident.
//
// In memory, in this order (the real-mode linker script and the virtual PC's program
// image both rely on it):
//   residentHeader   14 bytes at the block's offset 0, read by other programs through
//                    the presence query; its own object because in PARLOTEX.COM its first
//                    two bytes are the short jump at 100h that skips it
//   residentState    every setting, state field, template, buffer and constant table
//   TextBuffer       storageSize + 16 bytes, last, because the installer's code is laid
//                    over its unused end and given back to DOS
//
// Every field is reached directly (`residentHeader.popupActive`, `residentState.hotKey`);
// nothing is allocated. Flags use bit 0 only. Settings are written only by the installer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/services.h"

// ---------------------------------------------------------------------------------------
// Capacities
// ---------------------------------------------------------------------------------------

constexpr uint8_t menuRows = 5;
constexpr uint8_t menuColumns = 80;
constexpr uint16_t screenSaveAreaSize = menuRows * menuColumns * 2;  // character, attribute
constexpr uint16_t lineBufferSize = 3 * (menuColumns + 2);             // three rows, CR LF each
constexpr uint16_t popupStackSize = 767;
constexpr uint16_t installBannerSize = 706;  // then "$"; the text the PopupStack overlays
constexpr uint16_t nameRowSize = menuColumns + 1;
constexpr uint16_t bottomLineSize = 78 + 1;
constexpr uint16_t configPathSize = 93;
constexpr uint16_t idStringSize = 14;
constexpr uint16_t fileNameSize = 35;  // 34 characters of a name field and a NUL
constexpr uint16_t defaultStorageSize = 4000;
constexpr uint16_t minimumStorageSize = 2000;
constexpr uint16_t maximumStorageSize = 40000;
constexpr uint16_t textBufferSlack = 16;  // room for the NUL after a full section
constexpr uint16_t helpTextLength = 1712;
constexpr uint8_t keyTableSlots = 20;
constexpr uint8_t optionLines = 8;
constexpr uint8_t controlStringSlots = 10;
constexpr uint8_t controlStringCapacity = 7;
constexpr uint8_t speechDeviceNameSize = 8;
constexpr uint8_t statusTextLength = 12;
constexpr uint8_t errorTextCount = 6;

constexpr uint16_t noFileHandle = 0xFFFF;
constexpr uint8_t flagOn = 0x01;  // a flag is bit 0 of its byte
constexpr char boxCharacter = '\xCD';  // "═", code page 437

// ---------------------------------------------------------------------------------------
// ResidentHeader: an external interface, offsets fixed
// ---------------------------------------------------------------------------------------

struct ResidentHeader {
    uint8_t entryJump[2];       // 00h: not part of the interface
    uint8_t talkMode;           // 02h: flag, TALK mode is on
    uint8_t popupActive;        // 03h: flag, a pop-up is in progress
    uint8_t zero[6];            // 04h: always 0; the presence query points CX:BX here
    uint16_t configPathOffset;  // 0Ah: offset of configPath in the block's segment
    uint16_t idStringOffset;    // 0Ch: offset of idString in the block's segment
};

static_assert(sizeof(ResidentHeader) == 14);
static_assert(offsetof(ResidentHeader, talkMode) == 0x02);
static_assert(offsetof(ResidentHeader, popupActive) == 0x03);
static_assert(offsetof(ResidentHeader, zero) == 0x04);
static_assert(offsetof(ResidentHeader, configPathOffset) == 0x0A);
static_assert(offsetof(ResidentHeader, idStringOffset) == 0x0C);

// ---------------------------------------------------------------------------------------
// KeyTable and OptionFlags, by name
// ---------------------------------------------------------------------------------------

// Index into KeyTable: slot n of the configuration file is index n - 1. Each slot holds
// the scan code of an extended key (character code 0).
enum KeySlot : uint8_t {
    keyPrintFromCursor,  // slot 1, Alt-P
    keyWriteFile,        // slot 2, Alt-W
    keyReadFile,         // slot 3, Alt-R
    keyCloseFile,        // slot 4, Alt-C
    keyReserved5,
    keyReserved6,
    keySendLine,         // slot 7, Alt-L, menu and TALK mode
    keySendScreen,       // slot 8, Alt-S, TALK mode
    keySendAbove,        // slot 9, Alt-A, TALK mode
    keySendBelow,        // slot 10, Alt-B, TALK mode
    keyInsertDate,       // slot 11, Alt-D
    keyInsertTime,       // slot 12, Alt-T
    keyReserved13,
    keyReserved14,
    keyClearText,        // slot 15, F9
    keyTalkMode,         // slot 16, F10
    keyPageUp,           // slot 17, PgUp
    keyPageDown,         // slot 18, PgDn
    keyReserved19,
    keyReserved20,
};
static_assert(keyReserved20 + 1 == keyTableSlots);

// Index into OptionFlags: option line n of the configuration file is index n - 1. Only
// bit 0 of the four named lines is ever consulted.
enum OptionLine : uint8_t {
    optReopenSpeech,  // line 1: reopen the speech device on an invalid handle in TALK mode
    optLine2,
    optPrinterCrLf,   // line 3: CR LF after a line sent to a printer
    optLine4,
    optSerialCrLf,    // line 5: CR LF after a line sent to a serial port
    optLine6,
    optBeep,          // line 7: errors and refused actions in the menu beep
    optLine8,
};
static_assert(optLine8 + 1 == optionLines);

// One IOCTL control string for the speech device: a length 0-7 and its characters.
struct ControlString {
    uint8_t length;
    char text[controlStringCapacity];
};
static_assert(sizeof(ControlString) == 8);

// Bits of fileFlags.
constexpr uint8_t readFileOpen = 0x01;
constexpr uint8_t writeFileOpen = 0x02;

// ---------------------------------------------------------------------------------------
// ResidentState: all other fields, with their defaults
// ---------------------------------------------------------------------------------------

struct ResidentState {
    // --- settings: filled by the installer, read-only once resident --------------------
    uint16_t hotKey = 0x3200;  // Alt-M, compared with the whole key word
    uint8_t menuTopRow = 0;
    uint8_t menuAttribute = 0x07;
    uint8_t talkTopRow = 0;
    uint8_t talkBottomRow = 24;
    uint16_t storageSize = defaultStorageSize;
    uint16_t sectionSize = defaultStorageSize;  // always equal to storageSize
    uint8_t OptionFlags[optionLines] = {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00};
    uint8_t KeyTable[keyTableSlots] = {0x19, 0x11, 0x13, 0x2E, 0x00, 0x00, 0x26,
                                       0x1F, 0x1E, 0x30, 0x20, 0x14, 0x00, 0x00,
                                       0x43, 0x44, 0x49, 0x51, 0x00, 0x00};
    char speechDeviceName[speechDeviceNameSize] = "st";
    ControlString speechControlStrings[controlStringSlots] = {
        {3, "SV2"}, {3, "ENG"}, {3, "TTD"}, {3, "CRE"}, {3, "FLU"},
        {0, ""},    {0, ""},    {0, ""},    {0, ""},    {0, ""}};
    char configPath[configPathSize] = "PARLOTEX";
    char idString[idStringSize] = "PARLOTEX v1.0";
    FarPointer inDosFlagPtr = {0, 0};
    FarPointer oldKeyboardVector = {0, 0};
    FarPointer oldEquipmentVector = {0, 0};

    // --- pop-up and keyboard state -------------------------------------------------------
    uint8_t readFunction = keyboardRead;  // 00h or 10h, as the foreground last read
    FarPointer savedStack = {0, 0};
    uint16_t savedCursor = 0;  // row high, column low
    uint8_t videoPage = 0;
    uint8_t screenColumns = 80;
    uint16_t speechHandle = noFileHandle;  // noFileHandle while the device is closed
    uint16_t savedCursorShape = 0;         // start line high, end line low (mode 7)
    // AH of the outermost DOS call in progress (entered at InDOS 0), kept by the int 21h
    // watch; read only while InDOS is 1.
    uint8_t dosFunctionInProgress = 0;
    // The hot key or a TALK key that the keyboard hook took from DOS's console driver,
    // for DOS's idle call (int 28h) to act on; 0 while none waits. idleCallInProgress is
    // set while the idle hook acts on it, the one time DOS may be called inside a console
    // call (core/dos_guard.h).
    uint16_t keyForIdleCall = 0;
    uint8_t idleCallInProgress = 0;

    // --- menu and editor state -----------------------------------------------------------
    uint8_t overwriteMode = 0;  // flag: 0 insert (INS), 1 overwrite (OVR)
    uint16_t viewPosition = 0;
    uint16_t textLength = helpTextLength;

    // --- file state ----------------------------------------------------------------------
    uint8_t fileFlags = 0;
    uint16_t readHandle = noFileHandle;
    uint16_t writeHandle = noFileHandle;
    uint32_t readPosition = 0;
    char readFileName[fileNameSize] = "                                  ";
    char writeFileName[fileNameSize] = "                                  ";

    // --- presence interface --------------------------------------------------------------
    uint16_t toggleWord = 0;

    // --- templates -----------------------------------------------------------------------
    // Menu row 0: labels at 0-4 and 39-45, the READ field at 5-38, the WRITE field at
    // 46-79. The two fields are state: they keep the names captured from the screen.
    uint8_t NameRow[nameRowSize] =
        "Read\xCD"
        "                                  "
        "\xCDWrite\xCD"
        "                                  ";
    // Menu row 4, columns 0-77. Columns 36-37 are the speech mark: "\xCD\xCD" while the
    // speech device is open, "NO" when it is not.
    char BottomLine[bottomLineSize] =
        " "
        "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
        "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
        "TALK\xCD<esc>\xCD"
        "exits\xCD\xCDv\xCD"
        "1.0\xCD"
        "(C)Parlotex Co.";
    char modeIndicatorTexts[2][4] = {"INS", "OVR"};  // by overwriteMode

    // --- constant tables -----------------------------------------------------------------
    // Status texts for error codes 0-5, twelve characters each.
    char ErrorTexts[errorTextCount][statusTextLength + 1] = {
        "DOS BUSY!!! ", "Disk full! \xCD", "No such file",
        "No such path", "No handle   ", "Access lock "};
    // Status text for error codes 6 and up; the report writes code + 3Bh into its letter
    // slot (column 10) on every call.
    char generalErrorText[statusTextLength + 1] = "Gen.error ? ";

    // --- buffers -------------------------------------------------------------------------
    uint8_t LineBuffer[lineBufferSize] = {};
    uint8_t ScreenSaveArea[screenSaveAreaSize] = {};  // menu rows 0-4, character, attribute
    // The pop-up's private stack. Until the program goes resident the same bytes hold the
    // install banner, printed once by the installer and never needed again.
    char PopupStack[popupStackSize] =
        "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD PARLOTEX "
        "\xCD\xCD\xCD\xCD\xCD\xCD (C) 1991 \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
        "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\x0D\x0A"
        "\xBA  Sets up printers and serial ports, writes scratch files,  \xBA\x0D\x0A"
        "\xBA reads files, speaks from its menu or your word processor.  \xBA\x0D\x0A"
        "\xBA If you use PARLOTEX regularly, please send a contribution  \xBA\x0D\x0A"
        "\xBA  of any size you find fair: it keeps the program growing   \xBA\x0D\x0A"
        "\xBA         and pays for the speech work.  Thank you!          \xBA\x0D\x0A"
        "\xBA                       PARLOTEX Works                       \xBA\x0D\x0A"
        "\xBA                 Postfach 37, Lindenweg 12                  \xBA\x0D\x0A"
        "\xBA              D-8000 Muenchen 2, West Germany               \xBA\x0D\x0A"
        "\xBA  \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
        "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
        "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF  \xBA\x0D\x0A"
        "\xC8\xCD\xCD\xCD\xCD v1.0 \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
        "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
        "\xCD\xCD (C) PXW \xCD\xCD\xCD\xCD\xCD\xBC\x0D\x0A"
        "\x0D\x0A$";
};
// The PopupStack ends the block, so its end is the block's end (PARLOTEX.COM's linker
// script finds it there).
static_assert(offsetof(ResidentState, PopupStack) + popupStackSize == sizeof(ResidentState));

// Column of the speech mark in the BottomLine template.
constexpr uint8_t speechMarkColumn = 36;

// ---------------------------------------------------------------------------------------
// The three objects
// ---------------------------------------------------------------------------------------

extern ResidentHeader residentHeader;
extern ResidentState residentState;
extern uint8_t TextBuffer[maximumStorageSize + textBufferSlack];

// The built-in help text: 24 lines with CR LF, helpTextLength bytes and a NUL. Copied
// into the TextBuffer at start-up; the copy is all that stays resident.
extern const uint8_t builtInHelpText[helpTextLength + 1];

// A flag's state (bit 0 only).
inline bool isSet(uint8_t flag) { return (flag & flagOn) != 0; }
inline bool optionOn(OptionLine line) { return isSet(residentState.OptionFlags[line]); }
