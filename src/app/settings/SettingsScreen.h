#pragma once

#include "core/auth/AppUser.h"
#include "core/config/ProductionSettings.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace kelvara {

class DesktopPageFrame;
class DornikaAuthController;
class ProfileHeader;
class SettingsField;
namespace SettingsParts {
class ActionButton;
}

// The signed-in user's account: change the name on it and the password, read the program's name
// and version, open the maker's web site, sign out. Account changes go to the account service; the
// screen only checks what was typed, shows progress and shows the service's answer under the form
// that asked. Below the account, the yard's production settings (steel grade, bending-roll
// diameters, stock lengths, kerf, reusable offcut), kept in the program's preferences.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(DornikaAuthController& controller, QWidget* parent = nullptr);
    // With an explicit address of the maker's web site (tests).
    SettingsScreen(DornikaAuthController& controller, const QString& siteUrl, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    // How the web site is opened; tests replace it. The default hands the address to the browser.
    using UrlOpener = std::function<void(const QUrl&)>;
    static void setUrlOpener(UrlOpener opener);

    enum class Field { name, surname, mobile, currentPassword, newPassword, repeatPassword };

    bool isLoading() const { return m_loading; }
    bool isSavingProfile() const { return m_savingProfile; }
    bool isChangingPassword() const { return m_changingPassword; }
    bool showsPasswords() const { return m_showPasswords; }
    const std::optional<AppUser>& user() const { return m_user; }
    const std::optional<QString>& profileError() const { return m_profileError; }
    const std::optional<QString>& passwordError() const { return m_passwordError; }
    QString versionText() const { return m_versionText; }
    // The name in the header: name and surname, else the user name, else "کاربر دورنیکا".
    QString displayName() const;
    bool isWideLayout() const { return m_wide; }

    QLineEdit* field(Field field) const;
    ProfileHeader* header() const { return m_header; }
    QPushButton* saveProfileButton() const;
    QPushButton* changePasswordButton() const;
    QToolButton* passwordToggle() const { return m_toggle; }
    QPushButton* openSiteButton() const { return m_openSite; }
    QPushButton* signOutButton() const { return m_signOut; }
    QLabel* siteLabel() const { return m_site; }
    QLabel* versionLabel() const { return m_version; }
    QLabel* profileErrorLabel() const { return m_profileErrorLabel; }
    QLabel* passwordErrorLabel() const { return m_passwordErrorLabel; }
    // A production setting's field; a mandrel's by its bar diameter.
    QLineEdit* productionField(ProductionField field, int diameter = 0) const;
    QPushButton* saveProductionButton() const;
    QPushButton* productionDefaultsButton() const;
    QLabel* productionErrorLabel() const { return m_productionErrorLabel; }
    const std::optional<QString>& productionError() const { return m_productionError; }
    DesktopPageFrame* frame() const { return m_frame; }
    QScrollArea* scrollArea() const { return m_scroll; }

    // Reads the signed-in user (through the service's restore check) and fills the forms.
    void load();
    void saveProfile();
    void changePassword();
    void toggleShowPasswords();
    // Checks the production fields and stores them; a refusal is shown under the form and the cursor
    // goes to the field concerned.
    void saveProduction();
    // Fills the production fields with the defaults; nothing is stored until saved.
    void restoreProductionDefaults();
    void openSite();
    // Ends the session and closes every screen above the first.
    void signOut();

    // At least this much room across puts the two forms side by side.
    static constexpr int kWideLayoutMinWidth = 1000;
    static constexpr int kMaxContentWidth = 1100;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildProfileForm();
    QWidget* buildPasswordForm();
    QWidget* buildAbout();
    QWidget* buildProductionForm();
    void fillProduction(const ProductionSettings& settings);
    void setProductionError(const std::optional<QString>& message);
    void fillFromUser();
    void setSavingProfile(bool saving);
    void setChangingPassword(bool changing);
    void setProfileError(const std::optional<QString>& message);
    void setPasswordError(const std::optional<QString>& message);
    void arrange(int width);

    DornikaAuthController& m_controller;
    QString m_siteUrl;

    bool m_loading = true;
    bool m_savingProfile = false;
    bool m_changingPassword = false;
    bool m_showPasswords = false;
    std::optional<AppUser> m_user;
    std::optional<QString> m_profileError;
    std::optional<QString> m_passwordError;
    QString m_versionText;
    bool m_wide = true;

    DesktopPageFrame* m_frame = nullptr;
    QStackedWidget* m_pages = nullptr;
    QScrollArea* m_scroll = nullptr;
    QGridLayout* m_forms = nullptr;
    QWidget* m_profilePanel = nullptr;
    QWidget* m_passwordPanel = nullptr;
    ProfileHeader* m_header = nullptr;
    SettingsField* m_fields[6] = {};
    QToolButton* m_toggle = nullptr;
    SettingsParts::ActionButton* m_saveProfile = nullptr;
    SettingsParts::ActionButton* m_changePassword = nullptr;
    QLabel* m_profileErrorLabel = nullptr;
    QLabel* m_passwordErrorLabel = nullptr;
    SettingsField* m_steelGrade = nullptr;
    SettingsField* m_stockLengths = nullptr;
    SettingsField* m_kerf = nullptr;
    SettingsField* m_offcutThreshold = nullptr;
    QMap<int, SettingsField*> m_mandrels;
    SettingsParts::ActionButton* m_saveProduction = nullptr;
    QPushButton* m_productionDefaults = nullptr;
    QLabel* m_productionErrorLabel = nullptr;
    std::optional<QString> m_productionError;
    QLabel* m_version = nullptr;
    QLabel* m_site = nullptr;
    QPushButton* m_openSite = nullptr;
    QPushButton* m_signOut = nullptr;
};

} // namespace kelvara
