// Global memory blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel.h"

namespace {

// Follows one block from allocation to a refused second free, then feeds the same calls sizes and
// pointers that belong to no block, with each refusal told by its return value.
TEST(GlobalMemory, ZeroFilledBlockKeepsItsAddressAndSize) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 48000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 48000u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 48000; ++i) ASSERT_EQ(bytes[i], 0) << i;
    std::memset(bytes, 'x', 48000);
    EXPECT_FALSE(GlobalUnlock(block));  // no longer locked
    EXPECT_EQ(GlobalLock(block), bytes);  // the address stays until the block is freed
    EXPECT_EQ(GlobalHandle(bytes), block);
    // 47999 is the offset of the last byte, so a pointer into the block must lead back to the
    // handle as its start does.
    EXPECT_EQ(GlobalHandle(bytes + 47999), block);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalHandle(bytes), nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalFree(block), block);  // a second free fails
}

TEST(GlobalMemory, RefusesEmptyAndAbsurdSizesAndNullHandles) {
    for (DWORD bytes : {DWORD(0), DWORD(0x80000000u), DWORD(0xFFFFFFFFu)})
        EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, bytes), nullptr) << bytes;
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_FALSE(GlobalUnlock(nullptr));
    EXPECT_EQ(GlobalHandle(nullptr), nullptr);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    // A stack address lies in no global block, so the lookup must end in null.
    int local = 0;
    EXPECT_EQ(GlobalHandle(&local), nullptr);
}

}  // namespace
