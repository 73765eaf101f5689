// Interrupt entry stubs: how a hook of the system is entered from another program's `int`
// and left again, by interrupt return (answered) or by a far jump to the handler that was
// installed before (passed on, every register and flag as the caller passed them).
//
// The C++ code needs SS = DS = ES = the program's own segment (it hands out the addresses
// of locals), so an entry from a foreign stack moves to one of the hook stacks below; an
// entry from the program's own code (the menu's key reads, on the pop-up stack) stays on
// the stack it came on. A foreign entry while another one is still running (DOS polling
// the keyboard on its own stack during a file operation of the menu) takes the next hook
// stack; when none is left, the call is passed on untouched.
//
// The first instructions run with interrupts off, as `int` leaves them, so the scratch
// words below cannot be overwritten by a nested entry before they are used.
    .code16
    .set HOOK_SLOTS, 2
    .set HOOK_STACKS, 2
    .set HOOK_STACK_BYTES, 512

    .section .bss.hookStacks,"aw",@nobits
    .balign 16
hookStacks:
    .skip HOOK_STACKS * HOOK_STACK_BYTES

    .section .data.hookSlots,"aw",@progbits
    .balign 4
    .globl hookSlots
hookSlots:                        // per slot: the hook (near address), the previous handler
    .fill HOOK_SLOTS * 8, 1, 0
foreignEntries: .byte 0           // hook stacks in use
    .balign 4
entryEAX:     .long 0
entryEBX:     .long 0
entryESP:     .long 0
entrySS:      .word 0
entryFlags:   .word 0             // FLAGS as the stub was entered: IF and TF clear
callerFlags:  .word 0             // the caller's FLAGS, from its interrupt frame
newStack:     .long 0             // SS:ESP of the hook stack being entered
              .word 0
passOnTarget: .long 0             // the previous handler, for the far jump
exitFlags:    .word 0

// The stack of an entry, once the hook has returned (offsets from ESP):
    .set FRAME, 0                 // Registers: ax bx cx dx si di bp ds es flags
    .set SAVED_GS, 20
    .set SAVED_FS, 22
    .set SAVED_ES, 24
    .set SAVED_DS, 26
    .set SAVED_EDI, 28            // pushal
    .set SAVED_ESI, 32
    .set SAVED_EBP, 36
    .set SAVED_EBX, 44
    .set SAVED_EDX, 48
    .set SAVED_ECX, 52
    .set SAVED_EAX, 56
    .set SLOT, 60
    .set ENTRY_FLAGS, 64
    .set CALLER_ESP, 66           // then the caller's SS, so that lss reloads both
    .set FOREIGN, 72              // 1 when this entry took a hook stack

.macro HOOK_ENTRY slot
    .globl hookEntry\slot
hookEntry\slot:
    pushfw
    popw %cs:entryFlags
    movl %eax, %cs:entryEAX
    movl %ebx, %cs:entryEBX
    movl %esp, %cs:entryESP
    movw %ss, %cs:entrySS
    movw %sp, %bx
    movw %ss:4(%bx), %bx          // FLAGS in the caller's interrupt frame
    movw %bx, %cs:callerFlags
    movl $hookSlots + 8 * \slot, %ebx
    jmp hookEntryCommon
.endm

    .section .text.hookEntry,"ax",@progbits
    HOOK_ENTRY 0
    HOOK_ENTRY 1

hookEntryCommon:
    movw %cs, %ax
    cmpw %ax, %cs:entrySS
    jne 1f
    pushw $0                      // already on one of the program's own stacks
    jmp 2f
1:  cmpb $HOOK_STACKS, %cs:foreignEntries
    jae passOnUntouched
    incb %cs:foreignEntries
    movzbl %cs:foreignEntries, %eax
    imull $HOOK_STACK_BYTES, %eax
    addl $hookStacks, %eax
    movl %eax, %cs:newStack
    movw %cs, %ax
    movw %ax, %cs:newStack + 4
    lssl %cs:newStack, %esp
    pushw $1
2:  pushw %cs:entrySS
    pushl %cs:entryESP
    pushw %cs:entryFlags
    pushl %ebx
    movl %cs:entryEAX, %eax
    movl %cs:entryEBX, %ebx
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    pushw %cs:callerFlags         // the Registers frame, its last field first
    pushw %es
    pushw %ds
    pushw %bp
    pushw %di
    pushw %si
    pushw %dx
    pushw %cx
    pushw %bx
    pushw %ax
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    movl %esp, %eax
    pushl %eax                    // Registers& frame
    movl 4 + SLOT(%esp), %ebx
    calll *(%ebx)                 // HookAction hook(Registers&)
    addl $4, %esp
    cli
    cmpw $0, FOREIGN(%esp)
    je 3f
    decb foreignEntries
3:  testb %al, %al                // HookAction::answered is 0
    jnz passOn

answered:                         // the frame's registers, the caller's own flags
    movw FRAME + 0(%esp), %ax
    movw %ax, SAVED_EAX(%esp)
    movw FRAME + 2(%esp), %ax
    movw %ax, SAVED_EBX(%esp)
    movw FRAME + 4(%esp), %ax
    movw %ax, SAVED_ECX(%esp)
    movw FRAME + 6(%esp), %ax
    movw %ax, SAVED_EDX(%esp)
    movw FRAME + 8(%esp), %ax
    movw %ax, SAVED_ESI(%esp)
    movw FRAME + 10(%esp), %ax
    movw %ax, SAVED_EDI(%esp)
    movw FRAME + 12(%esp), %ax
    movw %ax, SAVED_EBP(%esp)
    movw FRAME + 14(%esp), %ax
    movw %ax, SAVED_DS(%esp)
    movw FRAME + 16(%esp), %ax
    movw %ax, SAVED_ES(%esp)
    addl $SAVED_GS, %esp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    addl $CALLER_ESP - SLOT, %esp
    lssl (%esp), %esp
    iret

passOn:                           // the caller's registers, untouched, to the previous handler
    movl 4(%ebx), %eax
    movl %eax, passOnTarget
    movw ENTRY_FLAGS(%esp), %ax
    movw %ax, exitFlags
    addl $SAVED_GS, %esp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    addl $CALLER_ESP - SLOT, %esp
    lssl (%esp), %esp
    pushw %cs:exitFlags
    popfw
    ljmpw *%cs:passOnTarget

passOnUntouched:                  // no hook stack left
    movl %cs:4(%ebx), %eax
    movl %eax, %cs:passOnTarget
    movl %cs:entryEAX, %eax
    movl %cs:entryEBX, %ebx
    pushw %cs:entryFlags
    popfw
    ljmpw *%cs:passOnTarget

    .section .note.GNU-stack,"",@progbits
