/*
 * Builds configuration files, puts them on temporary drives and runs findConfigFile on them inside
 * a program of the virtual PC. parse writes the file to C's root and hands over to search, which
 * runs the program and collects its outcome, the state and the files still open. The remaining
 * functions turn parts of that state into vectors that tests can compare and print.
 */
#include "config_machine.h"

#include "install/config_file.h"
#include "platform/services.h"
#include "tests/support/parlotex_machine.h"

namespace config {

// Tests address these lines by index: 0 is the magic and version, 1 to 8 the options, 9 to 28 the
// key values, 29 the count, 30 the device name, 31 to 35 the control strings, 36 the closing line.
// The count of 6 is the name plus five strings.
std::vector<std::string> sampleLines() {
    return {"PX0000 sample settings",
            "----.----", "----.----", "----.---+", "----.----",
            "----.---+", "----.----", "----.---+", "----.----",
            "25", "17", "19", "46", "0", "0", "38", "31", "30", "48",
            "32", "20", "0", "0", "67", "68", "73", "81", "0", "0",
            "6", "st", "SV2", "ENG", "TTD", "CRE", "FLU",
            "the end"};
}

std::string joined(const std::vector<std::string>& lines, const std::string& lineEnd) {
    std::string text;
    for (const std::string& line : lines) text += line + lineEnd;
    return text;
}

std::string fileNamingDevice(const std::string& device) {
    std::vector<std::string> lines = sampleLines();
    lines.resize(29);
    lines.insert(lines.end(), {"1", device, "end"});
    return joined(lines);
}

ConfigMachine::ConfigMachine() {
    machine.dos.mount('C', driveC.path());
    machine.dos.mount('D', driveD.path());
    machine.dos.setCurrentDrive('C');
}

std::filesystem::path ConfigMachine::put(char drive, const std::string& relative,
                                         const std::string& bytes) {
    const std::filesystem::path path = (drive == 'C' ? driveC : driveD).path() / relative;
    std::filesystem::create_directories(path.parent_path());
    vpc::testing::writeHostFile(path, bytes);
    return path;
}

std::string ConfigMachine::onDisk(char drive, const std::string& relative) const {
    return vpc::testing::readHostFile((drive == 'C' ? driveC : driveD).path() / relative);
}

Search ConfigMachine::search(const std::vector<std::string>& environment) {
    Search result;
    result.program = machine.run(image::parlotex([&result] {
                                     // A refused file ends the program inside this call. The lines
                                     // below are then not reached, `returned` stays false and
                                     // `state` is not the parsed one.
                                     findConfigFile();
                                     result.returned = true;
                                     result.state = residentState;
                                     // Asked while the program still runs, because DOS closes a
                                     // program's files when it ends.
                                     result.open = vpc::Machine::current().dos.openFileNames(
                                         dosGetProcess());
                                 }),
                                 "", environment);
    return result;
}

Search ConfigMachine::parse(const std::string& bytes) {
    put('C', "PARLOTEX", bytes);
    return search();
}

std::vector<int> optionFlags(const ResidentState& state) {
    return {std::begin(state.OptionFlags), std::end(state.OptionFlags)};
}

std::vector<int> keyTable(const ResidentState& state) {
    return {std::begin(state.KeyTable), std::end(state.KeyTable)};
}

std::vector<std::string> controlStrings(const ResidentState& state) {
    std::vector<std::string> slots;
    // Goes by the stored length, so an unused slot gives an empty string and keeps its place.
    for (const ControlString& slot : state.speechControlStrings)
        slots.emplace_back(slot.text, slot.length);
    return slots;
}

}  // namespace config
