#pragma once

#include <QString>
#include <stdexcept>

namespace kelvara {

// Every error the program raises carries the message the user reads. The kinds only tell callers
// how the error arose; screens show the message alone.
class KelvaraError : public std::runtime_error {
public:
    explicit KelvaraError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// Bad input from a caller or a user ("Node name is required.").
class InvalidArgumentError : public KelvaraError {
    using KelvaraError::KelvaraError;
};

// Stored data that contradicts itself.
class StateError : public KelvaraError {
    using KelvaraError::KelvaraError;
};

// A file the program will not read or change (a backup it cannot restore, a database it cannot open).
class RefusedFileError : public KelvaraError {
    using KelvaraError::KelvaraError;
};

// A part of the installation the work needs is missing or broken (a module that does not load).
class MissingComponentError : public KelvaraError {
    using KelvaraError::KelvaraError;
};

// The message of any exception, as the user should read it.
QString errorMessage(const std::exception& error);

} // namespace kelvara
