// Global memory: a handle names a block that records its size; the block's
// address never moves, so the address from GlobalLock stays valid until
// GlobalFree whatever the lock count says.
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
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
    std::mutex lock;
    std::unordered_set<GlobalObject*> blocks;
    std::map<const char*, GlobalObject*> byAddress;  // start address -> block
};

GlobalHeap& Heap() {
    static GlobalHeap heap;
    return heap;
}

bool IsBlock(GlobalHeap& heap, GlobalObject* block) { return block && heap.blocks.count(block); }

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    if (bytes == 0 || bytes > MaxGlobalBlock) return nullptr;
    void* data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!data) return nullptr;
    auto* block = new GlobalObject{data, bytes, 0};
    GlobalHeap& heap = Heap();
    std::lock_guard guard(heap.lock);
    heap.blocks.insert(block);
    heap.byAddress[static_cast<const char*>(data)] = block;
    return block;
}

void* GlobalLock(HGLOBAL block) {
    GlobalHeap& heap = Heap();
    std::lock_guard guard(heap.lock);
    if (!IsBlock(heap, block)) return nullptr;
    ++block->locks;
    return block->data;
}

// TRUE while the block is still locked after this unlock.
BOOL GlobalUnlock(HGLOBAL block) {
    GlobalHeap& heap = Heap();
    std::lock_guard guard(heap.lock);
    if (!IsBlock(heap, block)) return FALSE;
    if (block->locks > 0) --block->locks;
    return block->locks > 0;
}

// The block that holds `address` (its start or any byte inside it).
HGLOBAL GlobalHandle(const void* address) {
    if (!address) return nullptr;
    GlobalHeap& heap = Heap();
    std::lock_guard guard(heap.lock);
    const char* at = static_cast<const char*>(address);
    auto next = heap.byAddress.upper_bound(at);
    if (next == heap.byAddress.begin()) return nullptr;
    GlobalObject* block = std::prev(next)->second;
    return at < static_cast<const char*>(block->data) + block->size ? block : nullptr;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    GlobalHeap& heap = Heap();
    std::lock_guard guard(heap.lock);
    if (!IsBlock(heap, block)) return block;
    heap.byAddress.erase(static_cast<const char*>(block->data));
    heap.blocks.erase(block);
    std::free(block->data);
    delete block;
    return nullptr;
}

DWORD GlobalSize(HGLOBAL block) {
    GlobalHeap& heap = Heap();
    std::lock_guard guard(heap.lock);
    return IsBlock(heap, block) ? block->size : 0;
}
