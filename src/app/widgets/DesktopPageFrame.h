#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace kelvara {

class TextBlock;

// The frame of every full-page screen below the dashboard: a white header bar (back button, the
// brand logo, breadcrumb over title, optional subtitle, actions) above the body on the light page
// background. The frame applies the screen theme to everything in it.
class DesktopPageFrame : public QWidget {
    Q_OBJECT
public:
    DesktopPageFrame(const QString& breadcrumb, const QString& title, QWidget* body,
                     QWidget* parent = nullptr);
    DesktopPageFrame(const QString& breadcrumb, const QString& title, const QString& subtitle, QWidget* body,
                     const QList<QWidget*>& actions = {}, std::function<void()> onBack = {},
                     QWidget* parent = nullptr);

    QString breadcrumb() const;
    QString title() const;
    QString subtitle() const;
    void setBreadcrumb(const QString& text);
    void setTitle(const QString& text);
    // An empty subtitle hides it.
    void setSubtitle(const QString& text);

    // Without a handler the back button closes the screen when the navigator can go back.
    void setOnBack(std::function<void()> onBack);
    // Controls at the end of the header, in reading order.
    void addHeaderAction(QWidget* action);

    QWidget* body() const { return m_body; }
    // Replaces (and deletes) the body.
    void setBody(QWidget* body);

    QAbstractButton* backButton() const { return m_back; }
    // What the back button does.
    void goBack();

    static constexpr int kHeaderHeight = 76;

protected:
    void showEvent(QShowEvent* event) override;
    // Escape that nothing on the page used does what the back button does. A key event rather than
    // a shortcut, so a screen's own Escape shortcut (one that asks about unsaved rows first) is never
    // ambiguous with it and always wins.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* m_header;
    QAbstractButton* m_back;
    TextBlock* m_breadcrumb;
    TextBlock* m_title;
    TextBlock* m_subtitle;
    QHBoxLayout* m_actions;
    QVBoxLayout* m_bodyLayout;
    QPointer<QWidget> m_body;
    std::function<void()> m_onBack;
};

} // namespace kelvara
