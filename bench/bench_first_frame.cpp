// Time from starting the host program to its first painted frame (offscreen platform), median of
// repeated runs. The host prints "first-frame" right after that frame and leaves.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 25;
    QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KELVARA_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    env.insert(QStringLiteral("KELVARA_DATA_DIR"), data.path());

    std::vector<double> samples;
    for (int i = 0; i < runs + 2; ++i) {
        QProcess host;
        host.setProcessEnvironment(env);
        host.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer timer;
        timer.start();
        host.start(QStringLiteral(KELVARA_BIN_DIR "/kelvarawin"), {});
        QByteArray out;
        while (!out.contains("first-frame") && host.waitForReadyRead(10000))
            out += host.readAllStandardOutput();
        const double ms = timer.nsecsElapsed() / 1e6;
        host.waitForFinished(10000);
        if (!out.contains("first-frame")) {
            std::fprintf(stderr, "run %d: no first frame\n", i);
            return 1;
        }
        if (i >= 2) // the first runs warm the file cache
            samples.push_back(ms);
    }
    std::sort(samples.begin(), samples.end());
    std::printf("first frame: median %.1f ms, min %.1f ms, max %.1f ms over %zu runs\n",
                samples[samples.size() / 2], samples.front(), samples.back(), samples.size());
    return 0;
}
