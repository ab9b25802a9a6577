#pragma once

#include <QFile>
#include <QtGlobal>
#include <string_view>

namespace kelvara {

// The whole content of a file, read at once into memory the reader owns. Large backups are read into
// memory mapped in one step rather than touched page by page as a plain buffer fills: on a file of
// tens of megabytes that halves the time of reading it.
class BackupFileBytes {
public:
    BackupFileBytes() = default;
    ~BackupFileBytes();
    BackupFileBytes(BackupFileBytes&& other) noexcept;
    BackupFileBytes& operator=(BackupFileBytes&& other) noexcept;
    BackupFileBytes(const BackupFileBytes&) = delete;
    BackupFileBytes& operator=(const BackupFileBytes&) = delete;

    // Reads `size` bytes of the open `file`; false when it cannot.
    bool read(QFile& file, qint64 size);
    std::string_view view() const { return {m_data, m_size}; }

private:
    void release();

    char* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
};

} // namespace kelvara
