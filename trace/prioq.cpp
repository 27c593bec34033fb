// The queue pool and its heap. Entries are whole Intersection records, copied on every insertion,
// exchange and removal, so a queue never points into the scene's own memory.

#include "trace/prioq.h"

#include <new>
#include <utility>

#include "base/fatal_error.h"

namespace {

// Restores the heap order around position. The downward step looks at the children only while
// they lie below the capacity and within the entries held; of two children of equal depth the
// right one is taken. The upward step always follows. Entries of equal depth are never
// exchanged, so the first of several equal depths to reach the top stays there.
void Sift(Prioq* queue, int position) {
    Intersection* heap = queue->Heap;
    int child = 2 * position;
    if (child < queue->Capacity && child <= queue->Count) {
        if (child + 1 <= queue->Count && heap[child + 1].Depth <= heap[child].Depth) ++child;
        if (heap[child].Depth < heap[position].Depth) {
            std::swap(heap[child], heap[position]);
            Sift(queue, child);
        }
    }
    if (position >= 2 && heap[position / 2].Depth > heap[position].Depth) {
        std::swap(heap[position / 2], heap[position]);
        Sift(queue, position / 2);
    }
}

}  // namespace

Queue_Pool::~Queue_Pool() {
    delete[] Storage;
    delete[] Entries;
}

void Initialise_Queues(Queue_Pool& pool) {
    delete[] pool.Storage;
    delete[] pool.Entries;
    pool.Free = nullptr;
    pool.Entries = nullptr;
    pool.Storage = new (std::nothrow) Prioq[QUEUE_POOL_SIZE];
    if (pool.Storage == nullptr) throw Fatal("\nCannot allocate queues");
    pool.Entries = new (std::nothrow) Intersection[QUEUE_POOL_SIZE * QUEUE_ENTRIES];
    if (pool.Entries == nullptr) throw Fatal("\nCannot allocate queue entries");
    Reclaim_Queues(pool);
}

void Reclaim_Queues(Queue_Pool& pool) {
    pool.Free = nullptr;
    if (pool.Storage == nullptr || pool.Entries == nullptr) return;
    for (int i = 0; i < QUEUE_POOL_SIZE; ++i) {
        Prioq* queue = &pool.Storage[i];
        queue->Heap = &pool.Entries[i * QUEUE_ENTRIES];
        queue->Next_Free = pool.Free;
        pool.Free = queue;
    }
}

void Out_Of_Queues() {
    throw Fatal("\nOut of prioqs");
}

void Queue_Insert(Prioq* queue, const Intersection& hit) {
    // A full queue keeps its count, so the new entry replaces whatever sat in the last position.
    ++queue->Count;
    if (queue->Count >= queue->Capacity) --queue->Count;
    queue->Heap[queue->Count] = hit;
    Sift(queue, queue->Count);
}

void Queue_Remove_Top(Prioq* queue) {
    // Guarded so that a stray call on an empty queue cannot wrap the unsigned count.
    if (queue->Count == 0) return;
    queue->Heap[1] = queue->Heap[queue->Count];
    --queue->Count;
    Sift(queue, 1);
}
