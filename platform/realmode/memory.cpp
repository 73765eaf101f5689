// The three memory routines the compiler may call on its own, as string instructions.
// They are written in assembly so that the compiler cannot turn them into calls of
// themselves. Every address lies in the program's one segment (DS = ES).
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    void* result = destination;
    asm volatile("rep movsb"
                 : "+D"(destination), "+S"(source), "+c"(count)
                 :
                 : "memory");
    return result;
}

void* memset(void* destination, int value, size_t count) {
    void* result = destination;
    asm volatile("rep stosb"
                 : "+D"(destination), "+c"(count)
                 : "a"(value)
                 : "memory");
    return result;
}

// Copies from the last byte down when the destination overlaps the source from above.
void* memmove(void* destination, const void* source, size_t count) {
    if (destination <= source || count == 0) {
        return memcpy(destination, source, count);
    }
    void* result = destination;
    uint8_t* lastDestination = static_cast<uint8_t*>(destination) + count - 1;
    const uint8_t* lastSource = static_cast<const uint8_t*>(source) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld"
                 : "+D"(lastDestination), "+S"(lastSource), "+c"(count)
                 :
                 : "memory");
    return result;
}
}
