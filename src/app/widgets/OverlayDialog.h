#pragma once

#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <optional>

namespace kelvara {

// The white panel of a dialog: rounded, thin border, soft shadow.
class DialogPanel : public QWidget {
    Q_OBJECT
public:
    explicit DialogPanel(qreal radius, QWidget* parent = nullptr);
    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
};

// A window-modal dialog drawn over the window behind it: a frameless, see-through window of the
// same size that dims that window with the dark navy barrier and holds one white panel in the
// middle. Clicking the barrier or pressing Escape closes it with no answer.
class OverlayDialog : public QDialog {
    Q_OBJECT
public:
    // `context` is any widget of the window to cover; `barrierOpacity` is 0.45 or 0.5.
    OverlayDialog(QWidget* context, qreal barrierOpacity, qreal panelRadius = 19);

    DialogPanel* panel() const { return m_panel; }
    // The panel is at most this big and keeps a margin of 24 to the window's edges.
    void setPanelMaximumSize(const QSize& size);
    // A fixed panel height (within the window), instead of the content's own height.
    void setPanelFixedHeight(int height);
    QWidget* coveredWindow() const { return m_window; }
    QColor barrierColor() const;

    // Closes the dialog with `answer`.
    void finish(const QVariant& answer);
    // Runs the dialog until it closes and gives its answer; nothing when dismissed. Deletes the
    // dialog afterwards (also when the window behind it went away meanwhile).
    static std::optional<QVariant> run(OverlayDialog* dialog);

    static constexpr int kOuterMargin = 24;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void coverWindow();
    void placePanel();

    QPointer<QWidget> m_window;
    DialogPanel* m_panel;
    qreal m_barrierOpacity;
    QSize m_maximum{460, QWIDGETSIZE_MAX};
    int m_fixedHeight = 0;
    std::optional<QVariant> m_answer;
};

// The header of the choice and text dialogs: an icon tile, the title and, when given, the subtitle.
QWidget* dialogHeader(const QString& icon, const QColor& iconColor, const QColor& tileColor,
                      const QString& title, const QString& subtitle, QWidget* parent);

} // namespace kelvara
