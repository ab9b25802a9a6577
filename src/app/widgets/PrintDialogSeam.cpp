/*
 * Replaces the print dialog with scripted answers. Live seams form a stack through g_active and
 * each seam's m_previous. askForPrinter asks the newest seam, and each seam either cancels or
 * points the printer at its PDF file.
 */
#include "app/widgets/PrintDialogSeam.h"

#include <QPrintDialog>
#include <QPrinter>

namespace kelvara {

namespace {

PrintDialogSeam* g_active = nullptr;

} // namespace

PrintDialogSeam::PrintDialogSeam(std::optional<QString> pdfPath)
    : m_pdfPath(std::move(pdfPath))
    , m_previous(g_active)
{
    g_active = this;
}

// Restores the previous seam, so seams must be destroyed in the reverse order of their creation.
PrintDialogSeam::~PrintDialogSeam()
{
    g_active = m_previous;
}

PrintDialogSeam* PrintDialogSeam::active()
{
    return g_active;
}

bool PrintDialogSeam::answer(QPrinter& printer)
{
    // Counts every request, cancelled ones included.
    ++m_requests;
    if (!m_pdfPath)
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(*m_pdfPath);
    return true;
}

bool askForPrinter(QPrinter& printer, QWidget* parent)
{
    if (PrintDialogSeam* seam = PrintDialogSeam::active())
        return seam->answer(printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace kelvara
