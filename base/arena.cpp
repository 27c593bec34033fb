#include "base/arena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HALVO_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define HALVO_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define HALVO_POISON(address, size) ((void)(address), (void)(size))
#define HALVO_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

// Blocks start small, so that a small scene takes little, and double up to the largest; a
// request of more than a quarter of a block gets a block of its own.
constexpr size_t FIRST_BLOCK = 16 * 1024;
constexpr size_t LARGEST_BLOCK = 1024 * 1024;
constexpr size_t GUARD = Record_Arena::GUARD_BYTES;

Record_Arena& Program_Arena() {
    static Record_Arena arena;
    return arena;
}

thread_local Record_Arena* current_arena = nullptr;

char* Aligned(char* at, size_t alignment) {
    const auto address = reinterpret_cast<uintptr_t>(at);
    return at + ((alignment - address % alignment) % alignment);
}

}  // namespace

Record_Arena::~Record_Arena() {
    // Newest first, the reverse of the order they were made in.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        entry->Destroy(entry->Record);
    for (void* block : blocks_) std::free(block);
}

bool Record_Arena::Note(void* record, void (*destroy)(void*)) {
    try {
        entries_.push_back(Entry{record, destroy});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

char* Record_Arena::New_Block(size_t size) {
    try {
        blocks_.reserve(blocks_.size() + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    char* block = static_cast<char*>(std::malloc(size));
    if (block == nullptr) return nullptr;
    blocks_.push_back(block);
    bytes_held_ += size;
    HALVO_POISON(block, size);
    return block;
}

void* Record_Arena::Allocate(size_t bytes, size_t alignment) {
    if (bytes == 0) bytes = 1;
    // (Checked first: the sums below of a larger request would wrap round.)
    if (bytes > SIZE_MAX / 2) return nullptr;
    alignment = std::max(alignment, LEAST_ALIGNMENT);
    if (next_ != nullptr) {
        char* room = Aligned(next_, alignment);
        if (room <= end_ && static_cast<size_t>(end_ - room) >= bytes + GUARD) {
            next_ = room + bytes + GUARD;
            HALVO_UNPOISON(room, bytes);
            return room;
        }
    }
    const size_t wanted = bytes + alignment + GUARD;
    if (wanted > LARGEST_BLOCK / 4) {
        // The room left in the current block stays for the records after this one.
        char* block = New_Block(wanted);
        if (block == nullptr) return nullptr;
        char* room = Aligned(block, alignment);
        HALVO_UNPOISON(room, bytes);
        return room;
    }
    block_size_ = block_size_ == 0 ? FIRST_BLOCK : std::min(2 * block_size_, LARGEST_BLOCK);
    const size_t size = std::max(block_size_, wanted);
    char* block = New_Block(size);
    if (block == nullptr) return nullptr;
    char* room = Aligned(block, alignment);
    next_ = room + bytes + GUARD;
    end_ = block + size;
    HALVO_UNPOISON(room, bytes);
    return room;
}

Record_Arena& Current_Arena() {
    return current_arena != nullptr ? *current_arena : Program_Arena();
}

Arena_Scope::Arena_Scope(Record_Arena& arena) : previous_(current_arena) {
    current_arena = &arena;
}

Arena_Scope::~Arena_Scope() {
    current_arena = previous_;
}
