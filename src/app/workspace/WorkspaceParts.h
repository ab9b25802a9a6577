#pragma once

#include "app/theme/KelvaraTheme.h"

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace kelvara {

// The colours and type of the dashboard.
namespace WorkspaceStyle {
QColor ink();
QColor grey();
QColor teal();
QColor blue();
QColor rule();
QFont font(qreal px, bool bold = false);
// A plain-text label (names and messages are never markup).
QLabel* label(const QString& text, qreal px, const QColor& color, bool bold = false,
              QWidget* parent = nullptr);
// A label that shows one line and cuts the rest with an ellipsis; the whole text stays its
// accessible name and tool tip.
QLabel* elidedLabel(const QString& text, qreal px, const QColor& color, bool bold = false);
} // namespace WorkspaceStyle

// A rounded label with text, background and text colour.
class StatusTag : public QLabel {
    Q_OBJECT
public:
    StatusTag(const QString& text, const QColor& background, const QColor& foreground, qreal fontPx = 11.5,
              QWidget* parent = nullptr);
};

// The head of a dashboard card: title, subtitle and an optional element at the far end, over a
// thin rule.
class PanelHead : public QWidget {
    Q_OBJECT
public:
    PanelHead(const QString& title, const QString& subtitle, QWidget* trailing = nullptr,
              QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A label whose text is cut with an ellipsis at its current width.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_full;
};

} // namespace kelvara
