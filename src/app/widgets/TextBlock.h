#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace kelvara {

// Plain text (never markup) that wraps to its width, with an optional line height (a factor of
// the font size) and an optional line limit after which the text is cut with an ellipsis. Names and
// messages from outside go through this or a plain-text QLabel.
class TextBlock : public QWidget {
    Q_OBJECT
public:
    explicit TextBlock(const QString& text = {}, QWidget* parent = nullptr);
    TextBlock(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    // 0 means no limit.
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    // 0 means the font's own line spacing.
    void setLineHeight(qreal factor);
    // Qt::AlignLeading and friends; add Qt::AlignAbsolute for a physical side.
    void setAlignment(Qt::Alignment alignment);

    // True when the text did not fit in the line limit at the current width.
    bool isElided() const;
    // The lines as laid out at `width` (the last one with its ellipsis when cut).
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Line {
        QString text;
    };
    QList<Line> layoutLines(qreal width, bool* elided = nullptr) const;
    qreal lineAdvance() const;
    void changed();

    QString m_text;
    QColor m_color;
    int m_maxLines = 0;
    qreal m_lineHeight = 0;
    Qt::Alignment m_alignment = Qt::AlignLeading | Qt::AlignVCenter;
};

} // namespace kelvara
