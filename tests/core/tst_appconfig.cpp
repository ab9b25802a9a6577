/*
 * Checks that AppConfig::load reads a configuration file's tagline exactly as written, commas
 * included, and that the second file it is given overrides the first. Each case writes a small
 * fixture into a temporary directory through write, loads it with no second file, and compares the
 * parsed fields. The data rows cover Persian and ASCII commas, spaces around and inside the value,
 * quotes and CRLF line ends.
 */
#include "core/config/AppConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;

class AppConfigTest : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so every fixture of the run shares one directory that is
    // removed at the end; a repeated name is overwritten because write truncates.
    QTemporaryDir m_dir;

    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // Aborts the run instead of loading a half-written fixture, which would turn a setup
        // failure into a misleading comparison.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            qFatal("cannot write the fixture");
        return path;
    }

private Q_SLOTS:
    void taglineAsWritten_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("tagline");

        QTest::newRow("Persian comma") << QByteArray("tagline=دقت در محاسبه، اطمینان در ساخت")
                                       << QStringLiteral("دقت در محاسبه، اطمینان در ساخت");
        QTest::newRow("ASCII comma") << QByteArray("tagline=Precision, in every bar")
                                     << QStringLiteral("Precision, in every bar");
        // Spaces around the value are trimmed while those inside stay: "  a,b ,  c  " becomes "a,b
        // ,  c".
        QTest::newRow("commas without spaces, spaces kept inside")
            << QByteArray("tagline =  a,b ,  c  ") << QStringLiteral("a,b ,  c");
        QTest::newRow("Persian text with an ASCII comma")
            << QByteArray("tagline=دقت, اطمینان") << QStringLiteral("دقت, اطمینان");
        QTest::newRow("quoted") << QByteArray("tagline=\"Precision, in every bar\"")
                                << QStringLiteral("Precision, in every bar");
        // The CR before the newline is not kept, and the ';' line after it, ending in a bare CR,
        // adds nothing to the value.
        QTest::newRow("CRLF line ends")
            << QByteArray("tagline=One, two\r\n; end\r") << QStringLiteral("One, two");
    }

    void taglineAsWritten()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, tagline);
        // The decoy tagline in the earlier group must be ignored, and site_url shows that a key
        // read before the line under test is not disturbed.
        const QString file =
            write(QStringLiteral("kelvara.conf"), "; delivered\n[other]\ntagline=wrong, group\n[kelvara]\n"
                                                  "site_url=https://example.org\n" +
                                                      line + "\n");

        const AppConfig config = AppConfig::load(file, QString());

        QCOMPARE(config.tagline, tagline);
        QCOMPARE(config.siteUrl, QStringLiteral("https://example.org"));
    }

    // The user's file still wins over the delivered one when its value holds a comma.
    void userFileOverrides()
    {
        const QString delivered = write(QStringLiteral("delivered.conf"), "[kelvara]\ntagline=Delivered\n");
        const QString user = write(QStringLiteral("user.conf"), "[kelvara]\ntagline=Mine, really\n");

        // Swapping the same two files swaps the winner, so the position of the argument decides
        // and not the file's content.
        QCOMPARE(AppConfig::load(delivered, user).tagline, QStringLiteral("Mine, really"));
        QCOMPARE(AppConfig::load(user, delivered).tagline, QStringLiteral("Delivered"));
    }
};

QTEST_GUILESS_MAIN(AppConfigTest)
#include "tst_appconfig.moc"
