#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace kelvara {

enum class FileDialogKind { save, open };

// What a file dialog was about to ask.
struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::save;
    QString suggestedName; // save dialogs: the proposed file name
    QString filter;        // "PDF (*.pdf)"; empty for every file
};

// Answers the platform's file dialogs from a script instead of showing them, for tests of the screens
// that save or pick files. While a seam is alive every file dialog takes its next answer in order (a
// path, or nothing as if the user cancelled); a dialog that finds the script empty counts as cancelled.
// Seams nest: the newest one answers.
class FileDialogSeam {
public:
    FileDialogSeam();
    ~FileDialogSeam();
    FileDialogSeam(const FileDialogSeam&) = delete;
    FileDialogSeam& operator=(const FileDialogSeam&) = delete;

    FileDialogSeam& answer(const QString& path);
    FileDialogSeam& cancel();

    const QList<FileDialogRequest>& requests() const { return m_requests; }
    qsizetype pendingAnswers() const { return m_answers.size(); }

    static FileDialogSeam* active();
    std::optional<QString> take(const FileDialogRequest& request);

private:
    QList<std::optional<QString>> m_answers;
    QList<FileDialogRequest> m_requests;
    FileDialogSeam* m_previous;
};

} // namespace kelvara
