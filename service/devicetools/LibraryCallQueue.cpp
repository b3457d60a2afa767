#include "devicetools/LibraryCallQueue.h"

#include "shell/Logging.h"

#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace OndrixService {

struct LibraryCallQueue::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Call> calls;
    // Null once the queue is destroyed: deliveries are posted under the mutex, so none reaches a
    // receiver that is gone.
    QObject* receiver = nullptr;
    bool closing = false;
    bool calling = false;
    std::thread thread;

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return closing || !calls.empty(); });
            if (calls.empty())
                return;
            Call call = std::move(calls.front());
            calls.pop_front();
            calling = true;
            lock.unlock();
            Delivery delivery;
            try {
                delivery = call();
            } catch (...) {
                qCWarning(lcDeviceTools) << "a library call failed outside its own handling";
            }
            // Released here, not on the receiver's thread: what it holds may take time to let go.
            call = nullptr;
            lock.lock();
            calling = false;
            if (delivery && receiver != nullptr) {
                QMetaObject::invokeMethod(
                    receiver,
                    [delivery = std::move(delivery)] {
                        try {
                            delivery();
                        } catch (...) {
                            qCWarning(lcDeviceTools) << "a library call's result failed to arrive";
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
    }
};

LibraryCallQueue::LibraryCallQueue(QObject* receiver) : m_shared(std::make_shared<Shared>()) {
    m_shared->receiver = receiver;
}

LibraryCallQueue::~LibraryCallQueue() {
    bool calling = false;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->receiver = nullptr;
        m_shared->closing = true;
        m_shared->calls.clear();
        calling = m_shared->calling;
        m_shared->wake.notify_all();
    }
    if (!m_shared->thread.joinable())
        return;
    // An idle thread ends at once; one inside a library call is left to end with it.
    if (calling)
        m_shared->thread.detach();
    else
        m_shared->thread.join();
}

void LibraryCallQueue::post(Call call) {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->calls.push_back(std::move(call));
    if (!m_shared->thread.joinable()) {
        // The thread keeps the shared state alive for as long as it runs.
        m_shared->thread = std::thread([shared = m_shared] { shared->run(); });
    }
    m_shared->wake.notify_one();
}

} // namespace OndrixService
