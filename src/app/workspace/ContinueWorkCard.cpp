/*
 * Builds a card with a fixed header and a body that setEntry replaces whole. The body is either
 * the project to resume, with its path, figures, a drawn sketch and a resume button, or an
 * empty-state title with a create-project button. The two callbacks given to the constructor are
 * the card's actions, and each rebuilt button calls one of them through a lambda. actionButton
 * returns whichever button the latest body holds, and texts reads that body's labels. SchemaSketch
 * paints the decorative frame, U-shaped bar and label shown in the resume body.
 */
#include "app/workspace/ContinueWorkCard.h"

#include "app/widgets/AppIcon.h"
#include "app/widgets/KitStyle.h"
#include "app/workspace/WorkspaceParts.h"
#include "core/format/FaFormat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;
using namespace WorkspaceStyle;

ContinueWorkCard::ContinueWorkCard(std::function<void()> resume, std::function<void()> newProject,
                                   QWidget* parent)
    : QWidget(parent)
    , m_resume(std::move(resume))
    , m_newProject(std::move(newProject))
{
    setObjectName(QStringLiteral("continueWorkCard"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);
    m_column->addWidget(new PanelHead(QStringLiteral("ادامه کار"), QStringLiteral("پروژهٔ آمادهٔ ورود اطلاعات"),
                                      new StatusTag(QStringLiteral("ذخیره شده"), argb(0xFFE3F6EC), grey())));
    // m_body is still null here, so this always builds the empty body, without the invitation line
    // because nothing is loaded yet.
    setEntry(std::nullopt, false);
}

void ContinueWorkCard::setEntry(const std::optional<WorkspaceContinue>& entry, bool loaded)
{
    // The body is rebuilt only when the entry or the loaded flag changes.
    if (m_body && entry == m_entry && loaded == m_loaded)
        return;
    m_entry = entry;
    m_loaded = loaded;
    if (m_body) {
        // Its button may be the sender of the change that rebuilds it.
        m_column->removeWidget(m_body);
        // Hidden at once so it is not drawn while it waits for deleteLater.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("continueBody"));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    if (entry) {
        const WorkspaceProject& project = entry->project;
        const QString tons = fa::formatTons(project.weightKg) + QStringLiteral(" تن");
        column->addWidget(label(QStringLiteral("پروژه نیمه‌تمام"), 12, blue(), true));
        QLabel* name = elidedLabel(project.name, 21, ink(), true);
        name->setObjectName(QStringLiteral("continueName"));
        column->addWidget(name);
        // With path {"A", "B"} the line reads "A · B · rows · weight", and it is elided when too
        // long.
        QStringList parts = entry->path;
        parts << fa::toFaDigits(project.rowCount) + QStringLiteral(" ردیف میلگرد");
        parts << QStringLiteral("جمع وزن ") + tons;
        QLabel* path = elidedLabel(parts.join(QStringLiteral(" · ")), 12.5, grey());
        path->setObjectName(QStringLiteral("continuePath"));
        column->addWidget(path);
        column->addSpacing(6);

        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        auto* sketchColumn = new QVBoxLayout;
        sketchColumn->setSpacing(8);
        sketchColumn->addWidget(new SchemaSketch);
        auto* facts = new QHBoxLayout;
        facts->setSpacing(14);
        facts->addWidget(label(QStringLiteral("ردیف: ") + fa::toFaDigits(project.rowCount), 11.5, grey()));
        facts->addWidget(label(QStringLiteral("وزن: ") + tons, 11.5, grey()));
        facts->addWidget(label(fa::dayLabel(project.lastTouchedAt), 11.5, grey()));
        facts->addStretch(1);
        sketchColumn->addLayout(facts);
        // The sketch column and the button share the row width 11 to 9.
        row->addLayout(sketchColumn, 11);

        // m_action now points at the new button, and the old button goes with the old body.
        m_action = KitStyle::button(QStringLiteral("ادامه ورود میلگرد"), KitStyle::ButtonKind::filled,
                                    KitStyle::navy());
        m_action->setObjectName(QStringLiteral("resumeButton"));
        m_action->setIcon(AppIcon::icon(QStringLiteral("arrow"), 18, Qt::white, true));
        m_action->setMinimumHeight(50);
        m_action->setToolTip(QStringLiteral("ادامهٔ کار روی ") + project.name);
        m_action->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(m_action, 9, Qt::AlignVCenter);
        column->addLayout(row);
        // The lambda captures this, so the click calls m_resume as stored in the card.
        connect(m_action, &QPushButton::clicked, this, [this] { m_resume(); });
    } else {
        QLabel* title =
            label(QStringLiteral("هنوز پروژه‌ای ثبت نشده است"), 18, ink(), true);
        title->setObjectName(QStringLiteral("continueName"));
        column->addWidget(title);
        column->addWidget(
            label(loaded ? QStringLiteral("برای شروع، یک پروژه جدید بسازید.") : QString(), 12.5, grey()));
        column->addSpacing(8);
        m_action = KitStyle::button(QStringLiteral("ایجاد پروژه جدید"), KitStyle::ButtonKind::filled,
                                    KitStyle::navy());
        m_action->setObjectName(QStringLiteral("createFirstProject"));
        m_action->setIcon(AppIcon::icon(QStringLiteral("plus"), 18, Qt::white));
        m_action->setToolTip(QStringLiteral("ایجاد پروژه جدید (Ctrl+N)"));
        // Leading alignment keeps the button at its own width on the start side.
        column->addWidget(m_action, 0, Qt::AlignLeading);
        connect(m_action, &QPushButton::clicked, this, [this] { m_newProject(); });
    }
    m_column->addWidget(m_body);
}

QStringList ContinueWorkCard::texts() const
{
    QStringList list;
    // Elided labels give their full text, so truncation on screen does not change the result, and
    // empty labels such as the hint before loading are skipped.
    for (const QLabel* l : m_body->findChildren<QLabel*>()) {
        const auto* elided = qobject_cast<const ElidedLabel*>(l);
        const QString text = elided ? elided->fullText() : l->text();
        if (!text.isEmpty())
            list << text;
    }
    return list;
}

SchemaSketch::SchemaSketch(QWidget* parent)
    : QWidget(parent)
{
    // Fixed height and a width that grows, but never below 160 px.
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(160);
}

void SchemaSketch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the one-pixel dashed stroke falls on whole pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath box;
    box.addRoundedRect(frame, 15, 15);
    painter.fillPath(box, argb(0xFFF1F6FC));
    QPen dashed(argb(0xFFB8CCE4), 1);
    dashed.setDashPattern({3, 3});
    painter.setPen(dashed);
    painter.drawPath(box);

    const qreal w = width();
    // The bar spans 120 px centred in the widget, less 2 px on each side: at width 240, left is 62
    // and right is 178.
    const qreal left = (w - 120) / 2 + 2;
    const qreal right = (w + 120) / 2 - 2;
    const qreal r = 16;
    QPainterPath bar;
    // The bar runs down each side from y 28 to 88 and turns through 16 px quadratic corners at the
    // bottom.
    bar.moveTo(left, 28);
    bar.lineTo(left, 88 - r);
    bar.quadTo(left, 88, left + r, 88);
    bar.lineTo(right - r, 88);
    bar.quadTo(right, 88, right, 88 - r);
    bar.lineTo(right, 28);
    painter.setPen(QPen(argb(0xFF5C7A99), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(bar);

    // The dimension label, centred 58 pixels from the top.
    const QString text = QStringLiteral("C=120");
    // Latin digits: the label is part of the drawing.
    QFont f = KitStyle::font(10.5, QFont::Bold);
    painter.setFont(f);
    const QFontMetricsF metrics(f);
    // The pill is 14 px wider and 4 px taller than the text.
    const QSizeF size(metrics.horizontalAdvance(text) + 14, metrics.height() + 4);
    const QRectF tag(w / 2 - size.width() / 2, 58 - size.height() / 2, size.width(), size.height());
    QPainterPath pill;
    pill.addRoundedRect(tag, 7, 7);
    painter.fillPath(pill, Qt::white);
    painter.setPen(argb(0xFF34506E));
    painter.drawText(tag, Qt::AlignCenter, text);
}

} // namespace kelvara
