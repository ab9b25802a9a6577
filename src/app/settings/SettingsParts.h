#pragma once

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kelvara {

class BusyIndicator;

// The pieces the settings screen is built from.
namespace SettingsParts {

// A titled panel: the icon in a pale square, the title, an optional subtitle, then `content`.
QWidget* panel(const QString& iconName, const QString& title, const QString& subtitle, QWidget* content,
               QWidget* parent = nullptr);

// A label of fixed width 130 beside a bold value, both plain text. The value label is returned
// through `value` so it can change later.
QWidget* keyValue(const QString& key, const QString& valueText, QLabel** value, QWidget* parent = nullptr);

// A red message; hidden while it has no text.
QLabel* errorLabel(QWidget* parent = nullptr);
void setError(QLabel* label, const std::optional<QString>& message);

// A filled or outlined button at least 170 by 46 with an icon that a small progress ring replaces
// while busy.
class ActionButton : public QWidget {
    Q_OBJECT
public:
    ActionButton(const QString& text, const QIcon& icon, const QColor& color, bool filled,
                 QWidget* parent = nullptr);

    QPushButton* button() const { return m_button; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void clicked();

private:
    QPushButton* m_button;
    BusyIndicator* m_ring;
    QIcon m_icon;
    bool m_busy = false;
};

} // namespace SettingsParts

// One labelled input: the label above a rounded box holding the text and, optionally, a button at
// the box's end. Left-to-right fields (mobile, passwords) keep their end on the right.
class SettingsField : public QWidget {
    Q_OBJECT
public:
    SettingsField(const QString& label, bool leftToRight, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QLabel* label() const { return m_label; }
    // Adds the button at the end of the box (the field keeps it).
    void setEndButton(QToolButton* button);
    // Hidden text shows as "•".
    void setHidden(bool hidden);
    void setReadOnlyLook();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateLook();

    QLabel* m_label;
    QFrame* m_box;
    QLineEdit* m_edit;
    bool m_focused = false;
};

// The blue band at the top of the settings screen: a round badge with the first letter of the
// display name beside the display name, the user name and the mobile number.
class ProfileHeader : public QWidget {
    Q_OBJECT
public:
    explicit ProfileHeader(QWidget* parent = nullptr);

    // `username` and `mobile` lines are left out when empty.
    void setProfile(const QString& displayName, const QString& username, const QString& mobile);
    QString badgeText() const { return m_badge; }
    QString nameText() const;
    QString usernameText() const;
    QString mobileText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_badge;
    QWidget* m_badgeWidget;
    QLabel* m_name;
    QLabel* m_username;
    QLabel* m_mobile;
};

} // namespace kelvara
