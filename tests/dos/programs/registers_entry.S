// The calls of REGS32.COM (registers.cpp): every 32-bit register loaded from
// registersBefore (EAX EBX ECX EDX ESI EDI EBP), one `int`, then all of them and DS and ES
// stored to registersAfter through CS, whatever the handler left in DS. The program's own
// registers are saved around it.
    .code16

.macro CALL_THROUGH vector
    pushal
    pushw %ds
    pushw %es
    movl registersBefore + 0, %eax
    movl registersBefore + 4, %ebx
    movl registersBefore + 8, %ecx
    movl registersBefore + 12, %edx
    movl registersBefore + 16, %esi
    movl registersBefore + 20, %edi
    movl registersBefore + 24, %ebp
    int $\vector
    movl %eax, %cs:registersAfter + 0
    movl %ebx, %cs:registersAfter + 4
    movl %ecx, %cs:registersAfter + 8
    movl %edx, %cs:registersAfter + 12
    movl %esi, %cs:registersAfter + 16
    movl %edi, %cs:registersAfter + 20
    movl %ebp, %cs:registersAfter + 24
    movw %ds, %cs:registersAfter + 28
    movw %es, %cs:registersAfter + 30
    popw %es
    popw %ds
    popal
    cld
    retl
.endm

    .section .text.registerCalls,"ax",@progbits
    .globl equipmentCallWithAllRegisters, keyboardCallWithAllRegisters
equipmentCallWithAllRegisters:
    CALL_THROUGH 0x11
keyboardCallWithAllRegisters:
    CALL_THROUGH 0x16

    .section .note.GNU-stack,"",@progbits
