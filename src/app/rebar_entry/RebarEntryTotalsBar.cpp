/*
 * Shows a node's total length, total weight and row count as three equal-width tiles in one row,
 * each a grey caption over a bold navy value. The constructor builds each tile through stat, which
 * also hands the tile's value label back into the matching member pointer. setTotals then rewrites
 * the three texts from a NodeTotals, and the text getters read those labels back exactly as shown.
 */
#include "app/rebar_entry/RebarEntryTotalsBar.h"

#include "app/widgets/KitStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;
using namespace RebarEntryRules;

namespace {

// Builds one tile and stores its value label in the value reference, so the caller's member is set
// before the tile is returned. The caption also becomes the value label's accessible name.
QWidget* stat(const QString& caption, QLabel*& value, const QString& name, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("totalTile"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(
        QStringLiteral("#totalTile { background: white; border: 1px solid %1; border-radius: 14px; }")
            .arg(KitStyle::css(KitStyle::panelBorder())));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(2);
    auto* label = new QLabel(caption, box);
    label->setTextFormat(Qt::PlainText);
    label->setFont(KitStyle::font(12));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(KitStyle::css(KitStyle::grey())));
    column->addWidget(label);
    value = new QLabel(box);
    value->setObjectName(name);
    value->setTextFormat(Qt::PlainText);
    value->setFont(KitStyle::font(17, QFont::ExtraBold));
    value->setStyleSheet(QStringLiteral("color: %1;").arg(KitStyle::css(KitStyle::navy())));
    // The value mixes digits with a Latin unit, so it is laid out left to right. AlignAbsolute
    // keeps it on the physical right even inside a right-to-left screen.
    value->setLayoutDirection(Qt::LeftToRight);
    value->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    value->setAccessibleName(caption);
    column->addWidget(value);
    return box;
}

} // namespace

RebarEntryTotalsBar::RebarEntryTotalsBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("totalsBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(
        stat(QStringLiteral("جمع طول (این زیرشاخه)"), m_length, QStringLiteral("totalLength"), this), 1);
    row->addWidget(stat(QStringLiteral("جمع وزن"), m_weight, QStringLiteral("totalWeight"), this), 1);
    row->addWidget(stat(QStringLiteral("تعداد ردیف"), m_rows, QStringLiteral("rowCount"), this), 1);
    // A default NodeTotals fills all three labels at once, so the tiles never appear empty before
    // the first real update.
    setTotals({});
}

void RebarEntryTotalsBar::setTotals(const NodeTotals& totals)
{
    m_length->setText(formatNumber(totals.lengthM, 2, false) + QStringLiteral(" m"));
    m_weight->setText(formatNumber(totals.weightKg, 2, true) + QStringLiteral(" kg"));
    m_rows->setText(QString::number(totals.rowCount));
}

QString RebarEntryTotalsBar::lengthText() const
{
    return m_length->text();
}
QString RebarEntryTotalsBar::weightText() const
{
    return m_weight->text();
}
QString RebarEntryTotalsBar::rowCountText() const
{
    return m_rows->text();
}

} // namespace kelvara
