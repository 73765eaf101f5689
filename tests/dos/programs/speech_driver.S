// ST.SYS: a DOS character device driver named ST, a speech device as DOS sees one, loaded
// by DEVICE= in CONFIG.SYS. Its header says that it takes IOCTL output and open and close
// requests; it passes on to COM1 what it is sent, one record per request, so that a test
// reads what a real driver got (QEMU writes COM1 to a file):
//   a kind letter ("O" open, "I" IOCTL output, "W" write, "C" close), a 16-bit 0 (the
//   process, which a driver does not know), a 16-bit count and that many bytes:
//   DEVICES.COM's speech records (tests/dos/screens.py reads both).
// Reads give no bytes, the status requests say that no input waits and output is ready.
// The bytes go out through the UART's own registers, each once the transmitter is empty.
    .code16
    .set COM1, 0x3F8
    .set LINE_STATUS, 5
    .set TRANSMITTER_EMPTY, 0x20
    .set DONE, 0x0100
    .set BUSY, 0x0200
    .set REQUEST_COMMAND, 2
    .set REQUEST_STATUS, 3
    .set REQUEST_ADDRESS, 14       // transfer address; for init, the end of the driver
    .set REQUEST_COUNT, 18

    .section .text.header,"ax",@progbits
    .globl driverHeader
driverHeader:
    .long -1                       // no next driver
    .word 0xC800                   // character device, IOCTL, open/close/removable
    .word strategy
    .word interrupt
    .ascii "ST      "
request:
    .long 0

// The kinds of request that are recorded, by command: the letter, and whether the
// request's transfer address and count hold bytes.
recordedCommands:
    .byte 8,  'W', 1               // write
    .byte 9,  'W', 1               // write with verify
    .byte 12, 'I', 1               // IOCTL output
    .byte 13, 'O', 0               // open
    .byte 14, 'C', 0               // close
    .byte 0

strategy:
    movw %bx, %cs:request
    movw %es, %cs:request + 2
    lret

// AL to COM1.
sendByte:
    pushw %ax
    movw $COM1 + LINE_STATUS, %dx
1:  inb %dx, %al
    testb $TRANSMITTER_EMPTY, %al
    jz 1b
    popw %ax
    movw $COM1, %dx
    outb %al, %dx
    ret

sendWord:                          // AX, low byte first
    call sendByte
    movb %ah, %al
    jmp sendByte

interrupt:
    pushfw
    pushal
    pushw %ds
    pushw %es
    cld
    lesw %cs:request, %bx
    movw $DONE, %es:REQUEST_STATUS(%bx)
    movb %es:REQUEST_COMMAND(%bx), %al
    testb %al, %al
    jz init
    cmpb $4, %al                   // read: nothing
    je noBytes
    cmpb $5, %al                   // non-destructive read: nothing waits
    je busy
    movw $recordedCommands, %si
1:  movb %cs:(%si), %ah
    testb %ah, %ah
    jz done
    cmpb %al, %ah
    je record
    addw $3, %si
    jmp 1b

record:
    movb %cs:1(%si), %al
    call sendByte
    xorw %ax, %ax
    call sendWord
    xorw %cx, %cx
    cmpb $0, %cs:2(%si)
    je 2f
    movw %es:REQUEST_COUNT(%bx), %cx
2:  movw %cx, %ax
    call sendWord
    jcxz done
    ldsw %es:REQUEST_ADDRESS(%bx), %si
3:  lodsb
    call sendByte
    loop 3b
    jmp done

noBytes:
    movw $0, %es:REQUEST_COUNT(%bx)
    jmp done

busy:
    movw $DONE | BUSY, %es:REQUEST_STATUS(%bx)
    jmp done

init:                              // the driver ends here; nothing more to ready
    movw $driverEnd, %es:REQUEST_ADDRESS(%bx)
    movw %cs, %es:REQUEST_ADDRESS + 2(%bx)

done:
    popw %es
    popw %ds
    popal
    popfw
    lret

driverEnd:

    .section .note.GNU-stack,"",@progbits
