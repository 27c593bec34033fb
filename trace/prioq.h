#pragma once
// The pool of 32 small priority queues in which hits are collected nearest first. The pool is
// allocated once before rendering; queues are taken and given back last-in first-out around each
// collection, so nesting of composites and CSG intersections is limited by the pool.

#include <cstdint>

#include "trace/scene_model.h"

constexpr int QUEUE_POOL_SIZE = 32;
constexpr int QUEUE_ENTRIES = 32;  // heap slots, slot 0 unused

struct Prioq {
    Prioq* Next_Free = nullptr;
    Intersection* Heap = nullptr;  // QUEUE_ENTRIES slots of the pool's entry block; 1-based heap
                                   // ordered by Depth
    uint16_t Count = 0;
    uint16_t Capacity = 0;  // requested size if below 32, else 31; holds at most Capacity - 1
};

struct Queue_Pool {
    Prioq* Free = nullptr;
    Prioq* Storage = nullptr;         // all 32 queue headers, owned
    Intersection* Entries = nullptr;  // their heaps, QUEUE_ENTRIES each, owned
    Queue_Pool() = default;
    Queue_Pool(const Queue_Pool&) = delete;
    Queue_Pool& operator=(const Queue_Pool&) = delete;
    ~Queue_Pool();
};

// Builds the pool; "\nCannot allocate queues" or "\nCannot allocate queue entries" when memory
// runs out.
void Initialise_Queues(Queue_Pool& pool);
// Gives every queue back to the pool, as Initialise_Queues left it, without allocating: after a
// trace that failed part way, which may have kept queues.
void Reclaim_Queues(Queue_Pool& pool);
// Ends the run with "\nOut of prioqs"; kept out of line so the hot path below stays small.
[[noreturn]] void Out_Of_Queues();

// The most recently released queue, emptied; "\nOut of prioqs" when all 32 are in use. The
// capacity is size when below 32, else 31; a size below 0 counts as 0 (a queue that holds nothing).
// Every object test of every ray takes and gives back queues, so both are inline.
inline Prioq* Get_Queue(Queue_Pool& pool, int size) {
    Prioq* queue = pool.Free;
    if (queue == nullptr) Out_Of_Queues();
    pool.Free = queue->Next_Free;
    queue->Next_Free = nullptr;
    // A negative size would make an unsigned capacity that lets the heap run past its storage.
    if (size < 0) size = 0;
    queue->Capacity = static_cast<uint16_t>(size < QUEUE_ENTRIES ? size : QUEUE_ENTRIES - 1);
    queue->Count = 0;
    return queue;
}
inline void Release_Queue(Queue_Pool& pool, Prioq* queue) {
    queue->Next_Free = pool.Free;
    pool.Free = queue;
}
// Copies the hit in. A full queue overwrites its last heap position instead of growing.
void Queue_Insert(Prioq* queue, const Intersection& hit);
// The nearest entry, left in the queue, or null when empty.
inline const Intersection* Queue_Top(const Prioq* queue) {
    return queue->Count >= 1 ? &queue->Heap[1] : nullptr;
}
// Drops the nearest entry; the queue must not be empty.
void Queue_Remove_Top(Prioq* queue);
