// Time from starting the program to the moment a person can type into it: the sign-in field (or
// the signed-in view's field) focused, painted at full opacity, nothing fading over it. The
// reference is a bare Qt window with a focused line edit, started and watched the same way in the
// same run. Both print "usable" at that moment (offscreen platform) and leave; the time is taken
// from outside, from starting the process to reading that line. Two cases: no session bus, and a
// private session bus on which no secret store runs.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr double kGoalMs = 150;
constexpr double kGoalRatio = 2.5;

const QString kProgram = QStringLiteral(KELVARA_BIN_DIR "/kelvarawin");
const QString kBare = QStringLiteral(KELVARA_BENCH_DIR "/first_frame_bare_window");

// Milliseconds from start to the "usable" line, or nullopt when it never came.
std::optional<double> timeToUsable(const QString& program, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    child.start(program, {});
    QByteArray out;
    while (!out.contains("usable") && timer.elapsed() < 20000 && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!child.waitForFinished(5000)) {
        child.kill();
        child.waitForFinished();
    }
    if (!out.contains("usable")) {
        std::fprintf(stderr, "%s: never usable\n%s\n", qPrintable(program),
                     child.readAllStandardError().constData());
        return std::nullopt;
    }
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A session bus of our own with no service on it, so no secret store either.
class PrivateBus {
public:
    bool start(const QString& dir)
    {
        const QString config = QDir(dir).filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow receive_sender=\"*\"/><allow eavesdrop=\"true\"/><allow "
                       "own=\"*\"/></policy></busconfig>\n")
                       .arg(dir)
                       .toUtf8());
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--config-file=") + config});
        if (!m_daemon.waitForStarted(5000))
            return false;
        while (!m_address.contains('\n') && m_daemon.waitForReadyRead(5000))
            m_address += m_daemon.readAllStandardOutput();
        m_address = m_address.trimmed();
        return !m_address.isEmpty();
    }
    QString address() const { return QString::fromUtf8(m_address); }
    ~PrivateBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate(); // by its pid
            if (!m_daemon.waitForFinished(3000)) {
                m_daemon.kill();
                m_daemon.waitForFinished();
            }
        }
    }

private:
    QProcess m_daemon;
    QByteArray m_address;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir data;
    QTemporaryDir busDir;

    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    base.insert(QStringLiteral("KELVARA_EXIT_WHEN_USABLE"), QStringLiteral("1"));
    base.insert(QStringLiteral("KELVARA_NO_MESSAGE_BOXES"), QStringLiteral("1"));
    base.insert(QStringLiteral("KELVARA_DATA_DIR"), data.path());
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), data.path());
    base.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    PrivateBus bus;
    if (!bus.start(busDir.path())) {
        std::fprintf(stderr, "could not start a private session bus (dbus-daemon)\n");
        return 1;
    }
    QProcessEnvironment withBus = base;
    withBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

    struct Case {
        const char* name;
        QProcessEnvironment env;
    };
    const Case cases[] = {{"no session bus", base}, {"session bus, no secret store", withBus}};

    bool allMet = true;
    for (const Case& c : cases) {
        std::vector<double> program;
        std::vector<double> bare;
        // Alternating, so both see the same machine; the first two rounds warm the file cache.
        for (int i = 0; i < runs + 2; ++i) {
            const std::optional<double> b = timeToUsable(kBare, c.env);
            const std::optional<double> p = timeToUsable(kProgram, c.env);
            if (!b || !p)
                return 1;
            if (i >= 2) {
                bare.push_back(*b);
                program.push_back(*p);
            }
        }
        const double m = median(program);
        const double ref = median(bare);
        const double ratio = m / ref;
        const bool met = m <= kGoalMs && ratio <= kGoalRatio;
        allMet = allMet && met;
        std::printf(
            "start to a usable sign-in field, %s: median %.1f ms (min %.1f, max %.1f); bare window with a "
            "focused line edit: median %.1f ms; ratio %.2f over %d runs\n",
            c.name, m, *std::min_element(program.begin(), program.end()),
            *std::max_element(program.begin(), program.end()), ref, ratio, runs);
        std::printf(
            "BENCH {\"work\":\"start to usable sign-in field, %s\",\"size\":\"%d runs\",\"median_ms\":%.1f,"
            "\"reference\":\"bare Qt window with a focused line edit, same run\",\"reference_ms\":%.1f,"
            "\"ratio\":%.2f,\"goal\":\"≤ 150 ms and ≤ 2.5× the bare window\",\"met\":%s}\n",
            c.name, runs, m, ref, ratio, met ? "true" : "false");
        std::fflush(stdout);
    }
    std::printf(allMet ? "all goals met\n" : "a goal was missed\n");
    return allMet ? 0 : 2;
}
