#pragma once

#include <QLineEdit>

namespace kelvara {

// A line edit that draws its placeholder a few pixels away from the caret, so the blinking caret of
// an empty field never covers the hint's first letter.
class KitLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit KitLineEdit(QWidget* parent = nullptr);
    KitLineEdit(const QString& text, QWidget* parent = nullptr);

    // Where the hint is drawn while the field is empty.
    QRect hintRect() const;

    static constexpr int kHintGap = 5;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void hideOwnPlaceholder();
    QColor m_hintColor;
};

} // namespace kelvara
