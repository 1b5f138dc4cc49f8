// The reference of the start-up benchmark: a plain Qt Widgets window that says when it was
// first painted and quits, started the same way as the console.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

class Probe : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (!m_done) {
            m_done = true;
            std::printf("login-page-painted\n");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
    }

private:
    bool m_done = false;
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Probe window(QStringLiteral("Vesmar"));
    window.resize(1728, 972);
    window.show();
    return app.exec();
}
