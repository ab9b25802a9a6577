/*
 * Shows a header and the workspace activities as rows, each with a dot, wrapping text and a
 * formatted time, or a centred message once loading has finished with no activities. When its
 * input differs from what is shown, setActivities deletes every row and builds new ones, and each
 * row keeps its own text pair for rowTexts. ActivityRow draws a one-pixel rule along its bottom
 * edge unless it is the last row.
 */
#include "app/workspace/ActivityCard.h"

#include "app/workspace/WorkspaceParts.h"
#include "core/format/FaFormat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvara {

using namespace WorkspaceStyle;

namespace {

// A row with its separating rule below (none under the last one).
class ActivityRow : public QWidget {
public:
    ActivityRow(const WorkspaceActivity& activity, bool last)
        : m_last(last)
    {
        setObjectName(QStringLiteral("activityRow"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 10, 4, 10);
        row->setSpacing(12);
        auto* dot = new QWidget;
        dot->setObjectName(QStringLiteral("activityDot"));
        dot->setFixedSize(9, 9);
        dot->setAttribute(Qt::WA_StyledBackground);
        dot->setStyleSheet(QStringLiteral("#activityDot { background: #14B8A6; border-radius: 4px; }"));
        row->addWidget(dot, 0, Qt::AlignTop | Qt::AlignHCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        QLabel* text = label(activity.text, 13, ink(), true);
        text->setWordWrap(true);
        text->setObjectName(QStringLiteral("activityText"));
        texts->addWidget(text);
        QLabel* time = label(fa::activityTimeLabel(activity.time), 11.5, grey());
        time->setObjectName(QStringLiteral("activityTime"));
        texts->addWidget(time);
        row->addLayout(texts, 1);
        // Screen readers hear the text and the time as one name, joined by the comma and space in
        // the literal.
        setAccessibleName(activity.text + QStringLiteral("، ") + time->text());
        // Kept so rowTexts can read it without walking the child labels.
        m_texts = {activity.text, time->text()};
    }
    QStringList texts() const { return m_texts; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_last)
            return;
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), rule());
    }

private:
    bool m_last;
    QStringList m_texts;
};

} // namespace

ActivityCard::ActivityCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("activityCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new PanelHead(QStringLiteral("آخرین فعالیت‌ها"),
                                    QStringLiteral("تازه‌ترین تغییرات میز کار")));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    m_empty = label(QString(), 13, grey());
    m_empty->setObjectName(QStringLiteral("activityEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 18, 0, 18);
    m_empty->hide();
    column->addWidget(m_empty);
}

void ActivityCard::setActivities(const QList<WorkspaceActivity>& activities, bool loaded)
{
    // m_built makes the first call always build, and later calls with the same list and the same
    // message state change nothing.
    if (m_built && activities == m_shown && m_empty->isVisible() == (activities.isEmpty() && loaded))
        return;
    m_built = true;
    m_shown = activities;
    // Deleting each row also takes it out of m_rows.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    for (qsizetype i = 0; i < activities.size(); ++i) {
        // Only the final row is marked last, so rules separate rows and none sits under the list.
        auto* row = new ActivityRow(activities[i], i + 1 == activities.size());
        m_rows->addWidget(row);
        m_rowWidgets.append(row);
    }
    m_empty->setText(QStringLiteral("هنوز فعالیتی ثبت نشده است."));
    // Before loading finishes the message stays hidden, so an unloaded, empty card shows neither
    // rows nor message.
    m_empty->setVisible(activities.isEmpty() && loaded);
}

QStringList ActivityCard::rowTexts() const
{
    QStringList texts;
    for (QWidget* row : m_rowWidgets)
        texts << static_cast<ActivityRow*>(row)->texts();
    return texts;
}

QString ActivityCard::emptyText() const
{
    // isHidden reads the label's own flag, so the answer does not depend on whether the card
    // itself is on screen.
    return m_empty->isHidden() ? QString() : m_empty->text();
}

} // namespace kelvara
