// Global memory: a handle names a block that records its size; the block's
// address never moves, so the address from GlobalLock stays valid until
// GlobalFree whatever the lock count says.
#include <cstdlib>
#include <iterator>
#include <map>
#include <unordered_set>

#include "platform/kernel.h"

struct GlobalObject {
    void* data = nullptr;
    DWORD size = 0;
    int locks = 0;
};

namespace {

constexpr DWORD MaxGlobalBlock = DWORD(1) << 30;  // larger requests fail

struct GlobalHeap {
    std::unordered_set<GlobalObject*> blocks;
    std::map<const char*, GlobalObject*> byAddress;  // start address -> block
};

GlobalHeap& Heap() {
    static GlobalHeap heap;
    return heap;
}

bool IsBlock(GlobalObject* block) { return block && Heap().blocks.count(block); }

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    if (bytes == 0 || bytes > MaxGlobalBlock) return nullptr;
    void* data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!data) return nullptr;
    auto* block = new GlobalObject{data, bytes, 0};
    GlobalHeap& heap = Heap();
    heap.blocks.insert(block);
    heap.byAddress[static_cast<const char*>(data)] = block;
    return block;
}

void* GlobalLock(HGLOBAL block) {
    if (!IsBlock(block)) return nullptr;
    ++block->locks;
    return block->data;
}

// TRUE while the block is still locked after this unlock.
BOOL GlobalUnlock(HGLOBAL block) {
    if (!IsBlock(block)) return FALSE;
    if (block->locks > 0) --block->locks;
    return block->locks > 0;
}

// The block that holds `address` (its start or any byte inside it).
HGLOBAL GlobalHandle(const void* address) {
    if (!address) return nullptr;
    GlobalHeap& heap = Heap();
    const char* at = static_cast<const char*>(address);
    auto next = heap.byAddress.upper_bound(at);
    if (next == heap.byAddress.begin()) return nullptr;
    GlobalObject* block = std::prev(next)->second;
    return at < static_cast<const char*>(block->data) + block->size ? block : nullptr;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    if (!IsBlock(block)) return block;
    GlobalHeap& heap = Heap();
    heap.byAddress.erase(static_cast<const char*>(block->data));
    heap.blocks.erase(block);
    std::free(block->data);
    delete block;
    return nullptr;
}

DWORD GlobalSize(HGLOBAL block) { return IsBlock(block) ? block->size : 0; }
