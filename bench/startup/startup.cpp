// Start-up time: from process start to the login page painted, divided by the same measure
// for a minimal Qt Widgets window started the same way in the same run. Runs on the offscreen
// platform unless a display is set.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

static double startOnce(const QString &program, const QStringList &args, const QString &dataDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESMAR_EXIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    env.insert(QStringLiteral("VESMAR_DATA_DIR"), dataDir);
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        p.waitForReadyRead(50);
        if (p.readAllStandardOutput().contains("login-page-painted")) {
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            p.waitForFinished(10000);
            return ms;
        }
        if (timer.elapsed() > 30000)
            break;
    }
    std::fprintf(stderr, "%s did not report a painted window\n", qPrintable(program));
    p.kill();
    p.waitForFinished();
    return -1;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    std::vector<double> console, minimal;
    startOnce(QStringLiteral(VESMAR_EXE), {}, data.path()); // first start prepares the data folders
    for (int i = 0; i < 7; ++i) {
        minimal.push_back(startOnce(QStringLiteral(MINIMAL_EXE), {}, data.path()));
        console.push_back(startOnce(QStringLiteral(VESMAR_EXE), {}, data.path()));
    }
    std::sort(console.begin(), console.end());
    std::sort(minimal.begin(), minimal.end());
    const double c = console[console.size() / 2], m = minimal[minimal.size() / 2];
    std::printf("console_median_ms=%.1f minimal_median_ms=%.1f\n", c, m);
    std::printf("ratio=%.2f target<=1.5\n", c / m);
    return 0;
}
