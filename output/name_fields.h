// The READ and WRITE fields of menu row 0, taken off the screen into the NameRow
// template, so that they are the names of the file operations and are drawn again at the
// next pop-up.
#pragma once

// Copies the characters (not the attributes) of row 0, columns 5-38 and 46-79, into the
// same columns of the NameRow.
void captureNameFields();
