/*
 * Works like DialogSeam but keeps its own active pointer, so file-dialog seams and dialog seams
 * nest independently. They must be destroyed newest first.
 */
#include "app/widgets/FileDialogSeam.h"

namespace kelvara {

namespace {
FileDialogSeam* g_active = nullptr;
}

FileDialogSeam::FileDialogSeam()
    : m_previous(g_active)
{
    g_active = this;
}

FileDialogSeam::~FileDialogSeam()
{
    g_active = m_previous;
}

FileDialogSeam& FileDialogSeam::answer(const QString& path)
{
    m_answers.append(path);
    return *this;
}

FileDialogSeam& FileDialogSeam::cancel()
{
    m_answers.append(std::nullopt);
    return *this;
}

FileDialogSeam* FileDialogSeam::active()
{
    return g_active;
}

std::optional<QString> FileDialogSeam::take(const FileDialogRequest& request)
{
    m_requests.append(request);
    // An empty script gives the same nullopt that cancel() queues, so callers cannot tell the two
    // apart.
    if (m_answers.isEmpty())
        return std::nullopt;
    return m_answers.takeFirst();
}

} // namespace kelvara
