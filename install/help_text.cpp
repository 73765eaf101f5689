/*
 * Holds the default help text as CR LF lines ending in a NUL, and proves its layout during
 * compilation. startInstaller copies the text with its NUL into TextBuffer and uses helpTextLength
 * as the text length, so an edit here has to keep that constant in step. Each line is a string
 * literal of its own, which also keeps the \x0A at its end from taking in a following hex digit,
 * such as the "b" of "beginning".
 */
#include "core/resident_state.h"

// Shown on the text rows until the first file section replaces it. Line 3's quotes and
// backslash are its own characters.
constexpr uint8_t builtInHelpText[helpTextLength + 1] =
    "  Cursor up/down or PgUp/Dn to see this default text.\x0D\x0A"
    "  Cursor to the left READ section and enter a file name and press altR to read\x0D\x0A"
    "e.g. D:\\SUBDIR\\FILENAME.EXT  \";\" and \"/\" are auto-changed to \":\" and \"\\\".\x0D\x0A"
    "Up to the storage size reserved is read.  AltR to read next file section etc.\x0D\x0A"
    "If you type a new file name, altR will read the new file.  To reread from the\x0D\x0A"
    "beginning first section, altC closes the file so that altR reads from beginning\x0D\x0A"
    "This file CANNOT be written back with changes, merely changed on screen and\x0D\x0A"
    "sent to Covox st (speech thing), p1 p2(parallel printer 1/2), s1 s2(serial\x0D\x0A"
    "port 1/2) or a scratch file as listed on the top right side WRITE file name.\x0D\x0A"
    "  Backspace and Del works as expected.  Ins flip between INSert/OVeRwrite mode.\x0D\x0A"
    "  To print one line of the menu, starting at the cursor to st, p1/2 or s1/2,\x0D\x0A"
    "write the above names to the WRITE section, move cursor to the column to start\x0D\x0A"
    "printing on and type altP.  AltL for one entire line.  F9 will clear all.\x0D\x0A"
    "  To write screen text to a file, enter file name at WRITE and altW.  If the\x0D\x0A"
    "file did not exist, then it is created.  If it exists, then it is added to it.\x0D\x0A"
    "  To insert date to screen, altD.  For time, altT\x0D\x0A"
    "  To put PARLOTEX in a mode to send what is on screen to speech thing,\x0D\x0A"
    "exit menu with F10.  AltL will send one line for speech, altS for all screen\x0D\x0A"
    "alta for text above cursor, altb for text below cursor.\x0D\x0A"
    "  If these alt keys conflict with your word processor, PARLOTEX file\x0D\x0A"
    "has these values which can be changed to other keys\x0D\x0A"
    "  See the document for more details on other things this does.\x0D\x0A"
    "  Please send all correspondence to PARLOTEX, P.O. Box 000,\x0D\x0A"
    "  Nowhere Station, Example Town 00000.  Many thanks.\x0D\x0A";

namespace {

constexpr uint8_t carriageReturn = 0x0D;
constexpr uint8_t lineFeed = 0x0A;
// Must be changed together with the text when a line is added or removed.
constexpr uint16_t helpTextLines = 24;

// The paging counts LFs and the drawing ends lines at CR: both rely on every line of
// the text ending in a CR LF pair, and on the NUL right after the last one.
constexpr bool helpTextIsDosText() {
    uint16_t lineEnds = 0;
    uint16_t length = 0;
    for (; builtInHelpText[length] != 0; ++length) {
        const uint8_t byte = builtInHelpText[length];
        // Looking one byte ahead stays inside the array: the loop has not reached the NUL yet, so
        // at least that byte follows.
        const bool pairedCr = byte == carriageReturn && builtInHelpText[length + 1] == lineFeed;
        // The length test comes first so that an LF at index 0 does not read the byte before the
        // array.
        const bool pairedLf = byte == lineFeed && length > 0 &&
                              builtInHelpText[length - 1] == carriageReturn;
        if ((byte == carriageReturn && !pairedCr) || (byte == lineFeed && !pairedLf)) {
            return false;
        }
        // Counted at the LF only, so that a CR LF pair makes one line end and not two.
        if (pairedLf) ++lineEnds;
    }
    // A text that is too short, or has a NUL in its middle, stops the loop early and fails the
    // length test. The last byte is tested as well because an unfinished line after the last pair
    // would leave the count of line ends unchanged.
    return length == helpTextLength && lineEnds == helpTextLines &&
           builtInHelpText[length - 1] == lineFeed;
}
static_assert(helpTextIsDosText());

}  // namespace
