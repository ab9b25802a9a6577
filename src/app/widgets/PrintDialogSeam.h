#pragma once

#include <QString>
#include <optional>

class QPrinter;
class QWidget;

namespace kelvara {

// Answers the print dialog from a script instead of showing it, for tests of the screens that print.
// While a seam is alive no print dialog shows: an accepted dialog prints into the PDF file the seam
// names, a cancelled one prints nothing. Seams nest: the newest one answers.
class PrintDialogSeam {
public:
    // `pdfPath`: where the print-out goes; nothing: the dialog is cancelled.
    explicit PrintDialogSeam(std::optional<QString> pdfPath);
    ~PrintDialogSeam();
    PrintDialogSeam(const PrintDialogSeam&) = delete;
    PrintDialogSeam& operator=(const PrintDialogSeam&) = delete;

    int requests() const { return m_requests; }

    static PrintDialogSeam* active();
    bool answer(QPrinter& printer);

private:
    std::optional<QString> m_pdfPath;
    int m_requests = 0;
    PrintDialogSeam* m_previous;
};

// Lets the user choose the printer and its settings for `printer` (the platform's print dialog, or
// the active seam's answer). False when the user cancels.
bool askForPrinter(QPrinter& printer, QWidget* parent);

} // namespace kelvara
