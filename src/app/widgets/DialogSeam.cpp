/*
 * Each seam makes itself the active one on construction and restores the one it replaced on
 * destruction, so seams must be destroyed newest first.
 */
#include "app/widgets/DialogSeam.h"

namespace kelvara {

namespace {
DialogSeam* g_active = nullptr;
}

DialogSeam::DialogSeam()
    : m_previous(g_active)
{
    g_active = this;
}

DialogSeam::~DialogSeam()
{
    g_active = m_previous;
}

DialogSeam& DialogSeam::answer(const QVariant& value)
{
    m_answers.append(value);
    return *this;
}

DialogSeam& DialogSeam::dismiss()
{
    m_answers.append(std::nullopt);
    return *this;
}

DialogSeam* DialogSeam::active()
{
    return g_active;
}

std::optional<QVariant> DialogSeam::take(const DialogRequest& request)
{
    m_requests.append(request);
    if (m_answers.isEmpty())
        return std::nullopt;
    // The request is logged even when no answer is left; answers are used first in, first out.
    return m_answers.takeFirst();
}

} // namespace kelvara
