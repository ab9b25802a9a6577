/*
 * Lays out a page as a fixed-height white header bar over a light body area that holds one
 * replaceable body widget. The header row holds the back button, the brand logo, the breadcrumb
 * and title, an optional subtitle and any action widgets, in that order. Going back, by the button
 * or by Escape, runs the onBack callback when one is set and otherwise pops the enclosing
 * Navigator. showEvent hides the back button on the navigator's first route, and keyPressEvent
 * honours Escape only while that button is visible.
 */
#include "app/widgets/DesktopPageFrame.h"

#include "app/shell/Navigator.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/DepthLogo.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/TextBlock.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

class HeaderBar : public QWidget {
public:
    explicit HeaderBar(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("pageHeader"));
        setFixedHeight(DesktopPageFrame::kHeaderHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // The one-pixel line along the bottom row is the border between the header and the body.
        painter.fillRect(QRect(0, height() - 1, width(), 1), argb(0xFFE5EBF2));
    }
};

// A 42 by 42 light blue tile with the back arrow.
class BackButton : public KitStyle::KitButton {
public:
    explicit BackButton(QWidget* parent)
        : KitStyle::KitButton(parent)
    {
        setObjectName(QStringLiteral("backButton"));
        setFixedSize(42, 42);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("بازگشت"));
        setAccessibleName(QStringLiteral("بازگشت"));
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 13, 13);
        // Pressed wins over hover, and hover wins over rest.
        painter.fillPath(tile, isDown()       ? argb(0xFFD3E3F6)
                               : underMouse() ? argb(0xFFDFEBF8)
                                              : argb(0xFFEAF2FB));
        // The teal outline appears only for a keyboard focus ring.
        if (showsFocusRing()) {
            painter.setPen(QPen(KitStyle::teal(), 1.5));
            painter.drawPath(tile);
        }
        // Back points against the reading direction: to the right when reading right to left.
        const bool flip = layoutDirection() == Qt::LeftToRight;
        AppIcon::paint(painter, QRectF(11, 11, 20, 20), QStringLiteral("arrow"), KitStyle::navy(), flip);
    }
};

// maxLines limits how many lines the text may take: one for the breadcrumb and title, two for the
// subtitle.
TextBlock* headerText(const QString& text, const QFont& font, const QColor& color, int maxLines,
                      QWidget* parent)
{
    auto* block = new TextBlock(text, font, color, parent);
    block->setMaxLines(maxLines);
    return block;
}

} // namespace

DesktopPageFrame::DesktopPageFrame(const QString& breadcrumb, const QString& title, QWidget* body,
                                   QWidget* parent)
    : DesktopPageFrame(breadcrumb, title, QString(), body, {}, {}, parent)
{
}

DesktopPageFrame::DesktopPageFrame(const QString& breadcrumb, const QString& title, const QString& subtitle,
                                   QWidget* body, const QList<QWidget*>& actions,
                                   std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , m_onBack(std::move(onBack))
{
    setObjectName(QStringLiteral("desktopPageFrame"));
    KelvaraTheme::applyTo(this, KelvaraTheme::light());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_header = new HeaderBar(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(14);

    m_back = new BackButton(m_header);
    connect(m_back, &QAbstractButton::clicked, this, &DesktopPageFrame::goBack);
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    row->addWidget(new DesktopBrandLogo(46, m_header), 0, Qt::AlignVCenter);
    row->addSpacing(2);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->setContentsMargins(0, 0, 0, 0);
    m_breadcrumb = headerText(breadcrumb, KitStyle::font(12), argb(0xFF7A8699), 1, m_header);
    m_breadcrumb->setObjectName(QStringLiteral("breadcrumb"));
    m_title = headerText(title, KitStyle::font(20, QFont::ExtraBold), KitStyle::ink(), 1, m_header);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    // The stretches above and below centre the breadcrumb and title vertically in the fixed-height
    // header.
    column->addStretch(1);
    column->addWidget(m_breadcrumb);
    column->addWidget(m_title);
    column->addStretch(1);
    row->addLayout(column, 1);

    m_subtitle = headerText(subtitle, KitStyle::font(12), argb(0xFF7A8699), 2, m_header);
    m_subtitle->setObjectName(QStringLiteral("pageSubtitle"));
    m_subtitle->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    m_subtitle->setLineHeight(1.5);
    m_subtitle->setMaximumWidth(380);
    // An empty subtitle is hidden so it takes no room; setSubtitle applies the same rule.
    m_subtitle->setVisible(!subtitle.isEmpty());
    row->addWidget(m_subtitle, 0, Qt::AlignVCenter);

    // Actions sit at the end of the row, after the subtitle.
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(10);
    row->addLayout(m_actions);
    outer->addWidget(m_header);

    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("pageBody"));
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, argb(0xFFF4F7FB));
    page->setPalette(palette);
    page->setAutoFillBackground(true);
    m_bodyLayout = new QVBoxLayout(page);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    outer->addWidget(page, 1);

    // Actions and the body are added last, once m_actions and m_bodyLayout exist, because
    // addHeaderAction and setBody use them.
    for (QWidget* action : actions)
        addHeaderAction(action);
    setBody(body);
}

void DesktopPageFrame::keyPressEvent(QKeyEvent* event)
{
    // Escape with no modifiers goes back only while the back button is visible and enabled;
    // otherwise the key passes to the base class, as on a navigator's first route.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_back->isVisible() &&
        m_back->isEnabled()) {
        event->accept();
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString DesktopPageFrame::breadcrumb() const
{
    return m_breadcrumb->text();
}

QString DesktopPageFrame::title() const
{
    return m_title->text();
}

QString DesktopPageFrame::subtitle() const
{
    return m_subtitle->text();
}

void DesktopPageFrame::setBreadcrumb(const QString& text)
{
    m_breadcrumb->setText(text);
}

void DesktopPageFrame::setTitle(const QString& text)
{
    m_title->setText(text);
}

void DesktopPageFrame::setSubtitle(const QString& text)
{
    m_subtitle->setText(text);
    m_subtitle->setVisible(!text.isEmpty());
}

void DesktopPageFrame::setOnBack(std::function<void()> onBack)
{
    // Setting a callback shows the button at once; clearing it leaves the button as it is until
    // the next showEvent decides again.
    m_onBack = std::move(onBack);
    if (m_onBack)
        m_back->show();
}

void DesktopPageFrame::addHeaderAction(QWidget* action)
{
    // A null action is ignored.
    if (action)
        m_actions->addWidget(action, 0, Qt::AlignVCenter);
}

void DesktopPageFrame::setBody(QWidget* body)
{
    // Passing the current body again returns early, so the widget is not deleted while being set.
    if (m_body == body)
        return;
    // The old body is deleted, not just removed from the layout; a null body only clears the area.
    delete m_body.data();
    m_body = body;
    if (body)
        m_bodyLayout->addWidget(body);
}

void DesktopPageFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first route of the navigator has nothing to go back to: no back button there.
    bool canGoBack = bool(m_onBack);
    if (!canGoBack) {
        canGoBack = true;
        // Walks up to the ancestor whose parent is a Navigator, which is the page the navigator
        // holds, and hides the button when that page is at index 0; outside any navigator the
        // button stays.
        for (const QWidget* page = this; page; page = page->parentWidget()) {
            if (auto* navigator = qobject_cast<const Navigator*>(page->parentWidget())) {
                canGoBack = navigator->indexOf(page) != 0;
                break;
            }
        }
    }
    m_back->setVisible(canGoBack);
}

void DesktopPageFrame::goBack()
{
    // A set callback replaces the navigator entirely.
    if (m_onBack) {
        m_onBack();
        return;
    }
    Navigator* navigator = Navigator::of(this);
    // Pops only with more than one route, so the first route is never popped.
    if (navigator && navigator->depth() > 1)
        navigator->pop();
}

} // namespace kelvara
