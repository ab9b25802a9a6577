#pragma once

#include <QPointer>
#include <QWidget>

namespace kelvara {

// A white panel (corner radius 19, thin border, soft shadow) around one child with an inner
// spacing. The shadow is painted outside the panel, so leave a little room around it.
class DesktopPanel : public QWidget {
    Q_OBJECT
public:
    explicit DesktopPanel(QWidget* child = nullptr, int padding = 18, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    // Replaces (and deletes) the current child.
    void setChild(QWidget* child);
    int padding() const { return m_padding; }
    void setPadding(int padding);

    static constexpr qreal kRadius = 19;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_child;
    int m_padding;
};

} // namespace kelvara
