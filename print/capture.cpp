/*
 * Counts each captured line and appends it, newline-terminated, to the spool if open.
 */
#include "print/print.h"

PrintCapture printCapture;
PrintingState printing;

void CaptureLine(std::FILE* spool, const char* line, int count) {
    ++printCapture.lineCount;
    if (spool) {
        std::fwrite(line, 1, size_t(count), spool);
        std::fputc('\n', spool);
    }
}
