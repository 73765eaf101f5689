// Printers, serial ports, the time of day and the speaker ports of the virtual PC.
#include <gtest/gtest.h>

#include "platform/services.h"
#include "platform/virtualpc/machine.h"
#include "platform/virtualpc/testing.h"

namespace {

using vpc::Machine;

TEST(Devices, PrintersAndSerialPortsRecordBytesUntilTheyGoOffLine) {
    Machine machine;
    // The number is the index, from 0, of the first byte refused: printer 2 accepts bytes 0 and 1
    // and fails from byte 2, the first serial port fails from byte 1.
    machine.printers[1].goOffLineAt(2);
    machine.serialPorts[0].goOffLineAt(1);
    // One table serves both kinds of device, since printerSend and serialSend share a signature:
    // unit, then byte. A failsFrom of 99 lies beyond the four bytes sent, so that unit stays ready
    // throughout.
    struct Case {
        const char* name;
        uint8_t (*send)(uint8_t, uint8_t);
        uint8_t unit;
        uint8_t ready, failed;
        unsigned failsFrom;
    };
    const Case cases[] = {
        {"printer 1", printerSend, 0, 0x90, 0x09, 99},
        {"printer 2", printerSend, 1, 0x90, 0x09, 2},
        {"serial 1", serialSend, 0, 0x60, 0xE0, 1},
        {"serial 2", serialSend, 1, 0x60, 0xE0, 99},
    };
    for (const Case& c : cases)
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(c.send(c.unit, static_cast<uint8_t>('a' + i)), i < c.failsFrom ? c.ready : c.failed)
                << c.name << ", byte " << i;
    // Refused bytes are not recorded, so the text ends at the byte before the failure.
    EXPECT_EQ(machine.printers[0].received(), "abcd");
    EXPECT_EQ(machine.printers[1].received(), "ab");
    EXPECT_EQ(machine.serialPorts[0].received(), "a");
    EXPECT_EQ(machine.serialPorts[1].received(), "abcd");

    // Bit 7 is what the sender tests: set for the serial time-out, clear (busy) for the
    // printer's.
    EXPECT_EQ(vpc::callInterrupt(0x14, vpc::registersWith(0x0141, 0, 0, 1)).al(), 0xB0)
        << "AL the modem status";
    // Units 0 and 1 exist; 2 is the first number past them.
    EXPECT_THROW(printerSend(2, 'x'), vpc::Fault);
    EXPECT_THROW(serialSend(2, 'x'), vpc::Fault);
}

TEST(Devices, WaitingForTheNextTickEndsAndMidnightIsReportedOnce) {
    Machine machine;
    machine.timer.set(0x1234);
    const uint32_t target = timerTicks().ticks + 1;
    // Starts at 1 to count the read that gave the target. The limit turns a clock that stands
    // still into a failed test and not an endless loop.
    int reads = 1;
    while (timerTicks().ticks != target) ASSERT_LT(++reads, 100) << "the tick never came";
    // The word at 6Ch is the low half of the count, hence the cast to 16 bits.
    EXPECT_EQ(peekWord(biosDataSegment, 0x6C), static_cast<uint16_t>(machine.timer.ticks()))
        << "the BIOS data area keeps the count";

    machine.timer.set(vpc::Timer::ticksPerDay - 1);
    // With one read per tick the first read still gives the last tick of the day, and the next
    // finds the count wrapped to 0 with the midnight flag set.
    machine.timer.setReadsPerTick(1);
    const TickReading beforeMidnight = timerTicks();
    EXPECT_EQ(beforeMidnight.midnight, 0);
    const TickReading afterMidnight = timerTicks();
    EXPECT_EQ(afterMidnight.ticks, 0u);
    EXPECT_NE(afterMidnight.midnight, 0);
    EXPECT_EQ(timerTicks().midnight, 0) << "the read cleared the flag";
    EXPECT_THROW(machine.timer.setReadsPerTick(0), vpc::Fault);
}

TEST(Devices, SpeakerPortsAreLoggedAndProgramChannelTwo) {
    Machine machine;
    // Bits 0 and 1 start clear, so the speaker is off.
    machine.ports.setPort61(0x30);
    portOut(0x43, 0xB6);
    // The divisor goes in low byte first: 33h, then 05h, makes 0533h.
    portOut(0x42, 0x33);
    portOut(0x42, 0x05);
    const uint8_t saved = portIn(0x61);
    // 30h with both speaker bits set is 33h; writing the saved byte back turns the speaker off and
    // keeps the other bits.
    portOut(0x61, saved | 0x03);
    EXPECT_TRUE(machine.ports.speakerOn());
    portOut(0x61, saved);

    EXPECT_EQ(machine.ports.channel2Divisor(), 0x0533);
    EXPECT_EQ(machine.ports.timerControl(), 0xB6);
    EXPECT_FALSE(machine.ports.speakerOn());
    EXPECT_EQ(machine.ports.port61(), 0x30);
    struct Access {
        bool write;
        uint16_t port;
        uint8_t value;
    };
    // Reads are logged too, with the value they returned.
    const Access expected[] = {{true, 0x43, 0xB6}, {true, 0x42, 0x33}, {true, 0x42, 0x05},
                               {false, 0x61, 0x30}, {true, 0x61, 0x33}, {true, 0x61, 0x30}};
    // Stops the test on a wrong count, so the loop cannot index past the end of the log.
    ASSERT_EQ(machine.ports.log().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(machine.ports.log()[i].write, expected[i].write) << "access " << i;
        EXPECT_EQ(machine.ports.log()[i].port, expected[i].port) << "access " << i;
        EXPECT_EQ(machine.ports.log()[i].value, expected[i].value) << "access " << i;
    }
    EXPECT_THROW(portOut(0x3F8, 0), vpc::Fault);
    EXPECT_THROW(portIn(0x60), vpc::Fault);
}

}  // namespace
