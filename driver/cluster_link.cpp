/*
 * Moves messages between process 0 and the others with nonblocking MPI calls that are tested
 * repeatedly, with short sleeps between the tests. On process 0 a message is probed, gets a
 * receive of its own and is handed out once whole, while orders go the other way one at a time.
 * The two sides fail differently: process 0 throws an error that marks the link Broken, but
 * Order_Inbox and Outbox end their process on the spot.
 */
#if HALVO_MPI

#include "driver/cluster_link.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace {

// Set by SIGTERM. A signal handler can only reach a flag of this kind; the waits read it.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void On_Stop_Signal(int) {
    stop_signal = 1;
}

// Messages a process other than 0 keeps on their way at once before it waits for the oldest.
constexpr size_t MOST_SENDING = 4;

}  // namespace

// The pause must stay below 1000000 microseconds, since nanosleep refuses a nanosecond part of a
// whole second or more. A signal may cut it short, which does no harm, as the callers test again.
void Nap(long microseconds) {
    const timespec pause{0, microseconds * 1000};
    nanosleep(&pause, nullptr);
}

// With a longest nap of 400 the naps run 50, 100, 200, 400, 400 until Reset.
void Naps::Take() {
    Nap(next_);
    next_ = std::min(next_ * 2, longest_);
}

void Catch_Stop_Signal() {
    std::signal(SIGTERM, On_Stop_Signal);
}

bool Cluster_Link::Stop_Asked() {
    return stop_signal != 0;
}

void Cluster_Link::Start_Receiving() {
    for (;;) {
        int flag = 0;
        MPI_Status status;
        Check(Mpi().Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, Mpi().World, &flag, &status));
        if (!flag) return;
        if (status.MPI_SOURCE <= 0 || status.MPI_SOURCE >= Size) throw Damaged_Message();
        int count = 0;
        Check(Mpi().Get_Count(&status, Mpi().Byte, &count));
        Incoming incoming;
        incoming.Source = status.MPI_SOURCE;
        incoming.Tag = status.MPI_TAG;
        if (!spare_bytes_.empty()) {
            incoming.Bytes.swap(spare_bytes_.back());
            spare_bytes_.pop_back();
        }
        incoming.Bytes.resize(static_cast<size_t>(count));
        incoming_.push_back(std::move(incoming));
        // The receive writes into the heap storage of these bytes, which stays put when incoming_
        // moves its entries to grow or erase. They must not be resized until the request is done.
        Incoming& posted = incoming_.back();
        // The receive names the message's process and tag, so it takes the message probed: a
        // process's earlier messages of that tag are taken by receives posted before.
        Check(Mpi().Irecv(posted.Bytes.data(), count, Mpi().Byte, posted.Source, posted.Tag,
                          Mpi().World, &posted.Request));
    }
}

bool Cluster_Link::Receive(Message& message) {
    Start_Receiving();
    // Marks of the last call are dropped. If process 1 has a long message still coming and a short
    // one behind it, the long one marks process 1, the short one is passed over untested, and a
    // whole message of process 2 can still be returned.
    std::fill(held_up_.begin(), held_up_.end(), 0);
    for (auto incoming = incoming_.begin(); incoming != incoming_.end(); ++incoming) {
        char& held_up = held_up_[static_cast<size_t>(incoming->Source)];
        if (held_up) continue;
        if (!incoming->Whole) {
            int done = 0;
            Check(Mpi().Test(&incoming->Request, &done, MPI_STATUS_IGNORE));
            incoming->Whole = done != 0;
        }
        if (!incoming->Whole) {
            held_up = 1;
            continue;
        }
        message.Source = incoming->Source;
        message.Tag = incoming->Tag;
        message.Bytes.swap(incoming->Bytes);
        spare_bytes_.push_back(std::move(incoming->Bytes));
        incoming_.erase(incoming);
        return true;
    }
    return false;
}

void Cluster_Link::Send_Order(int process, Order order) {
    MPI_Request request;
    Check(Mpi().Isend(order.Words, ORDER_WORDS, Mpi().Int32, process, TAG_ORDER, Mpi().World,
                      &request));
    // The send reads from order, which lives only as long as this call, so it has to finish before
    // the return.
    Wait(request);
}

void Cluster_Link::Wait(MPI_Request& request) {
    for (;;) {
        int done = 0;
        Check(Mpi().Test(&request, &done, MPI_STATUS_IGNORE));
        if (done) return;
        Check_Stop();
        Nap(20);
    }
}

Fatal_Error Cluster_Link::Stopped() {
    const int file_end = File_End;
    Broken = true;
    return Fatal_Error{Format_Text("\nA rendering process stopped; the file holds the lines "
                                   "before line %d. Resume with +c\n",
                                   file_end),
                       Message_Stream::Error, 1, true};
}

bool Order_Inbox::Next(Order& order) {
    if (!posted_) {
        // MPI writes into coming_ while posted_ is true, so the inbox must stay where it is in
        // memory until the receive is done.
        if (Mpi().Irecv(coming_.Words, ORDER_WORDS, Mpi().Int32, 0, TAG_ORDER, Mpi().World,
                        &request_) != MPI_SUCCESS) {
            std::_Exit(1);
        }
        posted_ = true;
    }
    int done = 0;
    if (Mpi().Test(&request_, &done, MPI_STATUS_IGNORE) != MPI_SUCCESS) std::_Exit(1);
    if (!done) return false;
    posted_ = false;
    order = coming_;
    return true;
}

Order Order_Inbox::Wait() {
    Naps naps(1000);
    Order order;
    while (!Next(order)) naps.Take();
    return order;
}

void Outbox::Send(Packer& out, int tag) {
    // Too many on their way: process 0 is slow to take them, and this one waits for it.
    while (sending_.size() >= MOST_SENDING && Busy()) Nap(20);
    Sending sending;
    if (!spare_.empty()) {
        sending.Bytes = std::move(spare_.back());
        spare_.pop_back();
    }
    std::swap(sending.Bytes, out);
    out.Clear();
    sending_.push_back(std::move(sending));
    Sending& sent = sending_.back();
    if (Mpi().Isend(sent.Bytes.Bytes().data(), static_cast<int>(sent.Bytes.Size()), Mpi().Byte, 0,
                    tag, Mpi().World, &sent.Request) != MPI_SUCCESS) {
        std::_Exit(1);
    }
}

bool Outbox::Busy() {
    // Messages to one process arrive in the order sent, so the oldest goes first.
    while (!sending_.empty()) {
        int done = 0;
        if (Mpi().Test(&sending_.front().Request, &done, MPI_STATUS_IGNORE) != MPI_SUCCESS)
            std::_Exit(1);
        // Finished messages ahead of this one have already been dropped, so sending_ may have
        // shrunk even when the answer is true, which is what lets Send go on.
        if (!done) return true;
        spare_.push_back(std::move(sending_.front().Bytes));
        spare_.back().Clear();
        sending_.erase(sending_.begin());
    }
    return false;
}

void Outbox::Flush() {
    while (Busy()) Nap(20);
}

#endif
