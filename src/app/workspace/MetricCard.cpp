/*
 * Lays out a white rounded card with an icon tile and a column of title, value with unit, and sub
 * line, all of which set fills in later. paintEvent draws the card's own background and border,
 * while ShadowEffect draws the shadow outside the widget's rectangle. The getters read the labels
 * back, using the full text of the two elided ones.
 */
#include "app/workspace/MetricCard.h"

#include "app/widgets/AppIcon.h"
#include "app/widgets/SoftShadow.h"
#include "app/workspace/WorkspaceParts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;

MetricCard::MetricCard(const QString& icon, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("metricCard"));
    setMinimumHeight(118);
    // The Ignored horizontal policy lets the parent layout give the card any width, whatever its
    // hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Corner radius 17 matches the shape painted in paintEvent, with one shadow 5 px down and a 16
    // px blur.
    setGraphicsEffect(new ShadowEffect(17, {{argb(0x120D47A1), QPointF(0, 5), 16}}, this));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(14);

    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("metricTile"));
    tile->setFixedSize(46, 46);
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("#metricTile { background: #EAF2FB; border-radius: 14px; }"));
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new AppIconWidget(icon, 22, WorkspaceStyle::blue()), 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    // elidedLabel returns a plain QLabel pointer, and this cast requires that it creates an
    // ElidedLabel.
    m_title =
        static_cast<ElidedLabel*>(WorkspaceStyle::elidedLabel(QString(), 12.5, WorkspaceStyle::grey(), true));
    m_title->setObjectName(QStringLiteral("metricTitle"));
    column->addWidget(m_title);
    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(6);
    m_value = WorkspaceStyle::label(QString(), 26, WorkspaceStyle::ink(), true);
    m_value->setObjectName(QStringLiteral("metricValue"));
    m_unit = WorkspaceStyle::label(QString(), 13, WorkspaceStyle::grey(), true);
    m_unit->setObjectName(QStringLiteral("metricUnit"));
    // Baseline alignment puts the small unit on the same text line as the large value.
    valueRow->addWidget(m_value, 0, Qt::AlignBaseline);
    valueRow->addWidget(m_unit, 0, Qt::AlignBaseline);
    valueRow->addStretch(1);
    column->addLayout(valueRow);
    m_sub =
        static_cast<ElidedLabel*>(WorkspaceStyle::elidedLabel(QString(), 11.5, WorkspaceStyle::teal(), true));
    m_sub->setObjectName(QStringLiteral("metricSub"));
    column->addWidget(m_sub);
    row->addLayout(column, 1);
}

void MetricCard::set(const QString& title, const QString& value, const QString& unit, const QString& sub)
{
    m_title->setFullText(title);
    m_value->setText(value);
    m_unit->setText(unit);
    // An empty unit hides its label so no gap is left beside the value.
    m_unit->setVisible(!unit.isEmpty());
    m_sub->setFullText(sub);
    setAccessibleName(title);
    // simplified collapses the double space an empty part leaves: value "12", no unit and sub "up"
    // give "12 up".
    setAccessibleDescription(QStringList({value, unit, sub}).join(QLatin1Char(' ')).simplified());
}

QString MetricCard::title() const
{
    return m_title->fullText();
}
QString MetricCard::value() const
{
    return m_value->text();
}
QString MetricCard::unit() const
{
    return m_unit->text();
}
QString MetricCard::sub() const
{
    return m_sub->fullText();
}

void MetricCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the one-pixel border crisp inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
    painter.fillPath(shape, Qt::white);
    painter.setPen(QPen(argb(0xFFE2E8F0), 1));
    painter.drawPath(shape);
}

} // namespace kelvara
