/*
 * Builds the help screen: a search field and topic list in one panel, a reading pane in another,
 * placed side by side or stacked inside a centred scroll page under a page frame. Typing resets
 * the choice to the first match and rebuilds both the list and the pane. Choosing a list row goes
 * through selectTopic, which rebuilds only the pane. m_rebuilding marks the list changes the
 * screen makes itself, so the currentRowChanged handler ignores them. A resize of the scroll
 * viewport reflows the columns and refits the page height, and every pane rebuild refits it on the
 * next pass of the event loop.
 */
#include "app/help/KelvaraHelpScreen.h"

#include "app/projects/CentredScrollPage.h"
#include "app/projects/ProjectListCommon.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/DesktopPanel.h"
#include "app/widgets/KitStyle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;
using ProjectScreens::plainLabel;

namespace {

// Height of each topic row. rebuildList sizes the list to rows times this plus 2, so seven visible
// topics give a list 7 × 48 + 2 = 338 pixels high that never needs to scroll.
constexpr int kRowHeight = 48;
// Shown in the reading pane in place of a topic when the search matches nothing.
const QString kNoMatch = QStringLiteral("موردی برای این جست‌وجو پیدا نشد.");
// Item data role that carries each topic's icon name from rebuildList to the delegate's paint.
constexpr int kIconRole = Qt::UserRole + 1;

// One line per topic: its icon and title; the chosen line on pale blue with the icon and title in
// bold dark blue.
class TopicDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Every row asks for the same height, kRowHeight, whatever its title.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {200, kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // save and restore keep this row's pen, font and render hints from leaking into the next
        // row painted.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool chosen = option.state & QStyle::State_Selected;
        const bool hovered = option.state & QStyle::State_MouseOver;
        // The row is inset 2 pixels at the sides and 3 at top and bottom, so a 48-pixel row gets a
        // 42-pixel rounded shape and neighbours get a 6-pixel gap between them.
        const QRectF line = QRectF(option.rect).adjusted(2, 3, -2, -3);
        QPainterPath shape;
        shape.addRoundedRect(line, 12, 12);
        // Selection wins over hover. A plain row is left unpainted so the transparent list shows
        // the panel behind it.
        if (chosen)
            painter->fillPath(shape, argb(0xFFEAF2FB));
        else if (hovered)
            painter->fillPath(shape, argb(0xFFF4F7FB));
        // The outline needs both the item's focus state and the list itself holding keyboard
        // focus, so the current row shows no ring while the search field has focus.
        if (option.state & QStyle::State_HasFocus && option.widget && option.widget->hasFocus()) {
            painter->setPen(QPen(KitStyle::teal(), 1.5));
            painter->drawPath(shape);
        }

        // In right-to-left the icon sits at the right edge and the text area is mirrored to its
        // left.
        const bool rtl = option.direction == Qt::RightToLeft;
        const QColor ink = chosen ? KitStyle::navy() : argb(0xFF334155);
        const qreal iconSize = 21;
        // The icon is 14 pixels in from the leading edge and centred vertically; for example, a
        // line ending at x = 298 in right-to-left puts the icon at 298 − 14 − 21 = 263.
        const qreal iconX = rtl ? line.right() - 14 - iconSize : line.left() + 14;
        HelpTopic::paintIcon(*painter, QRectF(iconX, line.center().y() - iconSize / 2, iconSize, iconSize),
                             index.data(kIconRole).toString(), ink);
        // The text starts 14 + 21 + 12 = 47 pixels from the icon side and stops 14 pixels from the
        // other side.
        QRectF text = line.adjusted(14 + iconSize + 12, 0, -14, 0);
        if (rtl)
            text = line.adjusted(14, 0, -(14 + iconSize + 12), 0);
        painter->setPen(ink);
        painter->setFont(KitStyle::font(13.5, chosen ? QFont::Bold : QFont::Normal));
        // Long titles are cut with an ellipsis to the text area's width, so a title never runs
        // under the icon.
        const QString title = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                                Qt::ElideRight, int(text.width()));
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, title);
        painter->restore();
    }
};

// Label helper for the pane. Word wrap lets long text take its height from the pane's width, and
// mouse selection lets readers copy the text.
QLabel* wrapped(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = plainLabel(text, font, color, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

KelvaraHelpScreen::KelvaraHelpScreen(QWidget* parent)
    : QWidget(parent)
{
    build();
}

KelvaraHelpScreen::~KelvaraHelpScreen() = default;

// Filtering is done again from the search text on each call; the screen keeps no copy of the
// matches.
QList<HelpTopic> KelvaraHelpScreen::visibleTopics() const
{
    return HelpTopic::visible(m_search->text());
}

std::optional<HelpTopic> KelvaraHelpScreen::chosenTopic() const
{
    const QList<HelpTopic> topics = visibleTopics();
    if (topics.isEmpty())
        return std::nullopt;
    // The stored index is clamped into the visible range, so with three matches a stored index of
    // 5 shows the third topic.
    return topics.at(qBound(0, m_selectedIndex, int(topics.size()) - 1));
}

void KelvaraHelpScreen::selectTopic(int index)
{
    // A negative row, such as the -1 a list reports when it has no current row, changes nothing,
    // and neither does choosing the current topic again.
    if (index < 0 || index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    // A call from code moves the list's highlight as well. The flag keeps that move from coming
    // back through currentRowChanged into this method.
    if (m_list->currentRow() != index) {
        m_rebuilding = true;
        m_list->setCurrentRow(index);
        m_rebuilding = false;
    }
    // Only the pane is rebuilt, because the list already holds the same topics.
    rebuildContent();
}

void KelvaraHelpScreen::build()
{
    setObjectName(QStringLiteral("helpScreen"));
    // Child widgets inherit right-to-left unless they set their own direction.
    setLayoutDirection(Qt::RightToLeft);

    // The topic list: the search field above one line per visible topic.
    auto* listContent = new QWidget;
    auto* listColumn = new QVBoxLayout(listContent);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(12);
    m_search = new QLineEdit(listContent);
    m_search->setObjectName(QStringLiteral("helpSearch"));
    m_search->setPlaceholderText(QStringLiteral("جست‌وجو در راهنما"));
    m_search->setAccessibleName(QStringLiteral("جست‌وجو در راهنما"));
    m_search->setMinimumHeight(42);
    m_search->setClearButtonEnabled(true);
    m_search->setLayoutDirection(Qt::RightToLeft);
    // AlignAbsolute keeps the text at the right edge; without it a right-to-left field would flip
    // AlignRight to the left.
    m_search->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_search->addAction(AppIcon::icon(QStringLiteral("search"), 18, argb(0xFF7A8699)),
                        QLineEdit::LeadingPosition);
    listColumn->addWidget(m_search);

    m_list = new QListWidget(listContent);
    m_list->setObjectName(QStringLiteral("helpTopics"));
    m_list->setAccessibleName(QStringLiteral("موضوع‌های راهنما"));
    m_list->setItemDelegate(new TopicDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Both scroll bars are off, because rebuildList sizes the list to fit every row and the page's
    // scroll area scrolls the whole screen.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse tracking lets the delegate see State_MouseOver and paint the hover shade.
    m_list->setMouseTracking(true);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; border: none; outline: none; }"));
    // With the list and its viewport transparent, the panel's background shows behind the
    // unpainted rows.
    m_list->viewport()->setAutoFillBackground(false);
    listColumn->addWidget(m_list);
    // The stretch keeps the field and rows at the top when the panel is taller than they are, such
    // as beside a long topic in the wide layout.
    listColumn->addStretch(1);
    m_listPanel = new DesktopPanel(listContent, 16);
    m_listPanel->setObjectName(QStringLiteral("helpListPanel"));

    // The reading pane.
    m_pane = new QWidget;
    m_pane->setObjectName(QStringLiteral("helpPane"));
    m_paneLayout = new QVBoxLayout(m_pane);
    m_paneLayout->setContentsMargins(6, 4, 6, 4);
    m_paneLayout->setSpacing(0);
    m_panePanel = new DesktopPanel(m_pane, 24);
    m_panePanel->setObjectName(QStringLiteral("helpPanePanel"));

    auto* content = new QWidget;
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    m_columns = new QGridLayout;
    m_columns->setContentsMargins(0, 0, 0, 0);
    contentColumn->addLayout(m_columns);
    contentColumn->addStretch(1);
    // The content is capped at kMaxContentWidth and centred with 26-pixel margins. arrange
    // subtracts the same 26 pixels on each side before it compares widths.
    m_scroll = ProjectScreens::centredScrollPage(QStringLiteral("helpScroll"), content, kMaxContentWidth,
                                                 QMargins(26, 26, 26, 26));
    // Places the panels before any resize arrives. 1280 − 52 = 1228 is at least 900, so the screen
    // starts in the wide layout.
    arrange(1280);

    m_frame = new DesktopPageFrame(
        QStringLiteral("میز کار / راهنما"), QStringLiteral("راهنمای نسخه دسکتاپ کلوارا"),
        QStringLiteral("از ساخت پروژه تا خروجی PDF و پشتیبان‌گیری"), m_scroll,
        {}, {}, this);
    m_frame->backButton()->setToolTip(QStringLiteral("بازگشت (Esc)"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With this context, Escape works while focus is anywhere inside the screen, including the
    // search field and the list.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, m_frame, &DesktopPageFrame::goBack);

    // Focusing the screen puts focus in the search field.
    setFocusProxy(m_search);
    // With the search blank, these show every topic in the list and the first one in the pane.
    rebuildList();
    rebuildContent();

    // Only now that every part exists: reparenting and the program's style send events to the
    // parts while they are being put together.
    connect(m_search, &QLineEdit::textChanged, this, &KelvaraHelpScreen::searchChanged);
    // Row changes made by rebuildList or selectTopic happen while m_rebuilding is set and are
    // skipped here, so only the user's changes reach selectTopic.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_rebuilding)
            selectTopic(row);
    });
    // The filter takes Down in the search field and resizes of the scroll viewport.
    m_search->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
}

void KelvaraHelpScreen::arrange(int width)
{
    // The page's 26-pixel margins come off both sides first; for example, a 940-pixel viewport
    // leaves 888, which is below 900, so the panels stack.
    const bool wide = width - 2 * 26 >= kWideLayoutMinWidth;
    // Returns early when the mode is unchanged. On the first call the grid is still empty, so the
    // panels are placed even though m_wide already starts true.
    if (m_columns->count() > 0 && wide == m_wide)
        return;
    m_wide = wide;
    // Both panels are taken out first, so the same grid can put them back in their new cells.
    m_columns->removeWidget(m_listPanel);
    m_columns->removeWidget(m_panePanel);
    if (wide) {
        // Wide: the list is fixed at kListWidth in column 0 and aligned to the top so it keeps its
        // own height, and column 1's stretch gives the pane all the spare width.
        m_listPanel->setFixedWidth(kListWidth);
        m_columns->setHorizontalSpacing(20);
        m_columns->addWidget(m_listPanel, 0, 0, Qt::AlignTop);
        // Not aligned: wrapped text gets its height for the pane's width only when the pane fills
        // its cell.
        m_columns->addWidget(m_panePanel, 0, 1);
        m_columns->setColumnStretch(0, 0);
        m_columns->setColumnStretch(1, 1);
    } else {
        // Stacked: the fixed width from the wide layout is undone so the list spans the column,
        // the pane goes in row 1 below it, and the now-empty column 1 gets no stretch.
        m_listPanel->setMinimumWidth(0);
        m_listPanel->setMaximumWidth(QWIDGETSIZE_MAX);
        m_columns->setVerticalSpacing(18);
        m_columns->addWidget(m_listPanel, 0, 0);
        m_columns->addWidget(m_panePanel, 1, 0);
        m_columns->setColumnStretch(0, 1);
        m_columns->setColumnStretch(1, 0);
    }
}

void KelvaraHelpScreen::fitPage()
{
    // The scroll area does not follow the wrapped texts' height for width when the pane's content is
    // replaced, so the page asks for it itself.
    QWidget* page = m_scroll->widget();
    // The layouts between the pane and the page still hold the old content's heights until their
    // posted updates arrive.
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (w->layout())
            w->layout()->invalidate();
    }
    page->layout()->invalidate();
    // The minimum height becomes what the page's layout needs at the viewport's current width, so
    // the scroll range covers the whole wrapped pane.
    page->setMinimumHeight(page->heightForWidth(m_scroll->viewport()->width()));
    // The posted request makes the scroll area recompute its range from the new minimum height on
    // the next pass of the event loop.
    QCoreApplication::postEvent(m_scroll, new QEvent(QEvent::LayoutRequest));
}

bool KelvaraHelpScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        // On each viewport resize the columns may switch mode, and the page is refitted for the
        // new width. The event itself still passes on.
        arrange(m_scroll->viewport()->width());
        fitPage();
    }
    // Down from the search field goes on to the topics.
    if (watched == m_search && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && m_list->count() > 0) {
        m_list->setFocus(Qt::TabFocusReason);
        // The key is consumed after focus moves, so the field does not also act on it. With an
        // empty list, Down reaches the field as usual.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void KelvaraHelpScreen::searchChanged()
{
    // The first match is shown after every change of the text.
    m_selectedIndex = 0;
    rebuildList();
    rebuildContent();
}

void KelvaraHelpScreen::rebuildList()
{
    // The flag covers both clear() and the new current row, since each emits currentRowChanged, so
    // neither reaches selectTopic.
    m_rebuilding = true;
    m_list->clear();
    const QList<HelpTopic> topics = visibleTopics();
    for (const HelpTopic& topic : topics) {
        auto* item = new QListWidgetItem(topic.title, m_list);
        item->setData(kIconRole, topic.icon);
    }
    // The height fits every row exactly. With no matches the list holds zero rows and is hidden
    // instead.
    m_list->setFixedHeight(int(topics.size()) * kRowHeight + 2);
    m_list->setVisible(!topics.isEmpty());
    if (!topics.isEmpty())
        m_list->setCurrentRow(qBound(0, m_selectedIndex, int(topics.size()) - 1));
    m_rebuilding = false;
}

void KelvaraHelpScreen::rebuildContent()
{
    // The old content is removed item by item. Widgets are deleted at once along with their items,
    // so paneTexts finds only the new labels; spacers and stretches go with their items.
    while (QLayoutItem* item = m_paneLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }

    const std::optional<HelpTopic> topic = chosenTopic();
    if (!topic) {
        QLabel* none = wrapped(kNoMatch, KitStyle::font(14), argb(0xFF64748B), m_pane);
        none->setObjectName(QStringLiteral("helpNoMatch"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(140);
        m_paneLayout->addWidget(none);
        // The refit waits for the event loop, so the message label is in place before heights are
        // measured.
        QTimer::singleShot(0, this, &KelvaraHelpScreen::fitPage);
        return;
    }

    // The topic's icon in a pale blue square, and its title.
    auto* head = new QWidget(m_pane);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(14);
    // The tile's text stays empty. The label only carries the icon pixmap over the pale square its
    // style sheet draws.
    QLabel* tile = plainLabel(QString(), font(), KitStyle::navy(), head);
    tile->setObjectName(QStringLiteral("helpTile"));
    tile->setFixedSize(52, 52);
    tile->setStyleSheet(QStringLiteral("#helpTile { background: #EAF2FB; border-radius: 15px; }"));
    {
        // The pixmap is 104 pixels square with pixel ratio 2, so it is 52 logical pixels and sharp
        // on dense screens. The icon's 52-pixel rect at offset 26 is centred in it, so the icon
        // shows 26 logical pixels wide inside the tile.
        QPixmap picture(52 * 2, 52 * 2);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        HelpTopic::paintIcon(painter, QRectF(26, 26, 52, 52), topic->icon, KitStyle::navy());
        // The painter is ended before the pixmap's pixel ratio is changed and the pixmap is handed
        // to the label.
        painter.end();
        picture.setDevicePixelRatio(2);
        tile->setPixmap(picture);
    }
    headRow->addWidget(tile);
    QLabel* title = wrapped(topic->title, KitStyle::font(21, QFont::ExtraBold), KitStyle::ink(), head);
    title->setObjectName(QStringLiteral("helpTitle"));
    // Stretch 1 gives the title all the width left of the tile, and long titles wrap.
    headRow->addWidget(title, 1);
    m_paneLayout->addWidget(head);
    m_paneLayout->addSpacing(18);

    QLabel* body = wrapped(topic->body, KitStyle::font(14), argb(0xFF334155), m_pane);
    body->setObjectName(QStringLiteral("helpBody"));
    m_paneLayout->addWidget(body);

    if (!topic->steps.isEmpty()) {
        m_paneLayout->addSpacing(22);
        QLabel* heading =
            plainLabel(QStringLiteral("مراحل کار"), KitStyle::font(15, QFont::Bold), KitStyle::ink(), m_pane);
        heading->setObjectName(QStringLiteral("helpStepsHeading"));
        m_paneLayout->addWidget(heading);
        m_paneLayout->addSpacing(10);
        // Incremented before use, so steps are numbered from 1.
        int number = 0;
        for (const QString& step : topic->steps) {
            auto* row = new QWidget(m_pane);
            row->setObjectName(QStringLiteral("helpStep"));
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 5, 0, 5);
            rowLayout->setSpacing(12);
            // Plain ASCII digits in the square.
            QLabel* badge =
                plainLabel(QString::number(++number), KitStyle::font(12, QFont::Bold), Qt::white, row);
            badge->setObjectName(QStringLiteral("helpStepNumber"));
            badge->setFixedSize(26, 26);
            badge->setAlignment(Qt::AlignCenter);
            badge->setStyleSheet(
                QStringLiteral("#helpStepNumber { background: #0D47A1; color: white; border-radius: 7px; }"));
            // Top alignment keeps the badge beside the first line of a step that wraps.
            rowLayout->addWidget(badge, 0, Qt::AlignTop);
            QLabel* text = wrapped(step, KitStyle::font(13.5), argb(0xFF334155), row);
            text->setObjectName(QStringLiteral("helpStepText"));
            rowLayout->addWidget(text, 1);
            m_paneLayout->addWidget(row);
        }
    }

    if (!topic->notes.isEmpty()) {
        m_paneLayout->addSpacing(20);
        auto* box = new QFrame(m_pane);
        box->setObjectName(QStringLiteral("helpNotes"));
        box->setStyleSheet(QStringLiteral(
            "#helpNotes { background: #EAF7F0; border: 1px solid #BFE5CF; border-radius: 14px; }"));
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(18, 14, 18, 14);
        boxColumn->setSpacing(6);
        QLabel* heading =
            plainLabel(QStringLiteral("نکته"), KitStyle::font(14, QFont::Bold), argb(0xFF178B61), box);
        heading->setObjectName(QStringLiteral("helpNotesHeading"));
        boxColumn->addWidget(heading);
        for (const QString& note : topic->notes) {
            // The bullet is part of the label's text, so paneTexts returns each note with its "• "
            // prefix.
            QLabel* line = wrapped(QStringLiteral("• ") + note, KitStyle::font(13.5), argb(0xFF1F5E43), box);
            line->setObjectName(QStringLiteral("helpNote"));
            boxColumn->addWidget(line);
        }
        m_paneLayout->addWidget(box);
    }
    // The stretch keeps the content at the top when the pane's cell is taller than the content.
    m_paneLayout->addStretch(1);
    // Once the new lines are shown.
    QTimer::singleShot(0, this, &KelvaraHelpScreen::fitPage);
}

QStringList KelvaraHelpScreen::paneTexts() const
{
    QStringList texts;
    // Labels at any depth in the pane are collected, in the order findChildren yields them. The
    // tile's empty text is left out.
    const QList<QLabel*> labels = m_pane->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace kelvara
