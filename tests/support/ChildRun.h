#pragma once

// Runs a program, or a piece of work, in a process of its own, so that what it costs (wall time,
// the peak resident memory the kernel counted for it) is its own and not the caller's.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct ChildRun {
    int exitCode = -1; // -1 when it could not be started or did not exit by itself
    double ms = 0;
    long peakKiB = 0;
    QByteArray out;
    QByteArray err;

    double peakMb() const { return double(peakKiB) / 1024.0; }
};

inline QByteArray readChildOutput(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `program` (looked up in PATH when it names no folder) with `args` and waits for it. Its
// output goes through files in `dir`, so a large one cannot stall it.
inline ChildRun runChild(const QTemporaryDir& dir, const QByteArray& program, const QStringList& args)
{
    std::vector<QByteArray> held{program};
    for (const QString& arg : args)
        held.push_back(arg.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& arg : held)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const QByteArray outPath = dir.filePath(QStringLiteral("stdout")).toUtf8();
    const QByteArray errPath = dir.filePath(QStringLiteral("stderr")).toUtf8();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ChildRun result;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.ms = double(timer.nsecsElapsed()) / 1e6;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKiB = usage.ru_maxrss;
    result.out = readChildOutput(QString::fromUtf8(outPath));
    result.err = readChildOutput(QString::fromUtf8(errPath));
    return result;
}

// Runs `work` in a child process of its own; true when it finished without throwing. A child's
// peak memory as the kernel counts it starts from its parent's peak (the child shares the parent's
// memory until it starts another program): work that needs much memory is done in such a child, so
// the figures of the programs measured afterwards stay their own.
inline bool inChild(const std::function<void()>& work)
{
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
