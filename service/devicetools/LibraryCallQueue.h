#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace OndrixService {

// A model's calls into a library that may block (a server request, a device's update), run one at
// a time, in order, on a thread of the queue's own; what a call returns is run afterwards on the
// thread of the receiver, so a model's state changes only there. A call cannot be interrupted:
// the library's own time-outs bound it, and a model that no longer wants its result drops it.
//
// Destroying the queue drops the calls not begun and every result. A call still running then ends
// on its thread, which is left to finish it instead of being waited for, so that closing a page
// never waits for a server; what the call holds (library objects, which are never unloaded) is
// released there.
class LibraryCallQueue {
public:
    // What runs on the receiver's thread once a call has returned.
    using Delivery = std::function<void()>;
    using Call = std::function<Delivery()>;

    explicit LibraryCallQueue(QObject* receiver);
    ~LibraryCallQueue();
    LibraryCallQueue(const LibraryCallQueue&) = delete;
    LibraryCallQueue& operator=(const LibraryCallQueue&) = delete;

    // Queues the call; its delivery, when not empty, is posted to the receiver. Exceptions of
    // either are caught and dropped: a call turns its failures into what it delivers.
    void post(Call call);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace OndrixService
