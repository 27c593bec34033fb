#pragma once
// Scene records live exactly as long as the scene they belong to: every record made while a
// scene is read goes into that scene's arena and is freed with it. Records made outside any scene
// (by tests, say) go into the program's own arena, freed when the program ends.
//
// A scene of a million objects makes some three million records, so the arena hands out room
// from large blocks of its own, one after the other, rather than asking the allocator for each
// record (whose bookkeeping would take a sixth of a small record again) and noting each in a
// list: only the records that own something (a destructor to run) are noted.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class Record_Arena {
  public:
    Record_Arena() = default;
    ~Record_Arena();
    Record_Arena(const Record_Arena&) = delete;
    Record_Arena& operator=(const Record_Arena&) = delete;

    // Room for bytes aligned to alignment (at most alignof(std::max_align_t)), freed with the
    // arena; null when there is no memory for it.
    void* Allocate(size_t bytes, size_t alignment);

    // A record of type T with args, made in the arena's room; null when there is no memory. Its
    // destructor, when it has one to run, runs with the arena's, newest record first.
    template <class T, class... Args>
    T* Make(Args&&... args) {
        void* room = Allocate(sizeof(T), alignof(T));
        if (room == nullptr) return nullptr;
        T* record = new (room) T(std::forward<Args>(args)...);
        if constexpr (!std::is_trivially_destructible_v<T>) {
            if (!Note(record, [](void* p) { static_cast<T*>(p)->~T(); })) {
                record->~T();
                return nullptr;
            }
        }
        return record;
    }
    // count records of type T, each value-initialised, side by side.
    template <class T>
    T* Make_Array(size_t count) {
        static_assert(std::is_trivially_destructible_v<T>, "arrays are of plain records");
        if (count > static_cast<size_t>(-1) / sizeof(T)) return nullptr;
        void* room = Allocate(count * sizeof(T), alignof(T));
        if (room == nullptr) return nullptr;
        T* records = static_cast<T*>(room);
        for (size_t i = 0; i < count; ++i) new (records + i) T();
        return records;
    }

    // Takes over a record made with new; it is deleted with the arena. False (the record still
    // the caller's) when there is no memory to note it.
    template <class T>
    bool Adopt(T* record) {
        return Note(record, [](void* p) { delete static_cast<T*>(p); });
    }

    // Under the address sanitizer every record is followed by bytes no one may touch, so that a
    // record written past its end is caught as it would be between separate allocations; each
    // record then also starts on the sanitizer's 8-byte granule, so that its guard is exact.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr size_t GUARD_BYTES = 16;
    static constexpr size_t LEAST_ALIGNMENT = 8;
#else
    static constexpr size_t GUARD_BYTES = 0;
    static constexpr size_t LEAST_ALIGNMENT = 1;
#endif

    // The records noted for destruction, and the bytes of room taken from the system.
    size_t Size() const {
        return entries_.size();
    }
    size_t Bytes_Held() const {
        return bytes_held_;
    }

  private:
    struct Entry {
        void* Record;
        void (*Destroy)(void*);
    };
    bool Note(void* record, void (*destroy)(void*));
    // A new block of size bytes, noted to be freed; null when there is no memory.
    char* New_Block(size_t size);

    std::vector<Entry> entries_;
    std::vector<void*> blocks_;
    char* next_ = nullptr;  // the free room of the newest block
    char* end_ = nullptr;
    size_t block_size_ = 0;  // of the next ordinary block
    size_t bytes_held_ = 0;
};

// The arena records go into on this thread now.
Record_Arena& Current_Arena();

// Makes an arena the current one on this thread for the scope's lifetime.
class Arena_Scope {
  public:
    explicit Arena_Scope(Record_Arena& arena);
    ~Arena_Scope();
    Arena_Scope(const Arena_Scope&) = delete;
    Arena_Scope& operator=(const Arena_Scope&) = delete;

  private:
    Record_Arena* previous_;
};
