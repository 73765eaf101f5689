// The start of a .COM program. DOS enters at offset 100h with CS = DS = ES = SS = the
// program segment prefix and SP near the top of the segment. There are no global
// constructors to run: the start-up checks the machine, then readies the stack and the
// uninitialised data.
    .code16

// The two bytes of the ResidentHeader at 100h hold a short jump to 10Eh, just past the
// header (written into PARLOTEX.COM after linking); this near jump carries on from there.
    .section .text.entryJump,"ax",@progbits
    jmp programStart

.macro UNHOOK vector, stub, previous
    cmpw $\stub, %es:4 * \vector
    jne 2f
    movw %cs, %ax
    cmpw %ax, %es:4 * \vector + 2
    jne 2f
    movl \previous, %eax
    movl %eax, %es:4 * \vector
2:
.endm

    .section .text.startup,"ax",@progbits
    .globl programStart
programStart:
    // Everything after this test is 386 code (g++ -m16); up to its end only instructions
    // an 8086 knows. FLAGS bits 12-15 cannot be cleared on an 8086 and cannot be set in
    // the real mode of a 286. The flags DOS started the program with come back after it
    // (the test leaves interrupts off, NT and IOPL set).
    pushfw
    pushfw
    popw %ax
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je notA386
    movw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    testw $0x7000, %ax
    jz notA386
    popfw
    .globl processorChecked       // the end of the 8086 code (tests/dos check it)
processorChecked:
    // The memory DOS gave the program (its block ends at the segment in PSP:0002) must
    // hold the whole image and its stack: otherwise the stack runs over the program and
    // the data over the next memory block.
    movw %ds:2, %ax
    movw %cs, %bx
    subw %bx, %ax
    cmpw $__memory_paragraphs_needed, %ax
    jb tooLittleMemory
    cld
    andl $0xFFFF, %esp            // the 16-bit C++ code addresses its stack through ESP
    xorl %eax, %eax
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    rep stosb
    movl $__installer_bss_start, %edi
    movl $__installer_bss_end, %ecx
    subl %edi, %ecx
    rep stosb
    calll programEntry            // the program's own start (linker script); it ends the program
    movw $0x4C00, %ax             // int 21h, 4Ch: should it come back, exit code 0
    int $0x21

    .globl notA386, needs386Text
notA386:
    movw $needs386Text, %dx
    jmp endWithCode1
tooLittleMemory:
    movw $notEnoughMemoryText, %dx
endWithCode1:
    movb $0x09, %ah               // int 21h, 09h: DS:DX text up to "$"
    int $0x21
    movw $0x4C01, %ax             // int 21h, 4Ch: exit code 1, nothing installed
    int $0x21

needs386Text:
    .ascii "PARLOTEX needs a 386 or later processor.\r\n$"
notEnoughMemoryText:
    .ascii "Not enough free memory for PARLOTEX.\r\n$"

// void refuseWithoutRoomFor(uint16_t bytesFromPsp), cdecl: before the program stays
// resident. Keeping more than the memory block holds would leave the TextBuffer over the
// next block: the two hooks are taken back out (where the vector still points at the
// stub) and the program ends as above.
    .globl refuseWithoutRoomFor
refuseWithoutRoomFor:
    movzwl 4(%esp), %eax
    addl $15, %eax
    shrl $4, %eax
    movw %ds:2, %dx
    movw %cs, %cx
    subw %cx, %dx
    cmpw %ax, %dx
    jb 1f
    retl
1:  pushw %es
    xorw %ax, %ax
    movw %ax, %es
    cli
    UNHOOK 0x16, keyboardEntry, hookSlots + 4
    UNHOOK 0x11, equipmentEntry, hookSlots + 12
    UNHOOK 0x21, dosWatchEntry, dosWatchPrevious
    sti
    popw %es
    jmp tooLittleMemory

    .section .note.GNU-stack,"",@progbits
