// The configuration file on any bytes (up to 12,000): PARLOTEX RUN with the file in the
// current directory either goes resident with the banner alone or ends with one of the
// file's refusals and exit 1, installing nothing; the file is left byte for byte as it
// was, and no handle of the program stays open. ASan watches the parse's buffer.
#include <gtest/gtest.h>

#include <string>

#include "platform/virtualpc/testing.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/installer_outcomes.h"
#include "tests/install/installer_machine.h"
#include "tests/support/temp_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static vpc::testing::TempFolder driveC;
    fuzz::Input input(data, size);
    const std::string file = input.rest(12000);
    const auto path = driveC.path() / "PARLOTEX";
    vpc::testing::writeHostFile(path, file);

    vpc::Machine machine;
    machine.dos.mount('C', driveC.path());
    machine.dos.setCurrentDrive('C');
    const install_test::Untouched before = install_test::vectorsOf(machine);
    const vpc::ProgramOutcome outcome = install_test::startParlotex(machine, "R");
    const std::string how = install_test::described("R", outcome);

    const fuzz::Ending ending = fuzz::endingOf(outcome, true);
    EXPECT_TRUE(ending == fuzz::Ending::resident || ending == fuzz::Ending::refused) << how;
    EXPECT_EQ(install_test::sameVectors(install_test::vectorsOf(machine), before),
              ending != fuzz::Ending::resident)
        << how;
    EXPECT_TRUE(machine.dos.openFileNames(outcome.psp).empty()) << how;
    EXPECT_TRUE(vpc::testing::readHostFile(path) == file) << "the file changed; " << how;
    return 0;
}
