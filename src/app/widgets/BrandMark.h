#pragma once

#include <QPixmap>
#include <QWidget>

namespace kelvara {

// The program's logo at a fixed size: the logo picture from the assets, or, when that picture is
// missing or unreadable, a monogram drawn in its place.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(int size, QWidget* parent = nullptr);

    bool usesMonogram() const { return m_logo.isNull(); }
    // Loads the logo from `file`; an empty or unreadable file leaves the monogram.
    void setLogoFile(const QString& file);

    static QString defaultLogoFile();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_logo;
};

} // namespace kelvara
