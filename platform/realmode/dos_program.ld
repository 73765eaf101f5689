/* A plain .COM program of the real-mode platform (the test programs of tests/dos/):
   everything from offset 100h, the start-up first, the uninitialised data last and not
   in the file (the start-up zeroes it). The stack is DOS's, at the top of the segment. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(programStart)

programSegmentPrefix = 0;
programEntry = _Z12startProgramv;
stackReserve = 0x1000;

SECTIONS {
  . = 0x100;
  .text : {
    KEEP(*(.text.startup))
    *(.text .text.* .installer.text)
  }
  .rodata : { *(.rodata .rodata.* .installer.rodata) }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    keyboardHookStack = .;         /* the stack of the platform's int 16h hook stub */
    . += 512;
    keyboardHookStackEnd = .;
    __bss_end = .;
  }
  __memory_paragraphs_needed = (__bss_end + stackReserve + 15) / 16;
  __installer_bss_start = .;
  __installer_bss_end = .;
  /DISCARD/ : { *(.text.entryJump) *(.comment) *(.note*) *(.eh_frame*) *(.got*) *(.igot*)
                *(.iplt) *(.rel.*) }
}

ASSERT(__bss_end <= 0x10000 - stackReserve, "the program does not fit in its segment beside its stack")
