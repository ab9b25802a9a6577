#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace kelvara {
class DornikaAuthController;
class LoginField;
class LoginBrandPanel;
class BusyIndicator;

// The screen the gate shows while nobody is signed in: a brand panel beside (or, in a narrow
// window, above) a login card with user name and password, links to the maker's web site, and the
// messages of a failed sign-in.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    // At least this much room across puts the brand panel beside the card.
    static constexpr int kWideLayoutMinWidth = 980;
    // Stacked, a window at least this high shows the whole brand panel above the card.
    static constexpr int kFullStackMinHeight = 30 + 410 + 22 + 650 + 30;
    // The card shadow's blur: its fade reaches 30 pixels. Room around the card for that shadow:
    static constexpr int kShadowBlur = 16;
    static constexpr int kShadowSide = 30;
    static constexpr int kShadowTop = 20;
    static constexpr int kShadowBottom = 40;

    explicit LoginScreen(DornikaAuthController* controller, QWidget* parent = nullptr);

    // How pages of the web site are opened; tests replace it. The default hands the address to the
    // desktop's browser.
    using UrlOpener = std::function<void(const QUrl&)>;
    static void setUrlOpener(UrlOpener opener);

    bool isWideLayout() const { return m_wide; }
    QLineEdit* loginEdit() const;
    QLineEdit* passwordEdit() const;
    QPushButton* signInButton() const { return m_signIn; }
    QToolButton* obscureToggle() const;
    // The note under the buttons: absent, or its text and whether it is an error.
    std::optional<QString> notice() const { return m_notice; }
    bool noticeIsError() const { return m_noticeIsError; }
    LoginBrandPanel* brandPanel() const { return m_brand; }
    QWidget* card() const { return m_card; }

    void submit();
    void forgotPassword();
    void openRegistration();
    void openSite();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildCard(QWidget* parent);
    void setNotice(const std::optional<QString>& text, bool isError);
    void followController();
    void relayout();
    static void open(const QUrl& address);

    DornikaAuthController* m_controller;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QBoxLayout* m_row;
    LoginBrandPanel* m_brand;
    QWidget* m_card;
    LoginField* m_login;
    LoginField* m_password;
    QPushButton* m_signIn;
    BusyIndicator* m_busyRing;
    QFrame* m_noteBox;
    QLabel* m_noteSign;
    QLabel* m_noteText;
    std::optional<QString> m_notice;
    bool m_noticeIsError = false;
    bool m_wide = true;
};

} // namespace kelvara
