/* PARLOTEX.COM as it lies in its one segment (CS = DS = ES = SS = the program segment
   prefix, which is offset 0). The layout is the resident program's and does not change
   when the program goes resident; DOS keeps everything below the end of the TextBuffer
   in use (startInstaller computes how much) and gets the rest back.

     100h   ResidentHeader, 14 bytes, read by other programs (the presence query
            returns its segment): its bytes 0-1 are the short jump to 10Eh
     10Eh   a near jump to the start-up
            residentState (its PopupStack holds the install banner until the
            banner is printed, then serves the keyboard hook's entries as well),
            then the resident code, constants and data, then the resident
            uninitialised data, zeroed by the start-up
     T      TextBuffer, 40,016 bytes at most, not in the file
     T+1728 the installer: start-up, install/ (the built-in help text among it, which
            the start-up copies to T), and the platform's code that only the installer
            calls (.installer.text). It overlays the TextBuffer beyond the help text
            and its NUL (1713 bytes): dead once the program is resident, and 40,016
            bytes of buffer followed by the installer would not fit in a .COM.

   The build fails when the header or the entry jump move, when the help text is not in
   the installer part, when resident code refers to the installer part, or when the image, the largest TextBuffer or the installer's
   stack do not fit in the segment. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(programStart)

programSegmentPrefix = 0;
programEntry = _Z14startInstallerv;
/* headerBytes (the ResidentHeader), helpTextBytes (the help text and its NUL) and
   popupStackBytes (the PopupStack, residentState's last member) come from
   install/layout_numbers.cpp. */
textBufferBytes = 40016;           /* the largest TextBuffer: S40, 40,000 + 16 */
installerStackReserve = 0x800;     /* DOS starts a .COM with SP at the segment's top */

SECTIONS {
  . = 0x100;
  .header : { KEEP(*(.data.resident_header)) }
  .entry_jump : { KEEP(*(.text.entryJump)) }

  .resident . : {                   /* right after the entry jump: no fill */
    KEEP(*(.data.residentState))
    /* The keyboard hook's stub moves a foreign entry onto the PopupStack; the pop-up and
       TALK mode then run on it below the hook's frame. In whole words: the PopupStack's
       first byte is left out. */
    keyboardHookStackEnd = .;
    keyboardHookStack = . - popupStackBytes / 2 * 2;
    EXCLUDE_FILE(*/install/* *startup.S.o) *(.text .text.*)
    EXCLUDE_FILE(*/install/*) *(.rodata .rodata.*)
    EXCLUDE_FILE(*/install/*) *(.data .data.*)
    __bss_start = .;
    EXCLUDE_FILE(*/install/* */resident_state.cpp.o) *(SORT_BY_ALIGNMENT(.bss*) COMMON)
    */resident_state.cpp.o(.bss .bss.[!t]* COMMON)
    __bss_end = .;
  }

  .textbuffer . (INFO) : { KEEP(*(.bss.textbuffer)) }
  __textbuffer_start = ADDR(.textbuffer);

  .installer __textbuffer_start + ALIGN(helpTextBytes, 16) : {
    __installer_start = .;
    KEEP(*startup.S.o(.text.startup))
    *(.installer.text .installer.rodata)
    */install/*(.text .text.* .rodata .rodata.* .data .data.*)
  }
  /* Zeroed by the start-up, so not in the file: the configuration file's buffer alone is
     10 KB. */
  .installer_bss . (NOLOAD) : {
    __installer_bss_start = .;
    */install/*(.bss .bss.* COMMON)
    __installer_bss_end = .;
  }
  __image_end = .;
  /* What DOS must give the program before it runs: the image and the installer's stack. */
  __memory_paragraphs_needed = (__image_end + installerStackReserve + 15) / 16;

  /* No position-independent code: its tables would be empty, and must be. */
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.got*) *(.igot*) *(.iplt) *(.rel.*) }
}

/* Nothing resident may call or point into the installer part, which DOS gets back. */
NOCROSSREFS_TO(.installer .resident)
NOCROSSREFS_TO(.installer_bss .resident)

ASSERT(residentHeader == 0x100 && ADDR(.header) == 0x100 && SIZEOF(.header) == headerBytes,
       "the ResidentHeader must be the 14 bytes at offset 100h")
ASSERT(ADDR(.entry_jump) == 0x100 + headerBytes, "the entry jump must follow the header")
ASSERT(keyboardHookStackEnd % 4 == 0, "the keyboard hook's stack must end on a double word")
ASSERT(TextBuffer == __textbuffer_start, "the TextBuffer must follow the resident part")
ASSERT(builtInHelpText >= __installer_start, "the help text belongs to the installer part")
ASSERT(__textbuffer_start + textBufferBytes <= 0x10000,
       "the largest TextBuffer does not fit in the segment")
ASSERT(__image_end <= 0x10000 - installerStackReserve,
       "PARLOTEX.COM does not fit in its segment beside the installer's stack")
