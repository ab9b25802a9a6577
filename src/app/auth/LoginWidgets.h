#pragma once

#include <QFrame>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kelvara {

// One labelled input of the login card: the label above a 48-pixel rounded box holding the text
// and an icon at its end. White with a blue border and a faint glow while focused.
class LoginField : public QWidget {
    Q_OBJECT
public:
    enum class Icon { Person, Eye };

    LoginField(const QString& label, const QString& hint, Icon icon, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    // The eye of the password field; nullptr for the login field, whose person icon is a picture.
    QToolButton* iconButton() const { return m_icon; }
    // What a hidden password shows for each character.
    static constexpr QChar kPasswordDot = QChar(0x2022);
    bool isFocused() const { return m_focused; }
    // For the password: "•" characters while obscured; the eye shows the state.
    void setObscured(bool obscured);
    bool isObscured() const { return m_obscured; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateLook();

    QFrame* m_box;
    QLineEdit* m_edit;
    QToolButton* m_icon = nullptr;
    Icon m_kind;
    bool m_focused = false;
    bool m_obscured = false;
};

// The brand half of the login screen: a deep blue to teal card with the logo, the product name,
// its promise and feature chips.
class LoginBrandPanel : public QFrame {
    Q_OBJECT
public:
    explicit LoginBrandPanel(QWidget* parent = nullptr);

    // Only the kicker and the product name, for a window too short for the whole panel above the card.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QWidget*> m_fullOnly;
    bool m_compact = false;
};

} // namespace kelvara
