/* A DOS device driver (.SYS) of the test programs: a flat image whose first bytes are
   its header, at offset 0 of the segment DOS loads it at. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(driverHeader)

SECTIONS {
  . = 0;
  .text : {
    KEEP(*(.text.header))
    *(.text .text.*)
  }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
