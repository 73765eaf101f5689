#include "install/config_file.h"

#include "core/resident_state.h"
#include "install/installer_text.h"
#include "install/number_reader.h"
#include "platform/services.h"

namespace {

constexpr char configName[] = "PARLOTEX";
constexpr uint8_t configNameLength = sizeof configName - 1;

constexpr uint16_t smallestFile = 100;
constexpr uint16_t largestFile = 10000;
constexpr uint16_t readLimit = largestFile + 1;  // a byte more tells a longer file
constexpr uint8_t endNuls = 4;

constexpr uint8_t optionLineLength = 9;  // four flags, ".", four flags
constexpr uint8_t optionDotPlace = 4;
constexpr uint32_t largestKeyValue = 255;
constexpr uint32_t largestCountValue = 0xFFFF;  // the count is a word until it is checked
constexpr uint8_t largestEntryCount = 10;
constexpr uint8_t entryCapacity = 7;
static_assert(controlStringCapacity == entryCapacity);
static_assert(speechDeviceNameSize == entryCapacity + 1);  // the name keeps its NUL
static_assert(largestEntryCount == controlStringSlots);    // the name and nine strings

constexpr uint8_t currentDirectorySize = 64;  // what DOS 47h may write
constexpr uint16_t environmentLimit = 0x8000;  // DOS keeps an environment below 32 KiB

// The file's bytes, then a line end and NULs. Installer data: given back with the
// installer once the program is resident.
char fileData[readLimit + endNuls];

constexpr char notFound[] = "I cannot find the PARLOTEX file. Defaults used.\r\n$";
constexpr char unknownDiskError[] = "Unknown disk error occurred\r\n$";
constexpr char underMinimum[] = "This is under 100 bytes in length\r\n$";
constexpr char overMaximum[] = "This is over 10,000 bytes in length\r\n$";
constexpr char notParlotex[] = "This is not a PARLOTEX file\r\n$";
constexpr char wrongVersion[] = "This is not the correct version\r\n$";
constexpr char notEnoughLines[] = "Not enough lines exist in PARLOTEX\r\n$";
constexpr char optionLineExpected[] = "+-+-.-*-- type of line expected here.\r\n$";
constexpr char keyValueRange[] = "The redefinition key values are 0 - 255 only\r\n$";
constexpr char tooManyEntries[] = "No more than 10 allowed here\r\n$";

// Read failures by DOS error code, from code 2 on.
constexpr uint16_t firstNamedError = dosFileNotFound;
constexpr const char* readErrorTexts[] = {
    "No such file was found\r\n$",  // 2
    "No such path present\r\n$",    // 3
    "No more handle\r\n$",          // 4
    "No file access allowed\r\n$",  // 5
};
constexpr uint16_t namedErrors = sizeof readErrorTexts / sizeof readErrorTexts[0];

[[noreturn]] void refuse(const char* message) { endWithText(message, exitRefused); }

void applyConfigFile(uint16_t handle);

const char* readErrorText(uint16_t code) {
    const uint16_t index = static_cast<uint16_t>(code - firstNamedError);
    return index < namedErrors ? readErrorTexts[index] : unknownDiskError;
}

// --- the search ----------------------------------------------------------------------

// A candidate path, built where it cannot overflow: a text that would not fit in
// configPath with its NUL is marked and never opened.
struct CandidatePath {
    char text[configPathSize] = {};
    uint8_t length = 0;
    bool fits = true;
};

void append(CandidatePath& path, char character) {
    if (path.length + 1u >= configPathSize) {
        path.fits = false;
        return;
    }
    path.text[path.length++] = character;
}

// The name after the directory, with a "\" unless the directory ends in ":" or "\".
void appendConfigName(CandidatePath& path) {
    const char last = path.length == 0 ? '\0' : path.text[path.length - 1];
    if (last != ':' && last != '\\') append(path, '\\');
    for (uint8_t at = 0; at < configNameLength; ++at) append(path, configName[at]);
    path.text[path.length] = '\0';
}

void keepAsConfigPath(const CandidatePath& path) {
    for (uint8_t at = 0; at <= path.length; ++at) residentState.configPath[at] = path.text[at];
}

// "C:\" and the current directory of the current drive ("" in the root).
void nameCurrentDirectory(CandidatePath& path) {
    static char directory[currentDirectorySize];
    const uint8_t drive = dosCurrentDrive();
    append(path, static_cast<char>('A' + drive));
    append(path, ':');
    append(path, '\\');
    if (dosCurrentDirectory(0, directory).carry) directory[0] = '\0';
    directory[sizeof directory - 1] = '\0';
    for (const char* at = directory; *at != '\0'; ++at) append(path, *at);
}

bool textAt(uint16_t segment, uint16_t offset, const char* text) {
    for (; *text != '\0'; ++text, ++offset) {
        if (peekByte(segment, offset) != static_cast<uint8_t>(*text)) return false;
    }
    return true;
}

// The offset just after the first "PATH=" anywhere in the environment block, in a
// name or a value alike; 0 when the block ends (an empty string) without one.
uint16_t afterFirstPath(uint16_t environment) {
    static constexpr char key[] = "PATH=";
    constexpr uint16_t keyLength = sizeof key - 1;
    for (uint16_t at = 0; at < environmentLimit; ++at) {
        const bool stringStart = at == 0 || peekByte(environment, at - 1) == 0;
        if (stringStart && peekByte(environment, at) == 0) return 0;
        if (textAt(environment, at, key)) return static_cast<uint16_t>(at + keyLength);
    }
    return 0;
}

bool openAndParse(const CandidatePath& path) {
    if (!path.fits) return false;
    const DosResult opened = dosOpen(path.text, dosAccessReadWrite);
    if (opened.carry) return false;
    keepAsConfigPath(path);
    parseConfigFile(opened.ax);
    return true;
}

// The entries of the first PATH, in order, up to an empty one or the last one.
bool foundAlongPath() {
    const uint16_t environment = environmentSegment();
    if (environment == 0) return false;
    uint16_t at = afterFirstPath(environment);
    if (at == 0) return false;
    for (;;) {
        CandidatePath path;
        const uint16_t entryStart = at;
        uint8_t character;
        while ((character = peekByte(environment, at)) != ';' && character != '\0') {
            append(path, static_cast<char>(character));
            ++at;
        }
        if (at == entryStart) return false;  // an empty entry ends the search
        appendConfigName(path);
        if (openAndParse(path)) return true;
        if (character == '\0') return false;
        ++at;  // past the ";"
    }
}

// --- the parse -----------------------------------------------------------------------

// The data ends with a line end and NULs whatever the file's last byte, so that the
// line search always stops. A last LF counts as a line end with or without its CR.
void endTheData(uint16_t length) {
    for (uint8_t at = 0; at < endNuls; ++at) fileData[length + at] = '\0';
    if (fileData[length - 1] != '\n') {
        fileData[length] = '\r';
        fileData[length + 1] = '\n';
    }
}

bool startsWith(const char* data, const char* text) {
    for (; *text != '\0'; ++text, ++data) {
        if (*data != *text) return false;
    }
    return true;
}

// Past the next LF; refuses when no line follows it.
const char* nextConfigLine(const char* at) {
    while (*at != '\n') ++at;
    ++at;
    if (*at == '\0') refuse(notEnoughLines);
    ++configFilePlace.line;
    return at;
}

bool isFlag(char character) { return character == '-' || character == '+' || character == '*'; }

// The four flags after the ".", the first as bit 3; the four before it only have to be
// flags.
uint8_t readOptionLine(const char* line) {
    uint8_t value = 0;
    for (uint8_t place = 0; place < optionLineLength; ++place) {
        const char character = line[place];
        const bool valid = place == optionDotPlace ? character == '.' : isFlag(character);
        if (!valid) refuse(optionLineExpected);
        if (place > optionDotPlace) value = static_cast<uint8_t>(value << 1 | (character != '-'));
    }
    return value;
}

bool endsEntry(char character) {
    return static_cast<uint8_t>(character) <= 0x20 || character == '\'';
}

// Copies up to seven characters of the entry at `at`, leaving `at` on the character that
// ended it: the line search starts there, so an entry ended by its line's LF does not
// take the next line with it.
uint8_t copyEntry(const char*& at, char* into) {
    uint8_t length = 0;
    while (length < entryCapacity && !endsEntry(*at)) into[length++] = *at++;
    return length;
}

void clearSpeechEntries() {
    for (char& character : residentState.speechDeviceName) character = '\0';
    for (ControlString& slot : residentState.speechControlStrings) {
        slot.length = 0;
        for (char& character : slot.text) character = '\0';
    }
}

}  // namespace

ConfigFilePlace configFilePlace;

void findConfigFile() {
    const DosResult here = dosOpen(configName, dosAccessReadWrite);
    if (!here.carry) {
        CandidatePath path;
        nameCurrentDirectory(path);
        appendConfigName(path);
        keepAsConfigPath(path);
        parseConfigFile(here.ax);
        return;
    }
    if (foundAlongPath()) return;
    printText(notFound);
}

void parseConfigFile(uint16_t handle) {
    configFilePlace = ConfigFilePlace{true, 0};
    applyConfigFile(handle);
    configFilePlace.reading = false;
}

namespace {

void applyConfigFile(uint16_t handle) {
    const DosResult read = dosRead(handle, fileData, readLimit);
    dosClose(handle);
    if (read.carry) refuse(readErrorText(read.ax));
    const uint16_t length = read.ax;
    if (length < smallestFile) refuse(underMinimum);
    if (length >= readLimit) refuse(overMaximum);
    endTheData(length);
    configFilePlace.line = 1;

    if (!startsWith(fileData, "PX")) refuse(notParlotex);
    if (!startsWith(fileData + 2, "0000")) refuse(wrongVersion);
    const char* at = nextConfigLine(fileData + 6);

    for (uint8_t& option : residentState.OptionFlags) {
        option = readOptionLine(at);
        at = nextConfigLine(at + optionLineLength);
    }
    for (uint8_t& slot : residentState.KeyTable) {
        const ParsedNumber key = parseNumber(at);
        if (!key.found || key.value > largestKeyValue) refuse(keyValueRange);
        slot = static_cast<uint8_t>(key.value);
        at = nextConfigLine(key.next);
    }

    clearSpeechEntries();
    const ParsedNumber count = parseNumber(at);
    if (count.value > largestCountValue) refuse(tooManyEntries);
    at = nextConfigLine(count.next);
    if (!count.found || count.value > largestEntryCount) {
        --configFilePlace.line;  // the count's own, checked once the line after it is found
        refuse(tooManyEntries);
    }
    if (count.value == 0) return;

    copyEntry(at, residentState.speechDeviceName);
    at = nextConfigLine(at);
    for (uint8_t slot = 0; slot + 1u < count.value; ++slot) {
        ControlString& control = residentState.speechControlStrings[slot];
        control.length = copyEntry(at, control.text);
        at = nextConfigLine(at);
    }
}

}  // namespace
