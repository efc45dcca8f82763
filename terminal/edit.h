// Erase and edit operations carried out for the interpreter's sequences.
#pragma once
#include <cstdint>

void EraseDisplay(int mode);
void EraseLine(int mode);
void DeleteChars(int16_t count);
void InsertLines(int16_t count);
void AlignmentFill();
void SetRendition(uint16_t selector);
