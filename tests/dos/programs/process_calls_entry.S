// The int 16h handler of PSPPROBE.COM (process_calls.cpp). A key read that gets Alt-Z
// makes the DOS calls that need no DOS stack, from inside whatever the reader is doing,
// records what they answered, and reads the next key in its place:
//   the InDOS byte, 62h (BX), 51h (BX), 51h after 50h set this program's own segment,
//   51h after 50h set the first answer back; and how many times it ran.
    .code16
    .set PROBE_KEY, 0x2C00

    .section .data.probe,"aw",@progbits
    .globl probePrevious, probeInDos, probeResults
probePrevious:                    // int 16h before this program
    .fill 4, 1, 0
probeInDos:                       // the InDOS byte's address
    .fill 4, 1, 0
probeResults:                     // count, InDOS, 62h, 51h, 51h after the set, after the set back
    .fill 6 * 2, 1, 0

    .text
callDos:
    int $0x21
    ret

probeProcessCalls:
    pushw %ax
    pushw %bx
    pushw %cx
    pushw %es
    incw %cs:probeResults
    lesw %cs:probeInDos, %bx
    movb %es:(%bx), %al
    movb $0, %ah
    movw %ax, %cs:probeResults + 2
    movb $0x62, %ah
    call callDos
    movw %bx, %cs:probeResults + 4
    movb $0x51, %ah
    call callDos
    movw %bx, %cs:probeResults + 6
    movw %bx, %cx
    movw %cs, %bx
    movb $0x50, %ah
    call callDos
    movb $0x51, %ah
    call callDos
    movw %bx, %cs:probeResults + 8
    movw %cx, %bx
    movb $0x50, %ah
    call callDos
    movb $0x51, %ah
    call callDos
    movw %bx, %cs:probeResults + 10
    popw %es
    popw %cx
    popw %bx
    popw %ax
    ret

    .globl probeKeyboardEntry
probeKeyboardEntry:
    cmpb $0x00, %ah
    je 1f
    cmpb $0x10, %ah
    je 1f
    ljmpw *%cs:probePrevious
1:  pushw %ax
2:  popw %ax
    pushw %ax
    pushfw
    lcallw *%cs:probePrevious
    cmpw $PROBE_KEY, %ax
    jne 3f
    call probeProcessCalls
    jmp 2b
3:  addw $2, %sp
    iret
