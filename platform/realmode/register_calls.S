// Calls with a register frame: a handler called as a software interrupt (a hook's
// previous handler, or whatever a vector points at), and the switch to the pop-up's own
// stack. Both are functions of the 16-bit C++ code (g++ -m16 -mregparm=3): 32-bit near
// calls, the first three arguments in EAX, EDX and ECX, EBX ESI EDI EBP preserved.
//
// Registers (platform/services.h) in memory: ax bx cx dx si di bp ds es flags, 16 bits each.
    .code16

// Loads the frame whose address is in BX into the registers (16-bit addresses: the
// frame lies in the program's one segment). Leaves on the stack, from the top: `extra`
// bytes the caller pushed before, then &frame, then ES and DS of the system.
.macro LOAD_REGISTERS
    movw 0(%bx), %ax
    movw 4(%bx), %cx
    movw 6(%bx), %dx
    movw 8(%bx), %si
    movw 10(%bx), %di
    movw 12(%bx), %bp
    movw 16(%bx), %es
    pushw 14(%bx)
    movw 2(%bx), %bx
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
    movw %sp, %bx
    movw 6+\at(%bx), %bx
    popw 2(%bx)
    popw 14(%bx)
    popw 18(%bx)
    movw %ax, 0(%bx)
    movw %cx, 4(%bx)
    movw %dx, 6(%bx)
    movw %si, 8(%bx)
    movw %di, 10(%bx)
    movw %bp, 12(%bx)
    movw %es, 16(%bx)
    addl $2+\at, %esp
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

// void callHandler(FarPointer handler, Registers& regs): as `int` does it, the flags
// pushed and interrupts off, then a far call; the handler returns by interrupt return
// (or by a far return that keeps its own flags, as BIOS status functions do).
    .section .text.callHandler,"ax",@progbits
    .globl _Z11callHandler10FarPointerR9Registers
_Z11callHandler10FarPointerR9Registers:
    SAVE_SYSTEM_REGISTERS         // EAX handler: offset low, segment high
    movw %dx, %bx                 // &regs
    pushw %ds
    pushw %es
    pushw %bx
    pushl %eax
    LOAD_REGISTERS
    pushfw
    cli
    lcallw *2(%esp)
    cld                           // a handler may return with DF set
    STORE_REGISTERS 4
    popw %es
    popw %ds
    RESTORE_SYSTEM_REGISTERS
    retl

// void interruptCall(uint8_t vector, Registers& regs): callHandler with the handler the
// vector table holds for `vector` now.
    .section .text.callHandler,"ax",@progbits
    .globl interruptCall
interruptCall:
    movzbl %al, %eax
    pushw %ds
    xorw %cx, %cx
    movw %cx, %ds
    movl (,%eax,4), %eax          // 0000:vector*4: offset low, segment high
    popw %ds
    jmp _Z11callHandler10FarPointerR9Registers

// void runOnStack(uint8_t* stackTop, FarPointer& savedStack, void (*body)()): keeps
// SS:SP in savedStack, runs body on the stack ending at stackTop (rounded down to a
// double word) and comes back. A caller already on the program's own stack below
// stackTop is on that stack (the keyboard hook's entries run on the PopupStack): body
// carries on below it. Interrupts are off only while SS:SP change; otherwise they stay
// as the caller had them.
    .section .text.runOnStack,"ax",@progbits
    .globl _Z10runOnStackPhR10FarPointerPFvvE
_Z10runOnStackPhR10FarPointerPFvvE:
    // EAX stackTop, EDX &savedStack, ECX body. Already below stackTop on the program's
    // own stack: body is run from here, as a jump, so that its return is ours and the
    // stack carries no frame of this function.
    pushw %ax
    pushw %bx
    movw %ss, %ax
    movw %cs, %bx
    cmpw %ax, %bx
    popw %bx
    popw %ax
    jne 2f
    cmpl %eax, %esp
    jae 2f
    movw %sp, (%edx)
    movw %ss, 2(%edx)
    jmpl *%ecx
2:  SAVE_SYSTEM_REGISTERS
    andl $-4, %eax
    movl %edx, %ebx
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

// The service wrappers' `int`s (services_*.cpp), each a call of one of these: `int n`
// with every 32-bit register kept but what the service answers in. BIOSes and programs
// chained on a vector may use the 32-bit registers without saving them; the compiled code
// keeps values in them across the call. ESI, EDI and EBP come back whole (BP also for the
// BIOSes that lose it when they scroll), DS too (one BIOS loses it in its SVGA modes);
// EBX, ECX and EDX come back with their low halves as the service left them and their
// high halves as they were. AX is the answer's, and the flags are the service's.
.macro KEPT_INTERRUPT vector
    pushl %ebp
    pushl %esi
    pushl %edi
    pushl %edx
    pushl %ecx
    pushl %ebx
    pushw %ds
    int $\vector
    jmp keptInterruptEnd
.endm

    .section .text.keptInterrupts,"ax",@progbits
    .globl videoInterrupt, dosInterrupt, serialInterrupt, printerInterrupt, timeInterrupt
videoInterrupt:   KEPT_INTERRUPT 0x10
dosInterrupt:     KEPT_INTERRUPT 0x21
serialInterrupt:  KEPT_INTERRUPT 0x14
printerInterrupt: KEPT_INTERRUPT 0x17
timeInterrupt:    KEPT_INTERRUPT 0x1A
keptInterruptEnd:                 // nothing here changes a flag
    cld                           // a handler may return with DF set
    popw %ds
    movw %sp, %bp
    movw %bx, 0(%bp)
    movw %cx, 4(%bp)
    movw %dx, 8(%bp)
    popl %ebx
    popl %ecx
    popl %edx
    popl %edi
    popl %esi
    popl %ebp
    retl

// The built-in handlers of the DOS-owned vectors.
    .section .text.builtInHandlers,"ax",@progbits
    .globl ignoreBreakHandler, ignoreBreakKeyHandler, failCriticalErrorHandler
ignoreBreakKeyHandler:            // int 1Bh: the BIOS's break flag, 0040:0071h bit 7, cleared
    pushw %ds
    pushw $0x40
    popw %ds
    andb $0x7F, 0x71
    popw %ds
ignoreBreakHandler:               // int 23h: Ctrl-Break changes nothing
    iret
failCriticalErrorHandler:         // int 24h: AL = 3, Fail: the DOS call fails
    movb $3, %al
    iret

    .section .note.GNU-stack,"",@progbits
