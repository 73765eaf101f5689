// The start of a .COM program. DOS enters at offset 100h with CS = DS = ES = SS = the
// program segment prefix and SP near the top of the segment. There are no global
// constructors to run: the start-up only readies the stack and the uninitialised data.
    .code16

// The two bytes of the ResidentHeader at 100h hold a short jump to 10Eh, just past the
// header (written into PARLOTEX.COM after linking); this near jump carries on from there.
    .section .text.entryJump,"ax",@progbits
    jmp programStart

    .section .text.startup,"ax",@progbits
    .globl programStart
programStart:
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

    .section .note.GNU-stack,"",@progbits
