/*
 * Shows a modal picker listing projects and returns the id of the chosen one. ProjectPicker fills
 * an OverlayDialog panel with a gradient header, a search field, a scrolling list of ProjectTile
 * buttons and a footer with a count and a cancel button. Typing re-filters the tiles and makes the
 * first shown tile current. Up, Down and Enter, handled in the search field and in the tiles, move
 * through the tiles or open one. A clicked tile finishes the dialog with its id.
 * showProjectPickerDialog asks an active DialogSeam first and otherwise runs the dialog.
 */
#include "app/widgets/ProjectPickerDialog.h"

#include "app/widgets/AppIcon.h"
#include "app/widgets/DialogSeam.h"
#include "app/widgets/FlowLayout.h"
#include "app/widgets/KitLineEdit.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/OverlayDialog.h"
#include "app/widgets/TextBlock.h"
#include "core/format/FaFormat.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <functional>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

// Shared by the dialog panel and the header so that the header's top corners follow the panel's
// rounding.
constexpr int kPanelRadius = 22;

// Interpolates each channel, alpha included, in a straight line: t = 0 gives `a`, t = 1 gives `b`,
// and t = 0.5 gives the midpoint.
QColor mix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// The gradient band at the top of the picker, rounded with the panel.
class PickerHeader : public QWidget {
public:
    PickerHeader(const QString& icon, const QString& title, const QString& subtitle, QWidget* parent)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(24, 22, 24, 22);
        row->setSpacing(16);

        auto* tile = new QWidget(this);
        tile->setObjectName(QStringLiteral("pickerTile"));
        tile->setFixedSize(50, 50);
        tile->setAttribute(Qt::WA_StyledBackground);
        tile->setStyleSheet(QStringLiteral("#pickerTile { background: %1; border-radius: 15px; }")
                                .arg(KitStyle::css(argb(0x29FFFFFF))));
        auto* tileLayout = new QHBoxLayout(tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        tileLayout->addWidget(AppIconWidget::symbol(icon, 25, Qt::white, tile), 0, Qt::AlignCenter);
        row->addWidget(tile, 0, Qt::AlignVCenter);

        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        auto* titleText = new TextBlock(title, KitStyle::font(18, QFont::ExtraBold), Qt::white, this);
        titleText->setObjectName(QStringLiteral("dialogTitle"));
        titleText->setMaxLines(1);
        auto* subtitleText = new TextBlock(subtitle, KitStyle::font(12.5), argb(0xFFD6E6FA), this);
        subtitleText->setObjectName(QStringLiteral("dialogSubtitle"));
        subtitleText->setLineHeight(1.5);
        column->addWidget(titleText);
        column->addWidget(subtitleText);
        row->addLayout(column, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath shape;
        // Rounded on top with the panel, square below.
        shape.addRoundedRect(r.adjusted(0, 0, 0, kPanelRadius), kPanelRadius, kPanelRadius);
        QPainterPath band;
        band.addRect(r);
        // From the top right corner to the bottom left one, whatever the reading direction.
        QLinearGradient gradient(r.topRight(), r.bottomLeft());
        gradient.setColorAt(0, argb(0xFF0D47A1));
        gradient.setColorAt(1, argb(0xFF1976D2));
        painter.fillPath(shape.intersected(band), gradient);
    }
};

QLabel* chip(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text, so project names and employers that look like markup show literally.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("chip"));
    label->setFont(KitStyle::font(11.5));
    label->setStyleSheet(
        QStringLiteral("#chip { background: %1; color: %2; border-radius: 8px; padding: 2px 8px; }")
            .arg(KitStyle::css(argb(0xFFF1F5F9)), KitStyle::css(argb(0xFF475569))));
    return label;
}

// One project of the list: folder, name, facts, and an arrow that points onwards.
class ProjectTile : public KitStyle::KitButton {
public:
    // The button's text holds the name and the "projectId" property holds the id. paintEvent draws
    // only the frame, so the name that shows is the TextBlock.
    ProjectTile(const WorkspaceProject& project, QWidget* parent)
        : KitStyle::KitButton(parent)
        , m_hover(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("projectTile"));
        setProperty("projectId", project.id);
        setText(project.name);
        setCursor(Qt::PointingHandCursor);
        // Only Tab gives a tile focus, so a mouse click leaves the focus in the search field.
        setFocusPolicy(Qt::TabFocus);

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);

        auto* tile = new QWidget(this);
        tile->setObjectName(QStringLiteral("folderTile"));
        tile->setFixedSize(42, 42);
        tile->setAttribute(Qt::WA_StyledBackground);
        tile->setStyleSheet(QStringLiteral("#folderTile { background: %1; border-radius: 12px; }")
                                .arg(KitStyle::css(KitStyle::tileBlue())));
        auto* tileLayout = new QHBoxLayout(tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        tileLayout->addWidget(new AppIconWidget(QStringLiteral("folder"), 22, KitStyle::navy(), false, tile),
                              0, Qt::AlignCenter);
        row->addWidget(tile, 0, Qt::AlignTop);

        auto* column = new QVBoxLayout;
        column->setSpacing(7);
        auto* name = new TextBlock(project.name, KitStyle::font(14.5, QFont::Bold), KitStyle::ink(), this);
        name->setObjectName(QStringLiteral("projectName"));
        name->setMaxLines(1);
        column->addWidget(name);
        auto* facts = new FlowLayout(nullptr, 6, 6);
        // A blank or whitespace-only employer adds no chip.
        if (!project.employer.trimmed().isEmpty())
            facts->addWidget(chip(project.employer, this));
        facts->addWidget(chip(fa::toFaDigits(project.rowCount) + QStringLiteral(" ردیف"), this));
        facts->addWidget(chip(fa::formatTons(project.weightKg) + QStringLiteral(" تن"), this));
        facts->addWidget(chip(fa::dayLabel(project.lastTouchedAt), this));
        column->addLayout(facts);
        row->addLayout(column, 1);

        // Onwards is towards the end of the line: to the left when reading right to left.
        m_arrow = new AppIconWidget(QStringLiteral("arrow"), 18, restArrow(),
                                    layoutDirection() == Qt::RightToLeft, this);
        row->addWidget(m_arrow, 0, Qt::AlignVCenter);
        // Every child ignores the mouse, so hover and clicks anywhere in the row reach the tile
        // itself.
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);

        m_hover->setDuration(130);
        // Each animation step moves the arrow's colour and the frame's colours between rest and
        // hover by the same progress.
        connect(m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_progress = value.toReal();
            m_arrow->setColor(mix(restArrow(), KitStyle::blue(), m_progress));
            update();
        });
    }

    qreal hoverProgress() const { return m_progress; }

    // The tile that Enter opens: marked with a blue frame, whether the keys go to it or to the
    // search field.
    void setCurrent(bool current)
    {
        // Returns early when nothing changes, which avoids repainting each tile on every move of
        // the current tile.
        if (current == m_current)
            return;
        m_current = current;
        setProperty("current", current);
        update();
    }
    bool isCurrent() const { return m_current; }

    // Called when the tile takes the focus, and for Up (-1) and Down (+1) pressed on it.
    std::function<void()> focused;
    std::function<void(int)> step;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        KitStyle::KitButton::focusInEvent(event);
        if (focused)
            focused();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        // Enter opens the tile only when no modifier other than the keypad flag is held.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(event->modifiers() & ~Qt::KeypadModifier)) {
            click();
            return;
        }
        // Up and Down with no modifiers go to the picker through step and are not passed to the
        // base button.
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && event->modifiers() == Qt::NoModifier && step) {
            step(key == Qt::Key_Down ? 1 : -1);
            return;
        }
        // Space presses the button itself.
        KitStyle::KitButton::keyPressEvent(event);
    }
    void enterEvent(QEnterEvent* event) override
    {
        // The animation starts from the current progress, so leaving halfway through a hover turns
        // back smoothly.
        animateTo(1);
        KitStyle::KitButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        animateTo(0);
        KitStyle::KitButton::leaveEvent(event);
    }
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutDirectionChange)
            m_arrow->setFlip(layoutDirection() == Qt::RightToLeft);
        KitStyle::KitButton::changeEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_current) {
            QPainterPath shape;
            // The current tile is drawn with a 2-pixel blue border, inset by 1 so the whole pen
            // stays inside, and the hover blend is ignored.
            shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
            painter.fillPath(shape, argb(0xFFEAF2FB));
            painter.setPen(QPen(KitStyle::blue(), 2));
            painter.drawPath(shape);
            return;
        }
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // Otherwise the fill and the border move from rest to hover colours with m_progress.
        painter.fillPath(shape, mix(Qt::white, argb(0xFFF2F7FE), m_progress));
        painter.setPen(QPen(mix(KitStyle::panelBorder(), argb(0xFF9CC3EE), m_progress), 1));
        painter.drawPath(shape);
    }

private:
    static QColor restArrow() { return argb(0xFF94A3B8); }

    // Restarts the animation from wherever the progress is now towards `target`, so overlapping
    // enter and leave events never jump.
    void animateTo(qreal target)
    {
        m_hover->stop();
        m_hover->setStartValue(m_progress);
        m_hover->setEndValue(target);
        m_hover->start();
    }

    AppIconWidget* m_arrow;
    QVariantAnimation* m_hover;
    qreal m_progress = 0;
    bool m_current = false;
};

// The scrolling list, as tall as its content wants within the panel.
class ProjectList : public QScrollArea {
public:
    explicit ProjectList(QWidget* parent)
        : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(
            QStringLiteral(
                "QScrollArea { background: transparent; border: none; }"
                "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px; }"
                "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 36px; }"
                "QScrollBar::handle:vertical:hover { background: %2; }"
                "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                .arg(KitStyle::css(argb(0xFFCBD5E1)), KitStyle::css(argb(0xFF94A3B8))));
        // Height-for-width is set in the size policy as well, so the layouts ask heightForWidth
        // when sizing the list.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        QWidget* content = widget();
        if (!content)
            return 0;
        // With every tile hidden only the "nothing found" line is left, which has no height-for-width.
        return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    }
    // The preferred height is the content's height at a width of 560.
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), heightForWidth(560)}; }
    // A small minimum lets the list shrink to 80 and scroll when the panel is short.
    QSize minimumSizeHint() const override { return {0, 80}; }
};

class ProjectPicker : public OverlayDialog {
public:
    ProjectPicker(QWidget* context, const QString& icon, const QList<WorkspaceProject>& projects,
                  const QString& subtitle, const QString& title)
        : OverlayDialog(context, 0.5, kPanelRadius)
    {
        setPanelMaximumSize(QSize(640, 660));
        auto* layout = new QVBoxLayout(panel());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(new PickerHeader(icon, title, subtitle, panel()));

        m_search = new KitLineEdit(panel());
        m_search->setObjectName(QStringLiteral("searchField"));
        m_search->setPlaceholderText(QStringLiteral("جست‌وجوی نام پروژه یا کارفرما"));
        m_search->setFont(KitStyle::font(13.5));
        m_search->setMinimumHeight(46);
        m_search->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        m_search->addAction(AppIcon::icon(QStringLiteral("search"), 18, KitStyle::grey()),
                            QLineEdit::LeadingPosition);
        m_search->setAccessibleName(QStringLiteral("جست‌وجو"));
        // The search mark is drawn by a small button of the field.
        for (QToolButton* mark : m_search->findChildren<QToolButton*>())
            mark->setAccessibleName(m_search->accessibleName());
        // When focused the border grows from 1 to 2 and the padding shrinks from 6/10 to 5/9, so
        // the text stays in place: 1 + 6 = 2 + 5.
        m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                               " border-radius: 13px; padding: 6px 10px;"
                                               " selection-background-color: %4; }"
                                               "QLineEdit:focus { background: white; border: 2px solid %5;"
                                               " padding: 5px 9px; }")
                                    .arg(KitStyle::css(argb(0xFFF8FAFC)), KitStyle::css(KitStyle::ink()),
                                         KitStyle::css(argb(0xFFDCE5EF)), KitStyle::css(KitStyle::teal()),
                                         KitStyle::css(KitStyle::blue())));
        auto* searchBox = new QVBoxLayout;
        searchBox->setContentsMargins(20, 18, 20, 10);
        searchBox->addWidget(m_search);
        layout->addLayout(searchBox);

        m_list = new ProjectList(panel());
        // Tab goes from the search field straight to the tiles.
        m_list->setFocusPolicy(Qt::NoFocus);
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("projectListContent"));
        auto* tiles = new QVBoxLayout(content);
        tiles->setContentsMargins(20, 8, 20, 14);
        tiles->setSpacing(10);
        // Each tile's index is its position in m_tiles, taken just before the tile is appended
        // there. The focused and step callbacks rely on that index.
        for (const WorkspaceProject& project : projects) {
            auto* tile = new ProjectTile(project, content);
            const qint64 id = project.id;
            // Clicking a tile closes the dialog with that project's id as the answer.
            connect(tile, &QAbstractButton::clicked, this, [this, id] { finish(id); });
            const int index = int(m_tiles.size());
            tile->focused = [this, index] { setCurrent(index); };
            tile->step = [this, index](int direction) {
                const int next = neighbour(index, direction);
                if (next >= 0)
                    m_tiles[next].tile->setFocus(Qt::TabFocusReason);
            };
            tiles->addWidget(tile);
            // The search text is the project name and the employer joined by a space and
            // normalized once. filter normalizes the query in the same way.
            m_tiles.append(
                {tile, fa::normalizeForSearch(project.name + QLatin1Char(' ') + project.employer)});
        }
        // This label shows only when no tile matches. It sits after the tiles and before the
        // stretch.
        m_empty = new QLabel(QStringLiteral("پروژه‌ای با این نام پیدا نشد."), content);
        m_empty->setObjectName(QStringLiteral("emptyLabel"));
        m_empty->setTextFormat(Qt::PlainText);
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setFont(KitStyle::font(13.5, QFont::Bold));
        m_empty->setStyleSheet(
            QStringLiteral("color: %1; padding: 34px 0;").arg(KitStyle::css(KitStyle::grey())));
        tiles->addWidget(m_empty);
        // The trailing stretch keeps the tiles at the top when the list is taller than its
        // content.
        tiles->addStretch(1);
        m_list->setWidget(content);
        content->setAutoFillBackground(false); // setWidget turned it on; the panel shows through
        layout->addWidget(m_list, 1);

        auto* footer = new QWidget(panel());
        footer->setObjectName(QStringLiteral("pickerFooter"));
        footer->setAttribute(Qt::WA_StyledBackground);
        footer->setStyleSheet(
            QStringLiteral("#pickerFooter { border-top: 1px solid %1; background: transparent; }")
                .arg(KitStyle::css(argb(0xFFEEF2F6))));
        auto* footerRow = new QHBoxLayout(footer);
        footerRow->setContentsMargins(22, 10, 22, 12);
        m_count = new QLabel(footer);
        m_count->setObjectName(QStringLiteral("countLabel"));
        m_count->setTextFormat(Qt::PlainText);
        m_count->setFont(KitStyle::font(12.5, QFont::Bold));
        m_count->setStyleSheet(QStringLiteral("color: %1;").arg(KitStyle::css(KitStyle::grey())));
        footerRow->addWidget(m_count);
        footerRow->addStretch(1);
        QPushButton* cancel = KitStyle::button(QStringLiteral("انصراف"), KitStyle::ButtonKind::outlined,
                                               KitStyle::navy(), footer);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        footerRow->addWidget(cancel);
        layout->addWidget(footer);

        // Runs once before any typing, so the count and the first current tile are set from the
        // start. The signal is connected only afterwards.
        filter();
        m_search->setFocus(Qt::OtherFocusReason);
        connect(m_search, &QLineEdit::textChanged, this, [this] { filter(); });
        m_search->installEventFilter(this);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        OverlayDialog::showEvent(event);
        // Focus is set again on show, because showing the dialog can move the focus elsewhere.
        m_search->setFocus(Qt::OtherFocusReason);
    }

    // In the search field, Up and Down move the current tile and Enter opens it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_search && event->type() == QEvent::KeyPress) {
            auto* keyEvent = static_cast<QKeyEvent*>(event);
            const int key = keyEvent->key();
            // Enter is always consumed here, even with no current tile, so it never reaches the
            // field or the dialog's own Enter handling.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (m_current >= 0)
                    m_tiles[m_current].tile->click();
                return true;
            }
            // Up and Down are consumed only while there is a current tile; otherwise they pass on
            // to the field.
            if ((key == Qt::Key_Down || key == Qt::Key_Up) && m_current >= 0) {
                const int next = neighbour(m_current, key == Qt::Key_Down ? 1 : -1);
                if (next >= 0)
                    setCurrent(next);
                return true;
            }
        }
        return OverlayDialog::eventFilter(watched, event);
    }

private:
    struct Entry {
        ProjectTile* tile;
        QString haystack;
    };

    // An empty query shows every tile; any other query keeps the tiles whose normalized text
    // contains it. For example, if 2 of 5 tiles match, the count reads 2 and the first of those
    // two becomes current.
    void filter()
    {
        const QString query = fa::normalizeForSearch(m_search->text());
        int shown = 0;
        for (const Entry& entry : m_tiles) {
            const bool match = query.isEmpty() || entry.haystack.contains(query);
            entry.tile->setVisible(match);
            shown += match ? 1 : 0;
        }
        setCurrent(neighbour(-1, 1));
        m_empty->setVisible(shown == 0);
        m_count->setText(fa::toFaDigits(shown) + QStringLiteral(" پروژه"));
        // The content is resized and the list's geometry refreshed so that the list, and with it
        // the panel, take the new height.
        m_list->widget()->adjustSize();
        m_list->updateGeometry();
    }

    // The next shown tile from `index` in `direction`, -1 when there is none.
    int neighbour(int index, int direction) const
    {
        for (int i = index + direction; i >= 0 && i < int(m_tiles.size()); i += direction) {
            if (!m_tiles[i].tile->isHidden())
                return i;
        }
        return -1;
    }

    void setCurrent(int index)
    {
        // An index of -1 clears the mark from every tile.
        m_current = index;
        for (int i = 0; i < int(m_tiles.size()); ++i)
            m_tiles[i].tile->setCurrent(i == index);
        if (index >= 0)
            m_list->ensureWidgetVisible(m_tiles[index].tile, 0, 10);
    }

    QLineEdit* m_search;
    ProjectList* m_list;
    QLabel* m_empty;
    QLabel* m_count;
    QList<Entry> m_tiles;
    int m_current = -1;
};

} // namespace

std::optional<qint64> showProjectPickerDialog(QWidget* context, const QString& icon,
                                              const QList<WorkspaceProject>& projects,
                                              const QString& subtitle, const QString& title)
{
    // While a seam is active, no dialog shows. The seam receives the picker kind, the title, the
    // subtitle, an empty string and the list of project ids, and its answer is read as the chosen
    // id.
    if (DialogSeam* seam = DialogSeam::active()) {
        QVariantList ids;
        for (const WorkspaceProject& project : projects)
            ids.append(project.id);
        const std::optional<QVariant> answer =
            seam->take({DialogKind::projectPicker, title, subtitle, QString(), ids});
        if (!answer)
            return std::nullopt;
        return answer->toLongLong();
    }
    const std::optional<QVariant> answer =
        OverlayDialog::run(new ProjectPicker(context, icon, projects, subtitle, title));
    if (!answer)
        return std::nullopt;
    return answer->toLongLong();
}

} // namespace kelvara
