#pragma once

#include <QWidget>

class QLabel;

namespace kelvara {

class ElidedLabel;

// One dashboard figure: icon, title, a large value with an optional unit, and a teal line below.
class MetricCard : public QWidget {
    Q_OBJECT
public:
    MetricCard(const QString& icon, QWidget* parent = nullptr);

    void set(const QString& title, const QString& value, const QString& unit, const QString& sub);
    QString title() const;
    QString value() const;
    QString unit() const;
    QString sub() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ElidedLabel* m_title;
    QLabel* m_value;
    QLabel* m_unit;
    ElidedLabel* m_sub;
};

} // namespace kelvara
