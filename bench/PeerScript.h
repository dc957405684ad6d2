#pragma once
// The benchmarks' use of the test peers (tests/peers): running a peer's script, and the median
// of a few runs.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

// Runs "<script> args..." from the peers' folder; false (with its errors printed) when it
// failed or took longer than two minutes. out receives what it printed.
inline bool runPeerScript(const QString& script, const QStringList& args,
                          QByteArray* out = nullptr) {
    const QString source = qEnvironmentVariable("VANTREL_SOURCE_DIR");
    const QString dir = source.isEmpty() ? QStringLiteral(VANTREL_PEERS_DIR)
                                         : source + QStringLiteral("/tests/peers");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{dir + QLatin1Char('/') + script} + args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s", p.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// The first port a peer's "start" printed on its "ports P..." line; 0 when there is none.
inline int startedPort(const QByteArray& started) {
    for (const QByteArray& line : started.split('\n'))
        if (line.startsWith("ports "))
            return line.split(' ').value(1).toInt();
    return 0;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Prints "<ours> <median> ms" and "<reference> <median> ms" when no run failed (a run that
// failed counts as a negative time); false when one did.
inline bool printPair(const char* ours, const std::vector<double>& ourRuns, const char* reference,
                      const std::vector<double>& referenceRuns) {
    const auto failed = [](const std::vector<double>& v) {
        return std::any_of(v.begin(), v.end(), [](double t) { return t < 0; });
    };
    if (failed(ourRuns) || failed(referenceRuns))
        return false;
    std::printf("%s %.1f ms\n", ours, median(ourRuns));
    std::printf("%s %.1f ms\n", reference, median(referenceRuns));
    std::fflush(stdout);
    return true;
}
