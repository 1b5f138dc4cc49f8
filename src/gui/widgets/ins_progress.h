#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// One progress row: the label, a bar a fifth of the window wide and 20 high filled to
// progress/100, and the progress as a number with its decimal part followed by "%" ("42.5%",
// "100.0%"). update() redraws the row with a new progress.
class InsProgress : public QWidget
{
    Q_OBJECT
public:
    explicit InsProgress(const QString &label = QString(), double percent = 0, QWidget *parent = nullptr);

    using QWidget::update;
    void update(double percent);
    double percent() const { return m_percent; }
    void setLabel(const QString &label);
    QString label() const;
    QString percentText() const;
    // The fraction of the bar that is filled, within 0..1.
    double fill() const;
    // A transfer that ended without reaching 100: the bar and the text in the warning colour,
    // the text "Failed at 40.0%: reason".
    void setFailed(const QString &reason);
    bool failed() const { return m_failed; }

    // "42.5%", "50.0%", "0.0%": the shortest text that reads back as the same number, always with
    // a decimal part.
    static QString formatPercent(double percent);

private:
    void applyScale();

    double m_percent = 0;
    bool m_failed = false;
    QString m_reason;
    QLabel *m_label = nullptr;
    QWidget *m_bar = nullptr;
    QLabel *m_value = nullptr;
};
