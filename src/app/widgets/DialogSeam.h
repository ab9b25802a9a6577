#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace kelvara {

enum class DialogKind { choice, text, confirm, projectPicker, message };

// What a shared dialog was about to ask.
struct DialogRequest {
    DialogKind kind = DialogKind::choice;
    QString title;
    QString text;         // the subtitle, the message or the initial text
    QString confirmLabel; // text and confirmation dialogs
    QVariantList options; // the choice values, or the ids of the projects offered
};

// Answers the shared dialogs from a script instead of showing them, for tests of the screens that
// ask. While a seam is alive every dialog takes its next answer in order (a value, or nothing as if
// the user clicked outside); a dialog that finds the script empty is dismissed. Seams nest: the
// newest one answers.
//
// Answers by kind: choice the chosen value; text the entered text; confirm a bool; project picker
// the project id; a message needs no answer (its text holds the message and its lines).
class DialogSeam {
public:
    DialogSeam();
    ~DialogSeam();
    DialogSeam(const DialogSeam&) = delete;
    DialogSeam& operator=(const DialogSeam&) = delete;

    DialogSeam& answer(const QVariant& value);
    DialogSeam& dismiss();

    // Every dialog asked while the seam was active, in order.
    const QList<DialogRequest>& requests() const { return m_requests; }
    qsizetype pendingAnswers() const { return m_answers.size(); }

    // For the dialogs: the active seam, or nullptr when dialogs are shown for real.
    static DialogSeam* active();
    // Records the request and hands out the next answer.
    std::optional<QVariant> take(const DialogRequest& request);

private:
    QList<std::optional<QVariant>> m_answers;
    QList<DialogRequest> m_requests;
    DialogSeam* m_previous;
};

} // namespace kelvara
