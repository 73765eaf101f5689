// parlotex-vpc: PARLOTEX on the virtual PC, for a look without DOS. Installs it, shows a
// foreground screen, pops the menu up with Alt-M, types a few keys and prints the screen
// with the menu open; then Esc, and the restored screen.
#include <cstdio>
#include <exception>
#include <functional>
#include <string>

#include "core/resident_state.h"
#include "host/image/parlotex_image.h"
#include "install/start.h"
#include "platform/services.h"
#include "platform/virtualpc/machine.h"

namespace {

vpc::Machine* demoMachine = nullptr;
std::function<void()> whenMenuWaits;
FarPointer keyboardBehindDemo{};

// In front of PARLOTEX's hook: when a key read finds the queue empty, the demo's next
// step runs (the menu is open then).
HookAction demoKeySpy(Registers& frame) {
    const bool keyRead = frame.ah() == keyboardRead || frame.ah() == keyboardReadEnhanced;
    if (keyRead && demoMachine->keyboard.pending() == 0 && whenMenuWaits) {
        const std::function<void()> step = std::move(whenMenuWaits);
        whenMenuWaits = nullptr;
        step();
    }
    return HookAction::passOn;
}

void printScreen(const char* title, const vpc::Machine& machine) {
    std::printf("%s\n%s\n", title, std::string(80, '-').c_str());
    std::printf("%s", machine.screenText().c_str());
    std::printf("%s\n\n", std::string(80, '-').c_str());
}

void paintForeground(vpc::Machine& machine) {
    const char* const lines[] = {
        "C:\\LETTERS> edit memo.txt",
        "",
        "  MEMO                                                    14 March",
        "",
        "  To: everyone in the workshop",
        "  The new speech thing arrives on Friday; PARLOTEX reads this memo aloud",
        "  when you leave its menu with F10 and press Alt-S.",
    };
    uint8_t row = 0;
    for (const char* line : lines) machine.video.putText(0, row++, 0, line, 0x07);
    machine.video.setCursor(0, 6, 52);
}

}  // namespace

int main() {
    try {
        vpc::Machine machine;
        demoMachine = &machine;
        const vpc::ProgramOutcome installed = machine.run(image::parlotex(), "RUN");
        std::printf("PARLOTEX RUN printed:\n");
        std::string line;
        for (const char byte : installed.output) {  // CR LF ends a line; the rest is code page 437
            if (byte == '\n') {
                std::printf("%s\n", vpc::cp437ToUtf8(line).c_str());
                line.clear();
            } else if (byte != '\r') {
                line += byte;
            }
        }
        if (installed.how != vpc::ProgramEnd::stayedResident) return installed.exitCode;
        std::printf("PARLOTEX resident in segment %04Xh, %u bytes kept\n\n",
                    installed.imageSegment, static_cast<unsigned>(installed.residentBytes));
        installHook(0x16, demoKeySpy, keyboardBehindDemo);

        paintForeground(machine);
        printScreen("The foreground program's screen:", machine);

        machine.keyboard.type(vpc::keys::alt('M'));
        machine.keyboard.typeText("Hello from the menu");
        whenMenuWaits = [&machine] {
            printScreen("Alt-M, then \"Hello from the menu\" typed on the first text row:", machine);
            machine.keyboard.type({vpc::keys::esc, vpc::keys::enter});  // then Enter for the foreground
        };
        uint16_t received = 0;
        machine.run(vpc::ProgramImage{"EDIT", [&] {
                                          Registers regs{};
                                          regs.setAh(keyboardRead);
                                          keyboardInterrupt(regs);
                                          received = regs.ax;
                                      }, {}});
        printScreen("Esc: the screen as it was, cursor included:", machine);
        std::printf("The foreground program's read returned %04Xh (Enter).\n", received);
        return 0;
    } catch (const std::exception& problem) {
        std::fprintf(stderr, "parlotex-vpc: %s\n", problem.what());
        return 1;
    }
}
