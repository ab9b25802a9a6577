#include "core/report/PdfStreamPacker.h"

#include "core/report/PdfTokenReader.h"

#include <QBuffer>
#include <QByteArrayView>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>
#include <zlib.h>

namespace kelvara {

// Streams compressed while the file was written, by where their data start.
struct PdfStreamPacker::Ahead {
    struct Packed {
        qsizetype to = 0;
        QByteArray bytes;
    };
    std::unordered_map<qsizetype, Packed> byStart;
};

namespace {

// One object of the file, from its number to the start of the next one.
struct Span {
    qint64 number = 0;
    qsizetype from = 0;
    qsizetype to = 0;
};

// A stream to compress: where its data lie, the object holding its length, and what it becomes.
struct Job {
    size_t span = 0;
    qsizetype dataFrom = 0;
    qsizetype dataTo = 0;
    qint64 lengthObject = 0;
    QByteArray packed;
    qsizetype packedSize = 0;
    bool done = false;
};

// The zlib header and a first block of stored data: what a compressor at level 0 writes.
bool isStored(QByteArrayView data)
{
    if (data.size() < 3)
        return false;
    const auto cmf = uchar(data[0]);
    const auto flg = uchar(data[1]);
    return (cmf & 0x0f) == 8 && (cmf * 256 + flg) % 31 == 0 && !(flg & 0x20) && (uchar(data[2]) & 0x06) == 0;
}

// The stream's data inflated and compressed again at the fastest level; empty when they do not
// inflate. Stored data are never larger inflated than as they are.
QByteArray repack(QByteArrayView data)
{
    QByteArray raw(data.size(), Qt::Uninitialized);
    z_stream in{};
    if (inflateInit(&in) != Z_OK)
        return {};
    in.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    in.avail_in = uInt(data.size());
    in.next_out = reinterpret_cast<Bytef*>(raw.data());
    in.avail_out = uInt(raw.size());
    const int result = inflate(&in, Z_FINISH);
    const qsizetype rawSize = qsizetype(in.total_out);
    inflateEnd(&in);
    if (result != Z_STREAM_END)
        return {};
    // Set up with deflateInit2() and zlib's defaults: the program's own deflateInit() picks the level
    // by the thread's PdfCompressionScope.
    z_stream out{};
    if (deflateInit2(&out, 1, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray packed(qsizetype(deflateBound(&out, uLong(rawSize))), Qt::Uninitialized);
    out.next_in = reinterpret_cast<Bytef*>(raw.data());
    out.avail_in = uInt(rawSize);
    out.next_out = reinterpret_cast<Bytef*>(packed.data());
    out.avail_out = uInt(packed.size());
    const int packing = deflate(&out, Z_FINISH);
    const qsizetype packedSize = qsizetype(out.total_out);
    deflateEnd(&out);
    if (packing != Z_STREAM_END)
        return {};
    packed.truncate(packedSize);
    return packed;
}

// The stream of the object in `span`, when it is one this packs.
std::optional<Job> streamOf(QByteArrayView data, const Span& span, size_t index)
{
    const QByteArrayView object = data.sliced(span.from, span.to - span.from);
    PdfTokenReader header(object);
    if (header.number() != span.number || !header.number() || !header.word("obj") || !header.word("<<"))
        return std::nullopt;
    const qsizetype keyword = object.indexOf(QByteArrayView("stream"), header.pos());
    if (keyword < 0)
        return std::nullopt;
    qsizetype close = keyword;
    while (close > 0 && isPdfWhite(object[close - 1]))
        --close;
    if (close < 2 || object.sliced(close - 2, 2) != QByteArrayView(">>"))
        return std::nullopt;
    const QByteArrayView dictionary = object.sliced(header.pos(), close - 2 - header.pos());
    if (!dictionary.contains(QByteArrayView("/Filter /FlateDecode")) ||
        dictionary.contains(QByteArrayView("/DecodeParms")) || dictionary.contains(QByteArrayView("[")))
        return std::nullopt;
    const qsizetype lengthAt = dictionary.indexOf(QByteArrayView("/Length "));
    if (lengthAt < 0)
        return std::nullopt;
    PdfTokenReader length(dictionary, lengthAt + 8);
    const auto lengthObject = length.number();
    const auto lengthGeneration = length.number();
    if (!lengthObject || !lengthGeneration || !length.word("R"))
        return std::nullopt;
    qsizetype start = keyword + 6;
    if (start < object.size() && object[start] == '\r')
        ++start;
    if (start >= object.size() || object[start] != '\n')
        return std::nullopt;
    ++start;
    Job job;
    job.span = index;
    job.dataFrom = span.from + start;
    job.lengthObject = *lengthObject;
    return job;
}

// A value for each object number. The writer numbers its objects from 1 without gaps, so a plain
// table holds them; numbers spread wider go to a hash table.
class ByNumber {
public:
    static constexpr qint64 none = -1;

    ByNumber(qint64 largest, size_t count)
        : m_dense(largest >= 0 && largest <= qint64(count) * 4 + 1024)
    {
        if (m_dense)
            m_table.assign(size_t(largest) + 1, none);
    }

    void set(qint64 number, qint64 value)
    {
        if (m_dense)
            m_table[size_t(number)] = value;
        else
            m_sparse[number] = value;
    }

    qint64 get(qint64 number) const
    {
        if (m_dense)
            return number >= 0 && number < qint64(m_table.size()) ? m_table[size_t(number)] : none;
        const auto found = m_sparse.find(number);
        return found == m_sparse.end() ? none : found->second;
    }

private:
    bool m_dense;
    std::vector<qint64> m_table;
    std::unordered_map<qint64, qint64> m_sparse;
};

// Where the packed file is assembled: a buffer of its own, or the written file itself from its start,
// when every piece lands no later than where it is read from.
class Output {
public:
    Output(QByteArray* inPlace, qsizetype reserve)
        : m_inPlace(inPlace)
    {
        if (!m_inPlace)
            m_own.reserve(reserve);
    }

    void append(const char* bytes, qsizetype size)
    {
        if (!m_inPlace) {
            m_own.append(bytes, size);
            return;
        }
        if (m_at + size > m_inPlace->size())
            m_inPlace->resize(m_at + size);
        std::memmove(m_inPlace->data() + m_at, bytes, size_t(size));
        m_at += size;
    }
    void append(QByteArrayView bytes) { append(bytes.data(), bytes.size()); }
    void append(char byte) { append(&byte, 1); }
    void skip(qsizetype size) { m_at += size; } // in place: the bytes are there already

    qsizetype size() const { return m_inPlace ? m_at : m_own.size(); }

    QByteArray take()
    {
        if (!m_inPlace)
            return std::move(m_own);
        m_inPlace->truncate(m_at);
        // The written file's pages beyond the packed one go back to the system.
        m_inPlace->squeeze();
        return std::move(*m_inPlace);
    }

private:
    QByteArray* m_inPlace;
    QByteArray m_own;
    qsizetype m_at = 0;
};

void appendNumber(Output& out, qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

// One line of the cross-reference table: "0000012345 00000 n \n".
void appendXrefLine(Output& out, qint64 offset, int generation, char type)
{
    if (offset < 0 || offset > 9999999999 || generation < 0 || generation > 99999) {
        char wide[64];
        const int size = std::snprintf(wide, sizeof wide, "%010lld %05d %c \n",
                                       static_cast<long long>(offset), generation, type);
        out.append(wide, std::min(size, 20));
        return;
    }
    char line[20];
    for (int i = 9; i >= 0; --i, offset /= 10)
        line[i] = char('0' + offset % 10);
    line[10] = ' ';
    for (int i = 15; i >= 11; --i, generation /= 10)
        line[i] = char('0' + generation % 10);
    line[16] = ' ';
    line[17] = type;
    line[18] = ' ';
    line[19] = '\n';
    out.append(line, 20);
}

// With `inPlace` (the same array as `pdf`), the packed file is written over it when it can be.
QByteArray packWith(const QByteArray& pdf, PdfStreamPacker::Ahead* ahead, QByteArray* inPlace)
{
    const QByteArrayView data(pdf);
    const auto crossReference = PdfCrossReference::read(data);
    if (!crossReference)
        return pdf;
    const qsizetype startxref = crossReference->startxref;
    const std::optional<qint64> xrefAt = crossReference->tableAt;
    const qsizetype trailerAt = crossReference->trailerAt;
    const std::vector<PdfXrefEntry>& entries = crossReference->entries;

    // The objects in the order they lie in the file, each up to the next.
    std::vector<Span> spans;
    spans.reserve(entries.size());
    for (const PdfXrefEntry& entry : entries) {
        if (entry.type != 'n')
            continue;
        if (entry.offset <= 0 || entry.offset >= *xrefAt)
            return pdf;
        spans.push_back({entry.number, qsizetype(entry.offset), 0});
    }
    if (spans.empty())
        return pdf;
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    for (size_t i = 0; i < spans.size(); ++i) {
        spans[i].to = i + 1 < spans.size() ? spans[i + 1].from : qsizetype(*xrefAt);
        if (spans[i].to <= spans[i].from)
            return pdf;
    }
    qint64 largest = 0;
    for (const PdfXrefEntry& entry : entries)
        largest = std::max(largest, entry.number);
    ByNumber spanOf(largest, entries.size());
    for (size_t i = 0; i < spans.size(); ++i)
        spanOf.set(spans[i].number, qint64(i));

    // Each stream's length is read from its length object, and its data must end there.
    std::vector<Job> jobs;
    ByNumber jobOfLength(largest, entries.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        std::optional<Job> job = streamOf(data, spans[i], i);
        if (!job || jobOfLength.get(job->lengthObject) != ByNumber::none)
            continue;
        const qint64 lengthSpan = spanOf.get(job->lengthObject);
        if (lengthSpan == ByNumber::none)
            continue;
        const Span& holder = spans[size_t(lengthSpan)];
        PdfTokenReader value(data.sliced(holder.from, holder.to - holder.from));
        if (value.number() != job->lengthObject || !value.number() || !value.word("obj"))
            continue;
        const auto bytes = value.number();
        if (!bytes || !value.word("endobj"))
            continue;
        job->dataTo = job->dataFrom + qsizetype(*bytes);
        if (job->dataTo > spans[i].to)
            continue;
        PdfTokenReader end(data, job->dataTo);
        if (!end.word("endstream") || !isStored(data.sliced(job->dataFrom, job->dataTo - job->dataFrom)))
            continue;
        jobOfLength.set(job->lengthObject, qint64(jobs.size()));
        jobs.push_back(std::move(*job));
    }
    if (jobs.empty())
        return pdf;

    // Those compressed while the file was written are taken as they are: the same data give the same
    // bytes. Of the others, the largest first, so no thread is left with a big one at the end.
    std::vector<size_t> order;
    order.reserve(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        Job& job = jobs[i];
        if (ahead) {
            const auto packed = ahead->byStart.find(job.dataFrom);
            if (packed != ahead->byStart.end() && packed->second.to == job.dataTo) {
                job.packed = std::move(packed->second.bytes);
                job.packedSize = job.packed.size();
                job.done = true;
                continue;
            }
        }
        order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return jobs[a].dataTo - jobs[a].dataFrom > jobs[b].dataTo - jobs[b].dataFrom;
    });
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next.fetch_add(1); i < order.size(); i = next.fetch_add(1)) {
            Job& job = jobs[order[i]];
            job.packed = repack(data.sliced(job.dataFrom, job.dataTo - job.dataFrom));
            job.packedSize = job.packed.size();
            job.done = !job.packed.isEmpty();
        }
    };
    const size_t threads =
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), order.size() / 8 + 1);
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();

    std::vector<Job*> jobOfSpan(spans.size(), nullptr);
    for (Job& job : jobs) {
        if (job.done)
            jobOfSpan[job.span] = &job;
    }
    qsizetype packedBytes = 0;
    for (const Job& job : jobs)
        packedBytes += job.packed.size() - (job.dataTo - job.dataFrom);
    const auto lengthText = [](qint64 number, qint64 value) {
        char digits[48];
        return std::snprintf(digits, sizeof digits, "%lld 0 obj\n%lld\nendobj\n",
                             static_cast<long long>(number), static_cast<long long>(value));
    };
    // In place only when nothing grows: each packed stream and its length no longer than before.
    bool fits = inPlace != nullptr;
    for (size_t i = 0; fits && i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        if (!job.done)
            continue;
        const Span& holder = spans[size_t(spanOf.get(job.lengthObject))];
        fits = job.packedSize <= job.dataTo - job.dataFrom &&
               lengthText(job.lengthObject, job.packedSize) <= holder.to - holder.from;
    }
    // The trailer is read before the table is written, perhaps over it.
    const QByteArray trailer = data.sliced(trailerAt, startxref - trailerAt).toByteArray();
    Output out(fits ? inPlace : nullptr, pdf.size() + packedBytes + qsizetype(entries.size()) * 20 + 1024);
    if (fits)
        out.skip(spans.front().from);
    else
        out.append(data.first(spans.front().from));
    ByNumber moved(largest, entries.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        const Span& span = spans[i];
        moved.set(span.number, out.size());
        if (Job* job = jobOfSpan[i]) {
            out.append(data.sliced(span.from, job->dataFrom - span.from));
            out.append(job->packed);
            out.append(data.sliced(job->dataTo, span.to - job->dataTo));
            // Its length is all that is needed of it now: the file is not held twice.
            job->packed = QByteArray();
            continue;
        }
        const qint64 length = jobOfLength.get(span.number);
        if (length != ByNumber::none && jobs[size_t(length)].done) {
            appendNumber(out, span.number);
            out.append(" 0 obj\n");
            appendNumber(out, jobs[size_t(length)].packedSize);
            out.append("\nendobj\n");
            continue;
        }
        out.append(data.sliced(span.from, span.to - span.from));
    }

    const qint64 newXref = out.size();
    out.append("xref\n");
    // One subsection per run of numbered objects, as they were.
    for (size_t run = 0; run < entries.size();) {
        size_t end = run + 1;
        while (end < entries.size() && entries[end].number == entries[end - 1].number + 1)
            ++end;
        appendNumber(out, entries[run].number);
        out.append(' ');
        appendNumber(out, qint64(end - run));
        out.append('\n');
        for (size_t i = run; i < end; ++i) {
            const PdfXrefEntry& entry = entries[i];
            const qint64 offset =
                entry.type == 'n' ? std::max<qint64>(moved.get(entry.number), 0) : entry.offset;
            appendXrefLine(out, offset, entry.generation, entry.type);
        }
        run = end;
    }
    out.append(trailer);
    out.append("startxref\n");
    appendNumber(out, newXref);
    out.append(" \n%%EOF\n");
    return out.take();
}

} // namespace

// The buffer the writer writes through. After each write it follows the file from one "stream" keyword
// to the next, reading a stored stream's blocks to where its data end; each whole one goes, copied, to
// the compressing threads. Anything it misreads costs only time: pack() takes a stream compressed
// here only for the very same bytes.
class PdfStreamPacker::Device : public QBuffer {
public:
    explicit Device(QByteArray* pdf)
        : QBuffer(pdf)
        , m_pdf(pdf)
    {
        open(QIODevice::WriteOnly);
        // The writing thread paints; the others compress.
        const unsigned helpers = std::max(1u, std::thread::hardware_concurrency()) - 1;
        for (unsigned i = 0; i < std::max(1u, helpers); ++i)
            m_threads.emplace_back([this] { compress(); });
    }

    ~Device() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_tasks.clear();
        }
        stop();
    }

    // The streams compressed, once every one handed over is done.
    Ahead finish()
    {
        stop();
        if (m_outOfOrder)
            return {};
        m_packed = int(m_ahead.byStart.size());
        return std::move(m_ahead);
    }

    int packed() const { return m_packed; }
    QByteArray* buffer() const { return m_pdf; }

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        m_outOfOrder = m_outOfOrder || pos() != m_pdf->size();
        const qint64 written = QBuffer::writeData(data, size);
        if (!m_outOfOrder)
            follow();
        return written;
    }

private:
    struct Task {
        qsizetype from = 0;
        qsizetype to = 0;
        QByteArray stored;
    };

    void follow()
    {
        const QByteArrayView data(*m_pdf);
        const qsizetype size = data.size();
        const auto byte = [&](qsizetype at) { return uint(uchar(data[at])); };
        for (;;) {
            if (!m_inStream) {
                const qsizetype keyword = data.indexOf(QByteArrayView("stream"), m_scanAt);
                if (keyword < 0) {
                    m_scanAt = std::max(m_scanAt, size - 5); // a keyword cut by the end of a write
                    return;
                }
                qsizetype start = keyword + 6;
                if (start + 1 >= size) {
                    m_scanAt = keyword;
                    return;
                }
                m_scanAt = start;
                if (keyword > 0 && data[keyword - 1] == 'd') // endstream
                    continue;
                if (data[start] == '\r')
                    ++start;
                if (data[start] != '\n')
                    continue;
                m_inStream = true;
                m_streamFrom = m_cursor = start + 1;
                m_streamEnd = -1;
                m_headerRead = false;
            }
            if (!m_headerRead) {
                if (m_cursor + 2 > size)
                    return;
                const uint cmf = byte(m_cursor);
                const uint flg = byte(m_cursor + 1);
                if ((cmf & 0x0f) != 8 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20)) {
                    m_inStream = false;
                    continue;
                }
                m_cursor += 2;
                m_headerRead = true;
            }
            // Stored blocks: a byte holding only the last-block bit, the length, its complement.
            while (m_streamEnd < 0) {
                if (m_cursor + 5 > size)
                    return;
                const uint head = byte(m_cursor);
                const uint length = byte(m_cursor + 1) | byte(m_cursor + 2) << 8;
                const uint complement = byte(m_cursor + 3) | byte(m_cursor + 4) << 8;
                if ((head & ~1u) != 0 || (length ^ complement) != 0xFFFF) {
                    m_inStream = false;
                    break;
                }
                m_cursor += 5 + length;
                if (head & 1)
                    m_streamEnd = m_cursor + 4; // and the checksum
            }
            if (!m_inStream)
                continue;
            if (m_streamEnd > size)
                return;
            {
                const std::lock_guard lock(m_mutex);
                m_tasks.push_back({m_streamFrom, m_streamEnd,
                                   data.sliced(m_streamFrom, m_streamEnd - m_streamFrom).toByteArray()});
            }
            m_wake.notify_one();
            m_inStream = false;
            m_scanAt = m_streamEnd;
        }
    }

    void compress()
    {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
                if (m_tasks.empty())
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            QByteArray packed = repack(task.stored);
            task.stored = QByteArray();
            if (packed.isEmpty())
                continue;
            const std::lock_guard lock(m_mutex);
            m_ahead.byStart[task.from] = {task.to, std::move(packed)};
        }
    }

    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    QByteArray* m_pdf;
    qsizetype m_scanAt = 0;
    bool m_inStream = false;
    bool m_headerRead = false;
    qsizetype m_streamFrom = 0;
    qsizetype m_cursor = 0;
    qsizetype m_streamEnd = -1;
    bool m_outOfOrder = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
    Ahead m_ahead;
    int m_packed = 0;
};

PdfStreamPacker::PdfStreamPacker(QByteArray* pdf)
    : m_device(std::make_unique<Device>(pdf))
{
}

PdfStreamPacker::~PdfStreamPacker() = default;

QIODevice* PdfStreamPacker::device()
{
    return m_device.get();
}

QByteArray PdfStreamPacker::finish()
{
    Ahead ahead = m_device->finish();
    m_device->close();
    // The written file is packed over itself: it is not needed after.
    return packWith(*m_device->buffer(), &ahead, m_device->buffer());
}

int PdfStreamPacker::packedAhead() const
{
    return m_device->packed();
}

QByteArray PdfStreamPacker::pack(const QByteArray& pdf)
{
    return packWith(pdf, nullptr, nullptr);
}

} // namespace kelvara
