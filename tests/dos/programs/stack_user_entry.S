// The handlers of STACKUSE.COM (stack_user.cpp): int 10h and int 16h take 256 bytes of
// their caller's stack (the four registers they keep and 248 bytes they write), as video
// BIOSes, keyboard drivers and mouse drivers do, and then go on to the previous handler.
    .code16
    .set KEPT_BYTES, 8
    .set USED_BYTES, 256

    .section .data.stackUser,"aw",@progbits
    .globl stackUserPrevious
stackUserPrevious:                // int 10h, int 16h before this program
    .fill 2 * 4, 1, 0

    .text
// Writes USED_BYTES - KEPT_BYTES bytes below the kept registers; keeps every register.
useCallersStack:
    pushw %ax
    pushw %cx
    pushw %di
    pushw %es
    subw $USED_BYTES - KEPT_BYTES, %sp
    movw %sp, %di
    pushw %ss
    popw %es
    movw $USED_BYTES - KEPT_BYTES, %cx
    movb $0x00, %al
    cld
    rep stosb
    addw $USED_BYTES - KEPT_BYTES, %sp
    popw %es
    popw %di
    popw %cx
    popw %ax
    ret

    .globl stackUserVideoEntry
stackUserVideoEntry:
    pushfw
    call useCallersStack
    popfw
    ljmpw *%cs:stackUserPrevious

    .globl stackUserKeyboardEntry
stackUserKeyboardEntry:
    pushfw
    call useCallersStack
    popfw
    ljmpw *%cs:stackUserPrevious + 4
