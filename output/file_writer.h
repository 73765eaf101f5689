// The three text rows appended to the file named in the WRITE field.
#pragma once

void appendTextRows();
