/*
 * Wraps content in a page whose row centres it between two stretches, then hands that page to a
 * resizable scroll area with no horizontal scroll bar.
 */
#include "app/projects/CentredScrollPage.h"

#include "app/projects/ProjectListCommon.h"

#include <QHBoxLayout>
#include <QScrollArea>

namespace kelvara::ProjectScreens {

QScrollArea* centredScrollPage(const QString& objectName, QWidget* content, int maxWidth,
                               const QMargins& margins)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(scroll);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(margins);
    content->setMaximumWidth(maxWidth);
    centre->addStretch(1);
    // A stretch factor of 1000 against 1 on each side gives nearly all spare width to content
    // until it reaches maxWidth; after that the two stretches split the rest evenly and centre it.
    centre->addWidget(content, 1000);
    centre->addStretch(1);
    scroll->setWidget(page);
    // setWidget() fills the page; the frame's background shows through instead.
    page->setAutoFillBackground(false);
    return scroll;
}

} // namespace kelvara::ProjectScreens
