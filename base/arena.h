#pragma once
// Scene records live exactly as long as the scene they belong to: every record made while a
// scene is read goes into that scene's arena and is freed with it. Records made outside any scene
// (by tests, say) go into the program's own arena, freed when the program ends.

#include <cstddef>
#include <new>
#include <vector>

class Record_Arena {
  public:
    Record_Arena() = default;
    ~Record_Arena();
    Record_Arena(const Record_Arena&) = delete;
    Record_Arena& operator=(const Record_Arena&) = delete;

    // Takes the record over; it is deleted with the arena. False (the record still the caller's)
    // when there is no memory to note it.
    template <class T>
    bool Adopt(T* record) {
        return Note(record, [](void* p) { delete static_cast<T*>(p); });
    }
    template <class T>
    bool Adopt_Array(T* records) {
        return Note(records, [](void* p) { delete[] static_cast<T*>(p); });
    }
    size_t Size() const { return entries_.size(); }

  private:
    struct Entry {
        void* Record;
        void (*Destroy)(void*);
    };
    bool Note(void* record, void (*destroy)(void*));
    std::vector<Entry> entries_;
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
