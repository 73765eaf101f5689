/*
 * Plays a pop-up as a chain of callbacks, one for each time the menu has used up its typed keys. A
 * callback checks the step just finished and then types the keys of the next, so every check sees
 * a menu at rest. The foreground program's single key read at the end of the session runs the
 * whole chain. The other helpers write names straight into the menu's screen row and look for
 * results in the host folder, DOS's open handles and the port log.
 */
#include "files_machine.h"

#include <fstream>
#include <random>
#include <sstream>

namespace files {

namespace {

std::filesystem::path freshFolder() {
    std::random_device random;
    const auto path = std::filesystem::temp_directory_path() /
                      ("parlotex-files-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path);
    return path;
}

}  // namespace

FilesMachine::FilesMachine() : drive(freshFolder()) {
    machine.dos.mount('C', drive);
    machine.dos.setCurrentDrive('C');
}

FilesMachine::~FilesMachine() {
    // The overload with an error code does not throw; an exception leaving a destructor would end
    // the whole test run.
    std::error_code ignored;
    std::filesystem::remove_all(drive, ignored);
}

void FilesMachine::session(const std::function<void()>& prepare, const std::vector<Step>& steps) {
    constexpr uint16_t afterMenu = 0x2C7A;  // "z"
    std::size_t checked = 0;
    type({settings.hotKey});
    whenKeysRunOut([&] {
        prepare();
        if (!steps.empty()) type(steps.front().keys);
    });
    for (std::size_t i = 0; i < steps.size(); ++i) {
        whenKeysRunOut([&, i] {
            steps[i].check();
            ++checked;
            // Esc and the key after it are typed together: the foreground read must get exactly
            // that key, which shows that the menu closed and left it alone.
            if (i + 1 < steps.size()) type(steps[i + 1].keys);
            else type({support::keys::esc, afterMenu});
        });
    }
    if (steps.empty()) whenKeysRunOut([&] { type({support::keys::esc, afterMenu}); });
    const std::vector<uint16_t> received = readKeys(1);
    EXPECT_EQ(checked, steps.size()) << "the menu did not wait after every step\n" << screen();
    EXPECT_EQ(received, std::vector<uint16_t>{afterMenu})
        << "the foreground program's read after the menu\n" << screen();
}

void FilesMachine::putReadField(const std::string& name) {
    std::string field = name;
    // Padding to the field's 34 columns wipes a longer name left there before; a name over 34
    // characters is cut.
    field.resize(34, ' ');
    putMenuText(0, 5, field);
}

void FilesMachine::putWriteField(const std::string& name) {
    std::string field = name;
    field.resize(34, ' ');
    putMenuText(0, 46, field);
}

void FilesMachine::putHostFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(drive / name, std::ios::binary) << bytes;
}

std::string FilesMachine::hostFile(const std::string& name) const {
    // A missing file gives an empty string, the same as an empty file; hostFileExists tells them
    // apart.
    std::ifstream in(drive / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool FilesMachine::hostFileExists(const std::string& name) const {
    return std::filesystem::exists(drive / name);
}

std::string FilesMachine::statusArea() const { return menuRowBytes(4).substr(0, 12); }

void FilesMachine::expectStatus(const std::string& text) const {
    EXPECT_EQ(support::readable(statusArea()), support::readable(text)) << screen();
}

std::vector<std::string> FilesMachine::openFiles() const {
    std::vector<std::string> names;
    for (const std::string& name : machine.dos.openFileNames(machine.dos.currentProcess())) {
        if (name != "ST") names.push_back(name);
    }
    return names;
}

void FilesMachine::expectNothingOpen() const {
    EXPECT_EQ(residentState.fileFlags, 0);
    EXPECT_EQ(openFiles(), std::vector<std::string>{});
}

int FilesMachine::beepsSinceLastCheck() {
    int beeps = 0;
    for (const auto& access : machine.ports.log()) {
        if (access.write && access.port == 0x43 && access.value == 0xB6) ++beeps;
    }
    // Clearing the log starts the next count at zero, so tests also call this just to drop earlier
    // beeps.
    machine.ports.clearLog();
    return beeps;
}

}  // namespace files
