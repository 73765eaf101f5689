// The handlers of UPPER32.COM (upper_halves.cpp): each writes DEADh into the upper half of
// every 32-bit register but ESP, keeps the lower halves and the flags, and goes on to the
// previous handler, which returns to the caller with the upper halves so changed.
    .code16

    .section .data.upperHalves,"aw",@progbits
    .globl upperHalvesPrevious
upperHalvesPrevious:              // int 10h, 16h, 21h before this program
    .fill 3 * 4, 1, 0


    .text
changeUpperHalves:
    pushfw
    rorl $16, %eax
    movw $0xDEAD, %ax
    rorl $16, %eax
    rorl $16, %ebx
    movw $0xDEAD, %bx
    rorl $16, %ebx
    rorl $16, %ecx
    movw $0xDEAD, %cx
    rorl $16, %ecx
    rorl $16, %edx
    movw $0xDEAD, %dx
    rorl $16, %edx
    rorl $16, %esi
    movw $0xDEAD, %si
    rorl $16, %esi
    rorl $16, %edi
    movw $0xDEAD, %di
    rorl $16, %edi
    rorl $16, %ebp
    movw $0xDEAD, %bp
    rorl $16, %ebp
    popfw
    ret

    .globl upperHalvesVideoEntry, upperHalvesKeyboardEntry, upperHalvesDosEntry
upperHalvesVideoEntry:
    call changeUpperHalves
    ljmpw *%cs:upperHalvesPrevious
upperHalvesKeyboardEntry:
    call changeUpperHalves
    ljmpw *%cs:upperHalvesPrevious + 4
upperHalvesDosEntry:
    call changeUpperHalves
    ljmpw *%cs:upperHalvesPrevious + 8

    .section .note.GNU-stack,"",@progbits
