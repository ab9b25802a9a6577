#include "core/backup/BackupFileBytes.h"

#include <cstdlib>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace kelvara {

namespace {

// Smaller files are read into the heap like any buffer.
constexpr qint64 kMappedFrom = qint64(1) << 20;

} // namespace

BackupFileBytes::~BackupFileBytes()
{
    release();
}

BackupFileBytes::BackupFileBytes(BackupFileBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_mapped(std::exchange(other.m_mapped, false))
{
}

BackupFileBytes& BackupFileBytes::operator=(BackupFileBytes&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

void BackupFileBytes::release()
{
#ifdef Q_OS_LINUX
    if (m_mapped && m_data)
        munmap(m_data, m_size);
    else
#endif
        std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
}

bool BackupFileBytes::read(QFile& file, qint64 size)
{
    release();
    if (size <= 0)
        return size == 0;
#ifdef Q_OS_LINUX
    if (size >= kMappedFrom) {
        // Private anonymous memory with every page in place: one call instead of a fault for each
        // page as the read fills it.
        void* memory = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory != MAP_FAILED) {
            m_data = static_cast<char*>(memory);
            m_mapped = true;
        }
    }
#endif
    if (!m_data)
        m_data = static_cast<char*>(std::malloc(size_t(size)));
    if (!m_data)
        return false;
    m_size = size_t(size);
    qint64 done = 0;
    while (done < size) {
        const qint64 read = file.read(m_data + done, size - done);
        if (read <= 0)
            break;
        done += read;
    }
    // A file that shrank while it was read is as unreadable as one that cannot be read; one that grew
    // is read as far as it was when it was measured.
    if (done != size || file.error() != QFileDevice::NoError) {
        release();
        return false;
    }
    return true;
}

} // namespace kelvara
