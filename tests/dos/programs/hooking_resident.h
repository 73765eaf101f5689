// The test programs that stay resident over some vectors (DEVICES.COM, STACKUSE.COM,
// UPPER32.COM): each keeps every vector's previous handler where its entry stub (.S)
// passes calls on, puts its own entry in, and stays resident with all of its data.
#pragma once

#include <stddef.h>

#include "platform/realmode/interrupts.h"
#include "platform/services.h"

extern "C" uint8_t __bss_end[];

struct HookedVector {
    uint8_t vector;
    void (*entry)();
};

// previous[i] is hooks[i]'s handler before; what is kept resident ends at the program's
// last byte of data.
template <size_t count>
[[noreturn]] void hookAndStayResident(const HookedVector (&hooks)[count], FarPointer* previous) {
    for (size_t i = 0; i < count; ++i) {
        previous[i] = dosGetVector(hooks[i].vector);
        dosSetVector(hooks[i].vector,
                     FarPointer{offsetOf(reinterpret_cast<const void*>(hooks[i].entry)), programSegment()});
    }
    dosStayResident(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__bss_end)));
}
