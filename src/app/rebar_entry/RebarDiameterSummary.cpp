/*
 * Shows the selected node's length and weight totals per bar diameter as a three-column grid of
 * labels, under a heading, with a message in place of the grid when there are no diameters. The
 * constructor builds the heading row once, then calls setTotals with empty totals. setTotals grows
 * a pool of label lines as needed, fills one line per diameter in the order of totals.byDiameter,
 * and hides the rest. lines() reads back only the visible lines as text joined with '|'.
 */
#include "app/rebar_entry/RebarDiameterSummary.h"

#include "app/widgets/KitStyle.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;
using namespace RebarEntryRules;

const QString RebarDiameterSummary::kEmpty = QStringLiteral("هنوز مقداری برای زیرشاخه جاری محاسبه نشده است.");

namespace {

// Builds one centred plain-text grid label: header cells are bold and grey, value cells normal
// weight in ink colour.
QLabel* cell(const QString& text, bool header, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(KitStyle::font(13, header ? QFont::Bold : QFont::Normal));
    label->setStyleSheet(QStringLiteral("color: %1; padding: 6px 4px;")
                             .arg(KitStyle::css(header ? KitStyle::grey() : KitStyle::ink())));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

RebarDiameterSummary::RebarDiameterSummary(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("diameterSummary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("جمع طول و وزن به تفکیک سایز"), this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(KitStyle::font(15, QFont::ExtraBold));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(KitStyle::css(KitStyle::ink())));
    column->addWidget(heading);

    m_table = new QWidget(this);
    m_table->setObjectName(QStringLiteral("summaryTable"));
    m_table->setAttribute(Qt::WA_StyledBackground);
    m_table->setStyleSheet(QStringLiteral("#summaryTable { background: %1; border-radius: 12px; }")
                               .arg(KitStyle::css(argb(0xFFF8FAFD))));
    m_grid = new QGridLayout(m_table);
    m_grid->setContentsMargins(8, 4, 8, 4);
    m_grid->setVerticalSpacing(0);
    const QStringList headings{QStringLiteral("سایز"), QStringLiteral("طول کل"), QStringLiteral("وزن کل")};
    for (int c = 0; c < headings.size(); ++c) {
        m_grid->addWidget(cell(headings[c], true, m_table), 0, c);
        m_grid->setColumnStretch(c, 1);
    }
    column->addWidget(m_table);

    m_empty = new QLabel(kEmpty, this);
    m_empty->setObjectName(QStringLiteral("summaryEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setFont(KitStyle::font(13));
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(KitStyle::css(KitStyle::grey())));
    column->addWidget(m_empty);
    // Starting from empty totals hides the grid and shows the empty message until real totals
    // arrive.
    setTotals({});
}

void RebarDiameterSummary::setTotals(const NodeTotals& totals)
{
    // Lines are kept and reused: the summary follows every keystroke.
    const int wanted = int(totals.byDiameter.size());
    while (m_lines.size() < wanted) {
        // Row 0 of the grid holds the headings, so pooled line i sits at grid row i+1: with two
        // lines already pooled, a third goes to grid row 3.
        const int row = int(m_lines.size()) + 1;
        QList<QLabel*> line;
        for (int c = 0; c < 3; ++c) {
            QLabel* label = cell(QString(), false, m_table);
            // Keeps the numbers and their units reading left to right inside a right-to-left
            // layout.
            label->setLayoutDirection(Qt::LeftToRight);
            m_grid->addWidget(label, row, c);
            line << label;
        }
        m_lines << line;
    }
    int row = 0;
    for (const auto& [diameter, sums] : totals.byDiameter) {
        const QList<QLabel*>& line = m_lines[row++];
        line[0]->setText(QStringLiteral("Ø ") + QString::number(diameter));
        line[1]->setText(formatNumber(sums.lengthM, 2, false) + QStringLiteral(" m"));
        line[2]->setText(formatNumber(sums.weightKg, 2, true) + QStringLiteral(" kg"));
        for (QLabel* label : line)
            label->show();
    }
    // Lines past the wanted count stay in the grid but hidden, so a later, longer total reuses
    // them without creating new labels.
    for (qsizetype i = wanted; i < m_lines.size(); ++i) {
        for (QLabel* label : m_lines[i])
            label->hide();
    }
    m_table->setVisible(wanted > 0);
    m_empty->setVisible(wanted == 0);
}

QStringList RebarDiameterSummary::lines() const
{
    QStringList result;
    for (const QList<QLabel*>& line : m_lines) {
        // Skips every line while the grid is hidden, and each hidden line, so the result matches
        // what is on screen: with three pooled lines and two diameters, two strings come back.
        if (m_table->isHidden() || line[0]->isHidden())
            continue;
        result << line[0]->text() + QLatin1Char('|') + line[1]->text() + QLatin1Char('|') + line[2]->text();
    }
    return result;
}

} // namespace kelvara
