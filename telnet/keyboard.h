// Keys to the host: cursor and function keys as VT100 sequences, typed characters as bytes.
#pragma once
#include <cstdint>
#include <span>

#include "platform/types.h"

struct KeySequenceTable {
    uint16_t key;       // virtual key; 0 ends the table
    BYTE sequence[10];  // bytes to send, padded with zero bytes
    uint16_t length;    // count of bytes of sequence to send
};

extern const std::span<const KeySequenceTable> normalKeys;
extern const std::span<const KeySequenceTable> applicationKeys;

// 0 when a table sequence was sent, 1 otherwise.
int SendKeySequence(WORD key);
// 0 when the byte was sent, 1 when the character was ignored.
int SendTypedChar(int c);
