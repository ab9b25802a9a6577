#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;
class QRectF;

namespace kelvara {

// The program's line icons: small drawings on a 24 by 24 grid, kept as SVG text and stroked in one
// colour. An unknown name draws nothing, so a typo shows as a gap rather than a wrong picture.
namespace AppIcon {

// All names, in the order of the icon table.
const QStringList& names();
bool has(const QString& name);

// The SVG document of an icon in `color` (alpha dropped); an empty drawing for an unknown name.
QString svgText(const QString& name, const QColor& color);

// Paints the icon into `target`; `flip` mirrors it left to right.
void paint(QPainter& painter, const QRectF& target, const QString& name, const QColor& color,
           bool flip = false);
// A `size` by `size` picture (device pixel ratio `dpr`); fully transparent for an unknown name.
QPixmap pixmap(const QString& name, int size, const QColor& color, bool flip = false, qreal dpr = 1.0);
// The same picture for buttons and actions, at 1x and 2x.
QIcon icon(const QString& name, int size, const QColor& color, bool flip = false);

} // namespace AppIcon

// Pictures for dialog headers and choice cards: every line icon plus a few symbols only dialogs use
// ("tree", "table"), drawn the same way. Unknown names draw nothing.
namespace AppSymbol {

bool has(const QString& name);
void paint(QPainter& painter, const QRectF& target, const QString& name, const QColor& color,
           bool flip = false);

} // namespace AppSymbol

// A square widget showing one icon.
class AppIconWidget : public QWidget {
    Q_OBJECT
public:
    AppIconWidget(const QString& name, int size, const QColor& color, bool flip = false,
                  QWidget* parent = nullptr);
    // The same for a dialog symbol (a line icon, "tree" or "table").
    static AppIconWidget* symbol(const QString& name, int size, const QColor& color,
                                 QWidget* parent = nullptr);

    QString name() const { return m_name; }
    QColor color() const { return m_color; }
    bool flipped() const { return m_flip; }

    void setName(const QString& name);
    void setColor(const QColor& color);
    void setFlip(bool flip);
    void setIconSize(int size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QColor m_color;
    bool m_flip;
    bool m_symbol = false;
};

} // namespace kelvara
