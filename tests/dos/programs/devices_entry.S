// The interrupt handlers of DEVICES.COM (devices.cpp): int 17h and int 14h record the
// characters sent to printers 1-2 and serial ports 1-2, and int 21h makes the speech
// device "ST" out of NUL. Everything they keep lies in this program's segment, reached
// through CS, since they run inside other programs' calls.
//
// The speech device: an open of "ST" (any case, no path) opens NUL instead and records
// the process and handle; writes (40h) and closes (3Eh) on such a handle go to DOS and
// are recorded when they work; IOCTL writes (4403h), which DOSBox refuses on its own
// devices, are recorded and answered here. Every record is a kind letter ("O" open,
// "I" IOCTL, "W" write, "C" close), the current process (16 bits), a 16-bit count and
// that many bytes.
    .code16
    .set PORT_LOG_BYTES, 512
    .set SPEECH_LOG_BYTES, 4096
    .set HANDLE_SLOTS, 8
    .set PRINTER_READY, 0x90
    .set PRINTER_TIMED_OUT, 0x09
    .set SERIAL_SENT, 0x60
    .set SERIAL_TIMED_OUT, 0xE0

    .section .data.standIn,"aw",@progbits
    .globl standInPrevious, standInOffLine, standInHandles
standInPrevious:                  // int 17h, 14h, 21h before this program
    .fill 3 * 4, 1, 0
standInOffLine:                   // printer 1, printer 2, serial 1, serial 2: nonzero off line
    .fill 4, 1, 0
standInHandles:                   // process, handle; FFFFh free
    .fill HANDLE_SLOTS * 4, 1, 0xFF
nulName:
    .asciz "NUL"

    .section .bss.standIn,"aw",@nobits
    .globl standInPortCounts, standInPortBytes, standInSpeechCount, standInSpeechLog
standInPortCounts:
    .skip 4 * 2
standInPortBytes:
    .skip 4 * PORT_LOG_BYTES
standInSpeechCount:
    .skip 2
standInSpeechLog:
    .skip SPEECH_LOG_BYTES

    .section .text.standIn,"ax",@progbits

// AL to the log of port BX (0-3), unless it is full. Keeps every register.
logPortByte:
    pushw %di
    pushw %bx
    shlw $1, %bx
    movw %cs:standInPortCounts(%bx), %di
    cmpw $PORT_LOG_BYTES, %di
    jae 1f
    incw %cs:standInPortCounts(%bx)
    shlw $8, %bx                  // the port's 512 bytes
    addw %bx, %di
    movb %al, %cs:standInPortBytes(%di)
1:  popw %bx
    popw %di
    ret

    .globl standInPrinterEntry
standInPrinterEntry:
    cmpb $0x00, %ah
    jne 2f
    cmpw $1, %dx
    ja 2f
    pushw %bx
    movw %dx, %bx
    cmpb $0, %cs:standInOffLine(%bx)
    jne 1f
    call logPortByte
    movb $PRINTER_READY, %ah
    popw %bx
    iret
1:  movb $PRINTER_TIMED_OUT, %ah
    popw %bx
    iret
2:  ljmpw *%cs:standInPrevious

    .globl standInSerialEntry
standInSerialEntry:
    cmpb $0x01, %ah
    jne 2f
    cmpw $1, %dx
    ja 2f
    pushw %bx
    movw %dx, %bx
    addw $2, %bx
    cmpb $0, %cs:standInOffLine(%bx)
    jne 1f
    call logPortByte
    movb $SERIAL_SENT, %ah
    popw %bx
    iret
1:  movb $SERIAL_TIMED_OUT, %ah
    popw %bx
    iret
2:  ljmpw *%cs:standInPrevious + 4

// AL to the speech log, unless it is full. Keeps every register.
logSpeechByte:
    pushw %di
    movw %cs:standInSpeechCount, %di
    cmpw $SPEECH_LOG_BYTES, %di
    jae 1f
    movb %al, %cs:standInSpeechLog(%di)
    incw %cs:standInSpeechCount
1:  popw %di
    ret

// A record: kind AL, the current process, CX bytes from DS:DX. Keeps every register and
// flag.
logSpeechRecord:
    pushfw
    pushw %ax
    pushw %bx
    pushw %cx
    pushw %si
    cld
    call logSpeechByte
    movb $0x51, %ah               // BX := the current process
    call callDos
    movb %bl, %al
    call logSpeechByte
    movb %bh, %al
    call logSpeechByte
    movb %cl, %al
    call logSpeechByte
    movb %ch, %al
    call logSpeechByte
    movw %dx, %si
    jcxz 2f
1:  lodsb
    call logSpeechByte
    loop 1b
2:  popw %si
    popw %cx
    popw %bx
    popw %ax
    popfw
    ret

// DOS itself, as a software interrupt does.
callDos:
    pushfw
    lcallw *%cs:standInPrevious + 8
    ret

// SI := the slot of handle BX of the current process; carry set when it is not a speech
// device handle. Keeps every other register.
findSpeechHandle:
    pushw %ax
    pushw %bx
    pushw %cx
    movw %bx, %cx
    movb $0x51, %ah               // BX := the current process
    call callDos
    xorw %si, %si
1:  cmpw %bx, %cs:standInHandles(%si)
    jne 2f
    cmpw %cx, %cs:standInHandles + 2(%si)
    je 3f
2:  addw $4, %si
    cmpw $HANDLE_SLOTS * 4, %si
    jb 1b
    stc
    jmp 4f
3:  clc
4:  popw %cx
    popw %bx
    popw %ax
    ret

// Handle AX of the current process into a free slot. Keeps every register.
rememberHandle:
    pushw %ax
    pushw %bx
    pushw %si
    pushw %di
    movw %ax, %di
    movb $0x51, %ah
    call callDos
    xorw %si, %si
1:  cmpw $0xFFFF, %cs:standInHandles + 2(%si)
    je 2f
    addw $4, %si
    cmpw $HANDLE_SLOTS * 4, %si
    jb 1b
    jmp 3f
2:  movw %bx, %cs:standInHandles(%si)
    movw %di, %cs:standInHandles + 2(%si)
3:  popw %di
    popw %si
    popw %bx
    popw %ax
    ret

// Returns from int 21h with the carry flag as it is now, the caller's other flags kept.
returnWithCarry:
    pushw %bp
    movw %sp, %bp
    jc 1f
    andw $0xFFFE, 6(%bp)
    popw %bp
    iret
1:  orw $0x0001, 6(%bp)
    popw %bp
    iret

    .globl standInDosEntry
standInDosEntry:
    cmpb $0x3D, %ah
    je openCall
    cmpb $0x40, %ah
    je writeCall
    cmpb $0x3E, %ah
    je closeCall
    cmpw $0x4403, %ax
    je ioctlCall
passDos:
    ljmpw *%cs:standInPrevious + 8

openCall:
    pushw %si
    pushw %ax
    movw %dx, %si
    movb (%si), %al
    andb $0xDF, %al
    cmpb $'S', %al
    jne 1f
    movb 1(%si), %al
    andb $0xDF, %al
    cmpb $'T', %al
    jne 1f
    cmpb $0, 2(%si)
    jne 1f
    popw %ax
    popw %si
    pushw %ds
    pushw %dx
    pushw %cs
    popw %ds
    movw $nulName, %dx
    call callDos
    popw %dx
    popw %ds
    jc returnWithCarry
    call rememberHandle
    pushw %cx
    pushw %ax
    xorw %cx, %cx
    movb $'O', %al
    call logSpeechRecord
    popw %ax
    popw %cx
    clc
    jmp returnWithCarry
1:  popw %ax
    popw %si
    jmp passDos

writeCall:
    pushw %si
    call findSpeechHandle
    popw %si
    jc passDos
    call callDos
    jc returnWithCarry
    pushw %cx
    pushw %ax
    movw %ax, %cx                 // the bytes written
    movb $'W', %al
    call logSpeechRecord
    popw %ax
    popw %cx
    clc
    jmp returnWithCarry

ioctlCall:
    pushw %si
    call findSpeechHandle
    popw %si
    jc passDos
    pushw %ax
    movb $'I', %al
    call logSpeechRecord
    popw %ax
    movw %cx, %ax                 // all of it taken
    clc
    jmp returnWithCarry

closeCall:
    pushw %si
    call findSpeechHandle
    jc 1f
    call callDos
    jc 2f
    movw $0xFFFF, %cs:standInHandles(%si)
    movw $0xFFFF, %cs:standInHandles + 2(%si)
    pushw %cx
    pushw %ax
    xorw %cx, %cx
    movb $'C', %al
    call logSpeechRecord
    popw %ax
    popw %cx
    clc
2:  popw %si
    jmp returnWithCarry
1:  popw %si
    jmp passDos

    .section .note.GNU-stack,"",@progbits
