/*
 * Reads the user manual and turns its marked fenced blocks into structs that tests can run. The
 * four example readers share one path: fencedBlocks reads the manual afresh and picks the blocks
 * with a marker, the reader takes values out of their lines, keyWord translates key names, and
 * testName builds a name from line number and text. An unreadable file, an unknown key name, or a
 * settings or stamp line of no known form raises std::runtime_error, while menuExamples passes
 * over lines it does not recognise. changedSample works on the sample configuration file and
 * applies the changes dosExamples collected.
 */
#include "tests/manual/manual_examples.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "platform/virtualpc/keyboard.h"
#include "platform/virtualpc/video.h"

namespace manual {

namespace {

// One fenced block: the 1-based line of its opening fence, whatever follows the three backticks
// there (marker and options together), and the lines between the fences.
struct Block {
    int line;
    std::string info;
    std::vector<std::string> lines;
};

// Collects the fenced blocks of the manual first and filters by marker afterwards. Unrelated
// blocks have to be followed too, or their closing fence would be taken for an opening one. A
// block still open at the end of the file keeps the lines read so far.
std::vector<Block> fencedBlocks(const std::string& marker) {
    std::istringstream text(readFile(sourceFolder() / "docs" / "manual.md"));
    std::vector<Block> blocks;
    std::string line;
    int number = 0;
    // Points into blocks, which may move its elements when it grows. That is harmless here because
    // push_back runs only while open is null, and open is set again right after it.
    Block* open = nullptr;
    while (std::getline(text, line)) {
        ++number;
        if (line.rfind("```", 0) == 0) {
            if (open) {
                open = nullptr;
                continue;
            }
            const std::string info = line.substr(3);
            blocks.push_back({number, info, {}});
            open = &blocks.back();
            continue;
        }
        if (open) open->lines.push_back(line);
    }
    std::vector<Block> marked;
    for (const Block& block : blocks) {
        // The marker must be the whole info text or be followed by a blank: "dos-example exit=1"
        // matches "dos-example", "dos-examples" does not.
        if (block.info == marker || block.info.rfind(marker + " ", 0) == 0) marked.push_back(block);
    }
    return marked;
}

// Splits at runs of whitespace, so no empty words come out and an empty text gives an empty list.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> all;
    std::string word;
    while (in >> word) all.push_back(word);
    return all;
}

// Key names as the manual writes them, with the key words a PC keyboard gives.
uint16_t keyWord(const std::string& name) {
    const std::optional<uint16_t> found = vpc::keyNamed(name);
    // Stops the reading, so that a misspelt key in the manual shows up instead of being dropped
    // from the example.
    if (!found) throw std::runtime_error("the manual names a key the tests do not know: " + name);
    return *found;
}

std::string testName(int line, const std::string& text) {
    std::string name = "line" + std::to_string(line) + "_";
    for (const char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        name += plain ? c : '_';
    }
    return name;
}

// "<ESC>@<SI>" as bytes.
std::string controlBytes(const std::string& shown) {
    // The index is the control code itself, so the order matters: "CR" stands at 13 and "ESC" at
    // 27.
    static const char* const controls[32] = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
        "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    std::string bytes;
    // The steps have different lengths: a known name moves past its '>', anything else moves one
    // character. "<ESC>@<SI>" becomes the three bytes 1B 40 0F.
    for (std::size_t at = 0; at < shown.size();) {
        const std::size_t close = shown.find('>', at);
        bool matched = false;
        if (shown[at] == '<' && close != std::string::npos) {
            const std::string name = shown.substr(at + 1, close - at - 1);
            for (int code = 0; code < 32; ++code) {
                if (name == controls[code]) {
                    bytes += static_cast<char>(code);
                    at = close + 1;
                    matched = true;
                    break;
                }
            }
        }
        // A '<' that starts no known name is kept as text, and the search resumes right behind it,
        // so "<<CR>" gives '<' followed by a carriage return.
        if (!matched) bytes += shown[at++];
    }
    return bytes;
}

// Gives the text behind the label without its leading blanks; trailing blanks stay. A missing
// label and a label with nothing behind it both give an empty string, so callers test for the
// label themselves first.
std::string afterLabel(const std::string& line, const std::string& label) {
    if (line.rfind(label, 0) != 0) return {};
    std::string value = line.substr(label.size());
    // With nothing but blanks left, find_first_not_of returns npos, and substr would throw for
    // that position; the size of the text gives an empty string instead.
    return value.substr(value.find_first_not_of(' ') == std::string::npos ? value.size()
                                                                          : value.find_first_not_of(' '));
}

}  // namespace

std::filesystem::path sourceFolder() {
    // The first parent_path drops the file name, the next two drop "manual" and "tests". Moving
    // this source file to another depth means changing the number of steps.
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps CR LF pairs as they are on disk; changedSample splits at exactly those
    // pairs.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string toCp437(const std::string& utf8) {
    // The reverse of vpc::cp437ToUtf8 for codes 80h to FFh, built on the first call and kept. The
    // keys are whole UTF-8 sequences, so a lookup needs no decoding to code points.
    static const std::map<std::string, char> bytes = [] {
        std::map<std::string, char> table;
        for (int code = 0x80; code < 0x100; ++code) {
            table[vpc::cp437ToUtf8(static_cast<uint8_t>(code))] = static_cast<char>(code);
        }
        return table;
    }();
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // The lead byte tells the length of the sequence: C2h starts the two bytes of », E2h the
        // three bytes of a box-drawing character. A sequence cut off by the end of the text comes
        // out shorter and is then not found in the table.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string character = utf8.substr(at, length);
        if (length == 1) {
            // ASCII passes through unchanged, control characters included.
            out += character;
        } else {
            const auto found = bytes.find(character);
            if (found == bytes.end()) throw std::runtime_error("not in code page 437: " + character);
            out += found->second;
        }
        at += length;
    }
    return out;
}

// Reads the options from the fence line, then walks the lines in order: sample changes, then
// commands, each collecting the output lines below it. Whether a command has been seen yet decides
// how a line is understood.
std::vector<DosExample> dosExamples() {
    const std::string prompt = "C:\\>PARLOTEX";
    std::vector<DosExample> examples;
    for (const Block& block : fencedBlocks("dos-example")) {
        DosExample example;
        example.line = block.line;
        // The marker itself is among these words and matches none of the options. Key names are
        // split at commas and kept in typing order, so "keys=Alt-M,Space" gives two key words.
        for (const std::string& word : words(block.info)) {
            if (word.rfind("exit=", 0) == 0) example.exitCode = std::stoi(word.substr(5));
            if (word == "resident") example.firstStaysResident = true;
            if (word.rfind("keys=", 0) == 0) {
                std::istringstream names(word.substr(5));
                std::string name;
                while (std::getline(names, name, ',')) example.keys.push_back(keyWord(name));
            }
        }
        const std::regex sampleChange(std::string("^\u00BB") + R"( line (\d+) of C:\\PARLOTEX: (.*)$)");
        for (const std::string& line : block.lines) {
            std::smatch change;
            if (example.commands.empty() && std::regex_match(line, change, sampleChange)) {
                example.sampleChanges.emplace_back(std::stoi(change[1]), change[2]);
                continue;
            }
            if (line.rfind(prompt, 0) == 0) {
                // Cutting right behind the program name keeps the blank DOS passes along:
                // "C:\>PARLOTEX /h" gives the tail " /h".
                example.commands.push_back({line.substr(prompt.size()), {}, false});
            } else if (example.commands.empty()) {
                throw std::runtime_error("dos-example at line " + std::to_string(block.line) +
                                         " does not start with " + prompt);
            } else if (line == "...") {
                // Applies to the latest command, and the dots themselves are not stored as output.
                example.commands.back().restUnchecked = true;
            } else {
                example.commands.back().output.push_back(toCp437(line));
            }
        }
        example.name = testName(block.line, "PARLOTEX" + example.commands.front().tail);
        examples.push_back(example);
    }
    return examples;
}

// Splits the sample at CR LF, replaces the changed lines, and joins the lines again with CR LF.
std::string changedSample(const DosExample& example) {
    const std::string sample = readFile(sourceFolder() / "docs" / "PARLOTEX");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < sample.size();) {
        const std::size_t end = sample.find("\r\n", at);
        lines.push_back(sample.substr(at, end - at));
        at = end + 2;
    }
    for (const auto& [number, text] : example.sampleChanges) {
        if (number < 1 || number > static_cast<int>(lines.size())) {
            throw std::runtime_error("the sample has no line " + std::to_string(number));
        }
        lines[number - 1] = text;
    }
    std::string changed;
    for (const std::string& line : lines) {
        // A removed line goes together with its CR LF and so leaves no blank line behind.
        if (line != removedLine) changed += line + "\r\n";
    }
    return changed;
}

// The lines may come in any order, since each is recognised by its label. What a block does not
// mention keeps the default from MenuExample, such as cursor column 1.
std::vector<MenuExample> menuExamples() {
    std::vector<MenuExample> examples;
    for (const Block& block : fencedBlocks("menu-example")) {
        MenuExample example;
        example.line = block.line;
        for (const std::string& line : block.lines) {
            if (line.rfind("WRITE field:", 0) == 0) example.writeField = afterLabel(line, "WRITE field:");
            if (line.rfind("text row:", 0) == 0) example.textRow = afterLabel(line, "text row:");
            if (line.rfind("cursor: column", 0) == 0) {
                example.cursorColumn = std::stoi(afterLabel(line, "cursor: column"));
            }
            if (line.rfind("key:", 0) == 0) example.key = keyWord(afterLabel(line, "key:"));
            // "printer 2 receives: <ESC>@" sets printer to true, unit to 2 and received to the
            // bytes 1B 40. If a block has several such lines, the last one wins.
            for (const int unit : {1, 2}) {
                const std::string printer = "printer " + std::to_string(unit) + " receives:";
                const std::string serial = "serial port " + std::to_string(unit) + " receives:";
                if (line.rfind(printer, 0) == 0 || line.rfind(serial, 0) == 0) {
                    example.printer = line.rfind(printer, 0) == 0;
                    example.unit = unit;
                    example.received =
                        controlBytes(afterLabel(line, example.printer ? printer : serial));
                }
            }
        }
        example.name = testName(block.line, example.writeField + "_" + example.textRow);
        examples.push_back(example);
    }
    return examples;
}

// The first line of a block is the installing command, and each further line states one setting.
// Settings not mentioned stay empty optionals, which tells them apart from a setting of zero.
std::vector<SettingsExample> settingsExamples() {
    const std::regex rows(R"(^(menu|talk) rows: (\d+) to (\d+)$)");
    const std::regex number(R"(^(menu attribute|text buffer): ([\d,]+)( bytes)?$)");
    const std::regex keypad(R"(^hot key: Alt with (\d+) on the numeric keypad$)");
    // \S+ accepts no blanks, so the keypad wording cannot match here and the order of the two hot
    // key tests does not matter.
    const std::regex named(R"(^hot key: (\S+)$)");
    // Takes its argument by value because it removes the thousands commas before converting:
    // "10,000" becomes 10000.
    const auto value = [](std::string digits) {
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        return std::stoi(digits);
    };
    std::vector<SettingsExample> examples;
    for (const Block& block : fencedBlocks("settings-example")) {
        SettingsExample example;
        example.line = block.line;
        const std::string prompt = "C:\\>PARLOTEX";
        if (block.lines.empty() || block.lines[0].rfind(prompt, 0) != 0) {
            throw std::runtime_error("settings-example at line " + std::to_string(block.line) +
                                     " does not start with " + prompt);
        }
        example.tail = block.lines[0].substr(prompt.size());
        const std::string settingMark = "\u00BB ";  // », in the manual's UTF-8
        for (std::size_t n = 1; n < block.lines.size(); ++n) {
            if (block.lines[n].rfind(settingMark, 0) != 0) {
                throw std::runtime_error("settings-example at line " + std::to_string(block.line) +
                                         ": a setting line starts with \u00BB");
            }
            const std::string line = block.lines[n].substr(settingMark.size());
            std::smatch match;
            if (std::regex_match(line, match, rows)) {
                const int first = std::stoi(match[2]), last = std::stoi(match[3]);
                if (match[1] == "menu") {
                    // The manual counts rows from 1 and includes both ends, so five rows means a
                    // difference of 4: "10 to 14" passes and stores top row 9. The bottom row
                    // needs no field of its own.
                    if (last != first + 4) throw std::runtime_error("the menu has five rows: " + line);
                    example.menuTopRow = static_cast<uint8_t>(first - 1);
                } else {
                    example.talkTopRow = static_cast<uint8_t>(first - 1);
                    example.talkBottomRow = static_cast<uint8_t>(last - 1);
                }
            } else if (std::regex_match(line, match, number)) {
                if (match[1] == "menu attribute") example.menuAttribute = static_cast<uint8_t>(value(match[2]));
                else example.storageSize = static_cast<uint16_t>(value(match[2]));
            } else if (std::regex_match(line, match, keypad)) {
                // The number is the character code, with a zero scan code in the high byte: Alt
                // with 5 gives 0005h.
                example.hotKey = static_cast<uint16_t>(std::stoi(match[1]));
            } else if (std::regex_match(line, match, named)) {
                example.hotKey = keyWord(match[1]);
            } else {
                // A statement of unknown form is an error, so that the manual cannot promise a
                // setting that goes unchecked.
                throw std::runtime_error("settings-example at line " + std::to_string(block.line) +
                                         " says what the tests cannot check: " + line);
            }
        }
        example.name = testName(block.line, "PARLOTEX" + example.tail);
        examples.push_back(example);
    }
    return examples;
}

// Unlike the other readers, this one makes an example of each line in a block, not of the block.
std::vector<StampExample> stampExamples() {
    static const char* const months[] = {"January", "February", "March",     "April",
                                         "May",     "June",     "July",      "August",
                                         "September", "October", "November", "December"};
    // The pattern contains a parenthesis followed by a quote, which would end a plain raw literal;
    // the longer delimiter prevents that.
    const std::regex date(R"regex(^Alt-D on (\d+) (\w+) (\d+) types "(.*)"$)regex");
    const std::regex time(R"regex(^Alt-T at (\d+):(\d+) types "(.*)"$)regex");
    std::vector<StampExample> examples;
    for (const Block& block : fencedBlocks("stamp-example")) {
        for (std::size_t n = 0; n < block.lines.size(); ++n) {
            StampExample example;
            example.line = block.line + 1 + static_cast<int>(n);
            std::smatch match;
            const std::string& line = block.lines[n];
            if (std::regex_match(line, match, date)) {
                example.key = keyWord("Alt-D");
                example.day = static_cast<uint8_t>(std::stoi(match[1]));
                for (int m = 0; m < 12; ++m) {
                    if (match[2] == months[m]) example.month = static_cast<uint8_t>(m + 1);
                }
                example.year = static_cast<uint16_t>(std::stoi(match[3]));
                // The quotes delimit the text, so blanks inside them are part of what is typed,
                // like the one that begins " 3:25pm".
                example.typed = match[4];
            } else if (std::regex_match(line, match, time)) {
                example.key = keyWord("Alt-T");
                example.hour = static_cast<uint8_t>(std::stoi(match[1]));
                example.minute = static_cast<uint8_t>(std::stoi(match[2]));
                example.typed = match[3];
            } else {
                throw std::runtime_error("stamp-example line " + std::to_string(example.line) +
                                         " is neither form: " + line);
            }
            example.name = testName(example.line, line.substr(0, line.find(" types")));
            examples.push_back(example);
        }
    }
    return examples;
}

}  // namespace manual
