// Calls with a register frame: the BIOS and DOS interrupts the platform services issue,
// the previous handler of a hook called as a software interrupt, and the switch to the
// pop-up's own stack. All are cdecl functions of the 16-bit C++ code (g++ -m16): 32-bit
// near calls, arguments on the stack, EBX ESI EDI EBP preserved.
//
// Registers (platform/services.h) in memory: ax bx cx dx si di bp ds es flags, 16 bits each.
    .code16

// Loads the frame whose address is in EBX into the registers. Leaves on the stack, from
// the top: `extra` bytes the caller pushed before, then &frame, then ES and DS of the
// system.
.macro LOAD_REGISTERS
    movw 0(%ebx), %ax
    movw 4(%ebx), %cx
    movw 6(%ebx), %dx
    movw 8(%ebx), %si
    movw 10(%ebx), %di
    movw 12(%ebx), %bp
    movw 16(%ebx), %es
    pushw 14(%ebx)
    movw 2(%ebx), %bx
    popw %ds
.endm

// Stores the registers and the flags into the frame whose address lies `at` bytes below
// the top of the stack, then drops the stack down to (and including) that address.
.macro STORE_REGISTERS at
    pushfw
    pushw %ds
    pushw %bx
    movw %ss, %bx                 // SS is the system's own segment while its code runs
    movw %bx, %ds
    movl 6+\at(%esp), %ebx
    popw 2(%ebx)
    popw 14(%ebx)
    popw 18(%ebx)
    movw %ax, 0(%ebx)
    movw %cx, 4(%ebx)
    movw %dx, 6(%ebx)
    movw %si, 8(%ebx)
    movw %di, 10(%ebx)
    movw %bp, 12(%ebx)
    movw %es, 16(%ebx)
    addl $4+\at, %esp
.endm

.macro SAVE_SYSTEM_REGISTERS
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
.endm

.macro RESTORE_SYSTEM_REGISTERS
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
.endm

// void name(Registers& regs): regs in, `int number`, regs and flags out.
.macro INTERRUPT_CALL name, number
    .section .text.\name,"ax",@progbits
    .globl \name
\name:
    SAVE_SYSTEM_REGISTERS
    movl 20(%esp), %ebx
    pushw %ds
    pushw %es
    pushl %ebx
    LOAD_REGISTERS
    int $\number
    STORE_REGISTERS 0
    cld                           // a handler may come back with the direction flag set
    popw %es
    popw %ds
    RESTORE_SYSTEM_REGISTERS
    retl
.endm

    INTERRUPT_CALL videoInterrupt, 0x10
    INTERRUPT_CALL equipmentListInterrupt, 0x11
    INTERRUPT_CALL serialInterrupt, 0x14
    INTERRUPT_CALL keyboardBiosInterrupt, 0x16
    INTERRUPT_CALL printerInterrupt, 0x17
    INTERRUPT_CALL timeOfDayInterrupt, 0x1A
    INTERRUPT_CALL dosInterrupt, 0x21
    INTERRUPT_CALL stayResidentInterrupt, 0x27

// void callHandler(FarPointer handler, Registers& regs): as `int` does it, the flags
// pushed and interrupts off, then a far call; the handler returns by interrupt return
// (or by a far return that keeps its own flags, as BIOS status functions do).
    .section .text.callHandler,"ax",@progbits
    .globl _Z11callHandler10FarPointerR9Registers
_Z11callHandler10FarPointerR9Registers:
    SAVE_SYSTEM_REGISTERS
    movl 20(%esp), %eax           // handler: offset low, segment high
    movl 24(%esp), %ebx           // &regs
    pushw %ds
    pushw %es
    pushl %ebx
    pushl %eax
    LOAD_REGISTERS
    pushfw
    cli
    lcallw *2(%esp)
    STORE_REGISTERS 4
    cld                           // a handler may come back with the direction flag set
    popw %es
    popw %ds
    RESTORE_SYSTEM_REGISTERS
    retl

// void runOnStack(uint8_t* stackTop, FarPointer& savedStack, void (*body)()): keeps
// SS:SP in savedStack, runs body on the stack ending at stackTop (rounded down to a
// double word) and comes back. Interrupts are off only while SS:SP change; otherwise
// they stay as the caller had them.
    .section .text.runOnStack,"ax",@progbits
    .globl _Z10runOnStackPhR10FarPointerPFvvE
_Z10runOnStackPhR10FarPointerPFvvE:
    SAVE_SYSTEM_REGISTERS
    movl 20(%esp), %eax
    andl $-4, %eax
    movl 24(%esp), %ebx
    movl 28(%esp), %ecx
    pushfw
    popw %dx
    cli
    movw %sp, 0(%ebx)
    movw %ss, 2(%ebx)
    movw %ds, %si
    movw %si, %ss
    movl %eax, %esp
    pushw %dx
    popfw
    pushl %ebx
    calll *%ecx
    popl %ebx
    pushfw
    popw %dx
    cli
    lssw 0(%ebx), %sp
    pushw %dx
    popfw
    RESTORE_SYSTEM_REGISTERS
    retl

// The built-in handlers of the DOS-owned vectors.
    .section .text.builtInHandlers,"ax",@progbits
    .globl ignoreBreakHandler, failCriticalErrorHandler
ignoreBreakHandler:               // int 23h: Ctrl-Break changes nothing
    iret
failCriticalErrorHandler:         // int 24h: AL = 3, Fail: the DOS call fails
    movb $3, %al
    iret

    .section .note.GNU-stack,"",@progbits
