#pragma once

#include "core/rebar/RebarShapeCatalog.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace kelvara {

// The editor's drawing of a row's bar shape: the shape in a white card with its lettered dimensions,
// and under it a legend of the letter values. "Other" bars have no drawing; the card says so.
class RebarShapeSketch : public QWidget {
    Q_OBJECT
public:
    explicit RebarShapeSketch(QWidget* parent = nullptr);

    // `dimensionsMm`: the editor's dimension keys ("a" to "f", "width", "height", …) in its order, in
    // millimetres. Redraws only when the drawing would change.
    void setShape(RebarShapeType type, const QList<QPair<QString, double>>& dimensionsMm);

    RebarShapeType shapeType() const { return m_type; }
    // Letter → centimetres, as labelled.
    const RebarShapeValues& letterValues() const { return m_values; }
    // The legend's entries in order ("A = 25 cm", "B = —"); none for "other".
    QStringList legendTexts() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QList<QRectF> legendRects(int width) const;

    RebarShapeType m_type = RebarShapeType::straightBar;
    RebarShapeValues m_values;
};

} // namespace kelvara
