#include "base/arena.h"

namespace {

Record_Arena& Program_Arena() {
    static Record_Arena arena;
    return arena;
}

thread_local Record_Arena* current_arena = nullptr;

}  // namespace

Record_Arena::~Record_Arena() {
    // Newest first, the reverse of the order they were made in.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        entry->Destroy(entry->Record);
}

bool Record_Arena::Note(void* record, void (*destroy)(void*)) {
    try {
        entries_.push_back(Entry{record, destroy});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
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
