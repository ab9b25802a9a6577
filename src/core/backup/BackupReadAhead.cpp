/*
 * Runs the stream reader on a worker thread and replays its callbacks, in order, to the real sink
 * on the calling thread. Forwarder turns each Sink call into an Event and pushes it onto a bounded
 * Queue, and run() pops events and calls the sink with them. Once the queue is full, push() blocks
 * the reader until the sink catches up. If the sink throws, the Join guard stops the queue: a
 * blocked push() then throws Stopped, the reader's thread unwinds, and it is joined before the
 * exception leaves run().
 */
#include "core/backup/BackupReadAhead.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kelvara {

using BackupJson::Json;

namespace {

// Batches the reader may hold ready before it waits for the sink.
constexpr size_t kBatchesAhead = 4;

struct Event {
    enum class Kind { header, beginProject, rows, endProject, end };
    Kind kind;
    Json first;
    Json second;
    BackupRowBatch batch;
    qint64 count = 0;
};

// Thrown on the reader's thread to end it once the sink has failed.
struct Stopped {};

class Queue {
public:
    void push(Event event)
    {
        std::unique_lock lock(m_mutex);
        // The bound counts every kind of event, not only row batches. A stop also wakes this wait,
        // so a reader blocked on a full queue cannot outlive a failed sink.
        m_room.wait(lock, [&] { return m_stopped || m_events.size() < kBatchesAhead; });
        // Throwing unwinds the whole reader call stack at once; the thread's catch-all turns it
        // into a failed read.
        if (m_stopped)
            throw Stopped();
        m_events.push_back(std::move(event));
        m_ready.notify_one();
    }

    // The next event, or nothing once the reader has finished (`finishedWell` tells how).
    bool pop(Event& event, bool& finishedWell)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_events.empty() || m_finished; });
        // Events queued before finish() are all still handed out; the end is reported only once
        // the queue is empty.
        if (m_events.empty()) {
            finishedWell = m_finishedWell;
            return false;
        }
        event = std::move(m_events.front());
        m_events.pop_front();
        // A slot is free now, so a reader blocked in push() can go on.
        m_room.notify_one();
        return true;
    }

    // Called once from the reader's thread, whether read() returned or threw; without it, pop()
    // would wait forever.
    void finish(bool well)
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_finishedWell = well;
        m_ready.notify_one();
    }

    // Runs on every exit from run(); after a normal finish the reader has already ended, so it
    // changes nothing.
    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_room.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::condition_variable m_ready;
    std::deque<Event> m_events;
    bool m_finished = false;
    bool m_finishedWell = false;
    bool m_stopped = false;
};

class Forwarder : public BackupStreamReader::Sink {
public:
    explicit Forwarder(Queue& queue)
        : m_queue(queue)
    {
    }

    void header(const Json& members) override { m_queue.push({Event::Kind::header, members, {}, {}, 0}); }
    void beginProject(const Json& project, const Json& nodes) override
    {
        m_queue.push({Event::Kind::beginProject, project, nodes, {}, 0});
    }
    void rows(BackupRowBatch& batch) override
    {
        // The batch's content moves into the event, and the reader clears the batch after this
        // call.
        m_queue.push({Event::Kind::rows, {}, {}, std::move(batch), 0});
    }
    void endProject() override { m_queue.push({Event::Kind::endProject, {}, {}, {}, 0}); }
    void end(qint64 projectCount) override { m_queue.push({Event::Kind::end, {}, {}, {}, projectCount}); }

private:
    Queue& m_queue;
};

} // namespace

bool BackupReadAhead::read(std::string_view text, std::vector<std::string> rowMembers,
                           BackupStreamReader::Sink& sink, BackupStreamReader::Stop* fault)
{
    return run(
        [&](BackupStreamReader::Sink& forwarder, BackupStreamReader::Stop& found) {
            // Runs on the reader's thread. The references captured here stay valid because run()
            // joins that thread before it returns.
            BackupStreamReader reader(text, std::move(rowMembers));
            const bool well = reader.read(forwarder);
            found = reader.stop();
            return well;
        },
        sink, fault);
}

bool BackupReadAhead::read(BackupJsonReader::Source source, std::vector<std::string> rowMembers,
                           BackupStreamReader::Sink& sink, BackupStreamReader::Stop* fault)
{
    return run(
        [&](BackupStreamReader::Sink& forwarder, BackupStreamReader::Stop& found) {
            BackupStreamReader reader(std::move(source), std::move(rowMembers));
            const bool well = reader.read(forwarder);
            found = reader.stop();
            return well;
        },
        sink, fault);
}

bool BackupReadAhead::run(
    const std::function<bool(BackupStreamReader::Sink&, BackupStreamReader::Stop&)>& read,
    BackupStreamReader::Sink& sink, BackupStreamReader::Stop* fault)
{
    Queue queue;
    BackupStreamReader::Stop found;
    std::thread reader([&queue, &read, &found] {
        bool well = false;
        try {
            Forwarder forwarder(queue);
            well = read(forwarder, found);
        } catch (...) {
            // stopped by the sink's failure, or out of memory: either way not read
        }
        // Reached after success, failure or any exception, so the consumer's loop always ends.
        queue.finish(well);
    });
    // The reader's thread ends before this returns, however it returns.
    struct Join {
        Queue& queue;
        std::thread& thread;
        ~Join()
        {
            // Stop comes before join: a reader blocked in push() on a full queue would otherwise
            // never wake, and join() would hang.
            queue.stop();
            thread.join();
        }
    } join{queue, reader};

    Event event;
    bool well = false;
    const auto tellFault = [&] {
        if (fault)
            *fault = found;
    };
    // Ends once the reader has finished and every queued event has been delivered. A throwing sink
    // leaves the loop early.
    while (queue.pop(event, well)) {
        switch (event.kind) {
        case Event::Kind::header:
            sink.header(event.first);
            break;
        case Event::Kind::beginProject:
            sink.beginProject(event.first, event.second);
            break;
        case Event::Kind::rows:
            // The sink may move from event.batch; the next pop() overwrites the event anyway.
            sink.rows(event.batch);
            break;
        case Event::Kind::endProject:
            sink.endProject();
            break;
        case Event::Kind::end:
            sink.end(event.count);
            break;
        }
    }
    // The reader's thread has set `found` before it finished (pop returned false after that).
    tellFault();
    return well;
}

} // namespace kelvara
