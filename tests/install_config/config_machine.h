// The configuration file's search and parse run as the installer runs them, in a program
// on a virtual PC whose drives C and D are fresh temporary folders. What the parse left
// in the ResidentState is copied out before the program ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/resident_state.h"
#include "platform/virtualpc/machine.h"
#include "tests/support/temp_drive.h"

namespace config {

// An environment without any PATH.
const std::vector<std::string> noPath = {"COMSPEC=C:\\COMMAND.COM"};

// The lines of a file that sets every field to its built-in default.
std::vector<std::string> sampleLines();

// Lines joined, each followed by `lineEnd`.
std::string joined(const std::vector<std::string>& lines, const std::string& lineEnd = "\r\n");

// A file that names its speech device `device` (count 1), otherwise the sample.
std::string fileNamingDevice(const std::string& device);

struct Search {
    vpc::ProgramOutcome program;
    bool returned = false;           // findConfigFile came back: the installation goes on
    ResidentState state;             // as findConfigFile left it
    std::vector<std::string> open;   // files of the program still open afterwards
};

class ConfigMachine : public ::testing::Test {
  protected:
    ConfigMachine();

    // `bytes` as the file `relative` (folders made as needed) on drive C or D.
    std::filesystem::path put(char drive, const std::string& relative, const std::string& bytes);
    std::string onDisk(char drive, const std::string& relative) const;

    // findConfigFile in a program started with `environment`.
    Search search(const std::vector<std::string>& environment = noPath);

    // A file PARLOTEX in C's current directory (the root), then the search.
    Search parse(const std::string& bytes);

    vpc::Machine machine;
    vpc::testing::TempFolder driveC;
    vpc::testing::TempFolder driveD;
};

// The fields the file sets, for messages and comparisons.
std::vector<int> optionFlags(const ResidentState& state);
std::vector<int> keyTable(const ResidentState& state);
std::vector<std::string> controlStrings(const ResidentState& state);  // every slot, by its length

}  // namespace config
