// Interrupt entry stubs: how a hook of the system is entered from another program's `int`
// and left again, by interrupt return (answered) or by a far jump to the handler that was
// installed before (passed on, every register and flag as the caller passed them).
//
// Each hooked vector has a stub of its own. The stub first decides, with interrupts off
// and nothing saved, whether the call is one the hook looks at at all: int 16h only its
// key reads (AH 00h and 10h), while the InDOS byte is set its key polls (01h, 11h) too,
// and the idle call that the int 28h stub makes (AX IDLE_CALL); int 11h only the requests
// of the presence interface (AX FFFDh with BX 5078h or FFFDh, platform/presence_calls.h). Every other call, the
// frequent status polls of programs above all, goes straight on to the vector's own
// previous handler.
//
// The C++ code needs SS = DS = ES = the program's own segment (it hands out the addresses
// of locals), so an entry from a foreign stack moves to the vector's hook stack; an entry
// from the program's own code stays on the stack it came on. (A key read from the
// program's own code, the menu's or one inside TALK mode's speech, is passed straight
// on: the hook would hand on the previous handler's key then anyway.) Interrupts stay off from the first instruction to the stack switch,
// and the caller's SS:ESP is kept at the top of the hook stack itself, so an interrupt
// whose handler calls int 16h or int 11h again has nothing shared to overwrite. The
// keyboard hook's stack comes from the linker script: in PARLOTEX.COM it is the PopupStack
// itself, where the pop-up and TALK mode carry on below the hook's frame (runOnStack).
//
// Each hook stack has a busy mark, taken with interrupts off and given back on both ways
// out. A foreign entry that finds it taken (DOS reading a key on its own stack during a
// file operation of the menu, an interrupt handler's call while a hook waits) is passed
// on untouched: the previous handler's answer is the one the hook itself gives while a
// pop-up is in progress. A pop-up cut short never gives its mark back; the keyboard
// stack's keeper flag (keepKeyboardStackWhile) lets the revival of the copy free it, and
// a second start frees every mark (freeHookStacksOf), also one left by a program that
// ended while it waited in the hook.
// The equipment hook has a stack of its own so that the presence query is answered even
// then: the second start that revives the copy asks it first. The lowest word of each
// stack holds a guard that `make bench` checks (installHook fills each stack with it).

#include "platform/presence_calls.h"
    .code16

    .set KEYBOARD_SLOT, 0
    .set EQUIPMENT_SLOT, 1
    // The equipment hook only answers the presence interface: 84 to 102 bytes deep in
    // DOSBox, its frame and a timer interrupt landing included, with no BIOS or DOS call
    // below it. The rest is for the hardware interrupt handlers that may land while it
    // runs (interrupts are on in the hook): at least 128 bytes more, the frame DOS itself
    // gives such a handler (STACKS=).
    .set EQUIPMENT_STACK_BYTES, 256

    .section .bss.hookStacks,"aw",@nobits
    .balign 4
    .globl equipmentHookStack, equipmentHookStackEnd
equipmentHookStack:               // the caller's SS:ESP in its top six bytes
    .skip EQUIPMENT_STACK_BYTES
equipmentHookStackEnd:

    .section .data.hookSlots,"aw",@progbits
    .balign 4
    .globl hookSlots, keyboardStackKeeper, keyboardStackBusy, equipmentStackBusy
hookSlots:                        // per slot: the hook (near address), the previous handler
    .fill 2 * 8, 1, 0
keyboardStackBusy:  .byte 0
equipmentStackBusy: .byte 0
keyboardStackKeeper: .word 0      // near address of the flag that keeps the stack taken

// The stack of an entry while the hook runs (offsets from BP, which holds SP):
    .set SAVED_ES, 0              // the caller's segments and whole registers, for both
    .set SAVED_DS, 2              // ways out
    .set SAVED_REGISTERS, 4       // pushal
    .set FRAME, 36                // Registers: ax bx cx dx si di bp ds es flags
    .set FRAME_FLAGS_FIELD, FRAME + 18
    .set FRAME_SIZE, 20
    .set SLOT, 56                 // the HookSlot
    .set BUSY, 60                 // the busy mark to give back, 0 on the program's own stack
    .set CALLER_ESP, 62           // then the caller's SS, so that lss reloads both
    .set CALLER_SS, 66
// The caller's stack: the flags the stub was entered with, then the interrupt frame.
    .set ENTRY_FLAGS_SIZE, 2
    .set FRAME_FLAGS, ENTRY_FLAGS_SIZE + 4

// Interrupts off, the entry flags on the current stack. Moves to the hook stack, or stays
// on the program's own stack, or passes the call on when the hook stack is taken.
.macro ENTER_HOOK slot, stackEnd, busy
    pushw %ax
    pushw %bx
    movw %ss, %ax
    movw %cs, %bx
    cmpw %ax, %bx
    popw %bx
    popw %ax
    jne 1f
    subw $4, %sp                  // room for the far jump's target (passOn)
    pushw %ss                     // already on one of the program's own stacks
    pushl %esp
    addl $6, (%esp)
    pushw $0
    jmp 3f
1:  cmpb $0, %cs:\busy
    jne 4f
2:  movb $1, %cs:\busy
    movw %ss, %cs:\stackEnd - 2
    movl %esp, %cs:\stackEnd - 6
    pushw %cs
    popw %ss
    movl $\stackEnd - 6, %esp
    pushw $\busy
3:  pushl $hookSlots + 8 * \slot
    jmp hookEntryCommon
4:
.endm

.macro PASS_ON slot
    popfw
    ljmpw *%cs:hookSlots + 8 * \slot + 4
.endm

// The int 21h watch: AH of every call entered while the InDOS byte is 0 (the outermost
// call) into the byte at dosWatchRecord, then on to the previous handler with every
// register and flag as the caller passed them. Nothing but the caller's stack: six bytes.
    .section .data.hookSlots,"aw",@progbits
    .globl dosWatchInDos, dosWatchRecord, dosWatchPrevious
dosWatchInDos:    .long 0         // far address of the InDOS byte
dosWatchPrevious: .long 0
dosWatchRecord:   .word 0         // near address of the byte that keeps AH

    .section .text.hookEntry,"ax",@progbits
    .globl keyboardEntry, equipmentEntry, dosWatchEntry
dosWatchEntry:
    pushfw
    pushw %ds
    pushw %bx
    ldsw %cs:dosWatchInDos, %bx
    cmpb $0, (%bx)
    jne 1f
    movw %cs:dosWatchRecord, %bx
    movb %ah, %cs:(%bx)
1:  popw %bx
    popw %ds
    popfw
    ljmpw *%cs:dosWatchPrevious

// DOS's idle call: the keyboard hook's own call (IDLE_CALL), then on to the previous
// handler. Two bytes of the caller's stack besides the keyboard call's.
    .section .data.hookSlots,"aw",@progbits
    .globl idlePrevious
idlePrevious: .long 0

    .section .text.hookEntry,"ax",@progbits
    .globl idleEntry
idleEntry:
    pushw %ax
    movw $IDLE_CALL, %ax
    int $0x16
    popw %ax
    ljmpw *%cs:idlePrevious

keyboardEntry:
    pushfw
    cli
    cmpw $IDLE_CALL, %ax
    je 1f
    testb $0xEE, %ah              // 00h 10h read key, 01h 11h key waiting?
    jnz 6f
    testb $0x01, %ah
    jz 1f
    pushw %ds                     // a poll: looked at only while InDOS is set, where
    pushw %bx                     // DOS's console driver may be asking
    ldsw %cs:dosWatchInDos, %bx
    cmpb $0, (%bx)
    popw %bx
    popw %ds
    jne 1f
6:  PASS_ON KEYBOARD_SLOT
    // A read or poll from the program's own code: the menu's, or one made inside TALK
    // mode's speech, both while popupActive is set. The hook would only hand on the
    // previous handler's answer then (the hot key an ordinary one, no TALK key spoken,
    // no key taken), so the previous handler answers it straight away, without a second
    // frame on the PopupStack.
1:  pushw %ax
    pushw %bx
    movw %ss, %ax
    movw %cs, %bx
    cmpw %ax, %bx
    popw %bx
    popw %ax
    je 6b
    ENTER_HOOK KEYBOARD_SLOT, keyboardHookStackEnd, keyboardStackBusy
    // Taken. Still held by a pop-up, or by one cut short whose keeper flag a revival has
    // since cleared (then the stack is free again)?
    pushw %bx
    movw %cs:keyboardStackKeeper, %bx
    testw %bx, %bx
    jz 5f
    testb $1, %cs:(%bx)
    jnz 5f
    popw %bx
    movw $0, %cs:keyboardStackKeeper
    jmp 2b
5:  popw %bx
    PASS_ON KEYBOARD_SLOT

equipmentEntry:
    pushfw
    cli
    cmpw $PRESENCE_FUNCTION, %ax  // the presence interface's function
    jne 1f
    cmpw $PRESENCE_SIGNATURE, %bx // presence query
    je 2f
    cmpw $TOGGLE_FUNCTION, %bx    // guarded toggle
    je 2f
1:  PASS_ON EQUIPMENT_SLOT
2:  ENTER_HOOK EQUIPMENT_SLOT, equipmentHookStackEnd, equipmentStackBusy
    PASS_ON EQUIPMENT_SLOT

// Every register as the caller passed it, the stub's entry on the stack. The Registers
// frame lies above the saved registers, so that either way out first restores the
// caller's registers whole and then, when answered, pops the frame's 16-bit ones over
// them: the upper halves stay the caller's, whatever the hook and the BIOS did to them.
hookEntryCommon:
    pushw %ax                     // room for the frame's flags, filled in below
    pushw %es
    pushw %ds
    pushw %bp
    pushw %di
    pushw %si
    pushw %dx
    pushw %cx
    pushw %bx
    pushw %ax
    pushal
    pushw %ds
    pushw %es
    movw %sp, %bp
    movw CALLER_SS(%bp), %es
    movw CALLER_ESP(%bp), %bx
    movw %es:FRAME_FLAGS(%bx), %ax
    movw %ax, FRAME_FLAGS_FIELD(%bp)
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    leaw FRAME(%bp), %ax
    pushw $0
    pushw %ax                     // Registers& frame, a 32-bit near address
    movw SLOT(%bp), %bx
    calll *(%bx)                  // HookAction hook(Registers&), its argument on the stack
    addw $4, %sp                  // (EBP kept: it still addresses the entry's stack)
    cli                           // until the caller's stack is back
    movw BUSY(%bp), %bx
    testw %bx, %bx
    jz 1f
    movb $0, (%bx)                // the hook stack is ours until the lss below
1:  testb %al, %al                // HookAction::answered is 0
    jnz passOn

answered:                         // the frame's registers and flags
    movw CALLER_SS(%bp), %es
    movw CALLER_ESP(%bp), %bx
    movw FRAME_FLAGS_FIELD(%bp), %ax
    movw %ax, %es:FRAME_FLAGS(%bx)
    popw %es
    popw %ds
    popal
    popw %ax
    popw %bx
    popw %cx
    popw %dx
    popw %si
    popw %di
    popw %bp
    popw %ds
    popw %es
    addw $CALLER_ESP - FRAME_FLAGS_FIELD, %sp
    lssl (%esp), %esp
    addw $ENTRY_FLAGS_SIZE, %sp   // interrupt return restores the caller's own flags
    iret

passOn:                           // the caller's registers, untouched, to the previous handler
    movw SLOT(%bp), %bx
    movw CALLER_SS(%bp), %es
    movw CALLER_ESP(%bp), %di
    movw %es:(%di), %ax           // on the caller's stack: the entry flags, then the
    movw %ax, %es:-4(%di)         // previous handler's far address, for popf and retf
    movw 4(%bx), %ax
    movw %ax, %es:-2(%di)
    movw 6(%bx), %ax
    movw %ax, %es:(%di)
    subw $4, CALLER_ESP(%bp)
    popw %es
    popw %ds
    popal
    addw $CALLER_ESP - FRAME, %sp
    lssl (%esp), %esp
    popfw
    lretw

    .section .note.GNU-stack,"",@progbits
