// The command tail on any bytes (up to 126, the tail DOS gives a program), started on a
// PC where PARLOTEX may already be resident: every start ends as the installer ends, with
// its exact texts: the help listing (an empty tail only), a refusal with exit 1, the
// finder or the preview (Alt-X and Esc typed for them), the already-resident message, or
// the banner as it goes resident. Only going resident changes the vectors.
#include <gtest/gtest.h>

#include <string>

#include "platform/virtualpc/testing.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/installer_outcomes.h"
#include "tests/install/installer_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const bool residentFirst = (input.byte() & 1) != 0;
    const std::string tail = input.rest(126);

    vpc::Machine machine;
    if (residentFirst) {
        const vpc::ProgramOutcome first = install_test::startParlotex(machine, "R");
        EXPECT_EQ(first.how, vpc::ProgramEnd::stayedResident) << install_test::described("R", first);
    }
    machine.keyboard.type(support::keys::altX);
    machine.keyboard.type(support::keys::esc);
    const install_test::Untouched before = install_test::vectorsOf(machine);
    const vpc::ProgramOutcome outcome = install_test::startParlotex(machine, tail);
    const std::string how = install_test::described(tail, outcome);

    const fuzz::Ending ending = fuzz::endingOf(outcome, false);
    EXPECT_NE(ending, fuzz::Ending::none) << how;
    const bool emptyTail = tail.empty() || tail[0] == '\r';
    EXPECT_EQ(ending == fuzz::Ending::helpListing, emptyTail) << how;
    if (ending == fuzz::Ending::resident) EXPECT_FALSE(residentFirst) << how;
    if (ending == fuzz::Ending::alreadyResident) EXPECT_TRUE(residentFirst) << how;
    EXPECT_EQ(install_test::sameVectors(install_test::vectorsOf(machine), before),
              ending != fuzz::Ending::resident)
        << how;
    return 0;
}
