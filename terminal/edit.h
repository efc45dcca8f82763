// Erase and edit operations carried out for the interpreter's sequences.
#pragma once
#include <cstdint>

// Mode 0: cursor to the end of the buffer; 1: buffer start to the cursor,
// both including the cursor cell; 2: everything. Blanks of attribute 0; other
// modes do nothing.
void EraseDisplay(int mode);
// Mode 0: cursor to column 79; 1: column 0 to the cursor; 2: the whole row,
// leaving the cursor in column 0. Written as spaces through WriteText, so they
// take the current attribute; the cursor never leaves its row.
void EraseLine(int mode);
// Negative counts do nothing; 0 counts as 1. Like the erases, every edit that
// acts drops a pending wrap.
void DeleteChars(int16_t count);
void InsertLines(int16_t count);
// Removes rows at the cursor; the rows below move up and blank rows enter at
// row 23. Negative counts do nothing; 0 counts as 1. Invalidates nothing.
void DeleteLines(int16_t count);
void AlignmentFill();
void SetRendition(uint16_t selector);
