#pragma once

#include "app/help/help_controller.h"

#include <QWidget>

class InsButton;
class InsProgress;
class QLabel;
class QVBoxLayout;
class SelectWidget;

// The help page (menu key "help"): three framed sections, "about" (the version), "multiLanguage"
// (the language list and "setting") and "detectionUpdate" (the published version, its
// description, "update" and the download's progress). Each time the page is shown it reads the
// version and checks for updates again.
class HelpPage : public QWidget
{
    Q_OBJECT
public:
    explicit HelpPage(AppContext &context, QWidget *parent = nullptr);

    HelpController &controller() { return m_controller; }
    SelectWidget *languageSelect() const { return m_language; }
    InsButton *settingButton() const { return m_setting; }
    // Null while no newer version is offered.
    InsButton *updateButton() const { return m_update; }
    QWidget *updateSection() const { return m_updateBody; }
    InsProgress *progressBar() const { return m_progress; }

signals:
    // The language was switched: the console is to be shown in it.
    void languageSwitched(const QString &tag);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void rebuildUpdateSection();

    HelpController m_controller;
    QLabel *m_version = nullptr;
    QLabel *m_server = nullptr;
    QLabel *m_missing = nullptr;
    SelectWidget *m_language = nullptr;
    InsButton *m_setting = nullptr;
    QWidget *m_updateBody = nullptr;
    QVBoxLayout *m_updateLayout = nullptr;
    // Parts of the update section, rebuilt with it (null when not shown).
    InsButton *m_update = nullptr;
    InsProgress *m_progress = nullptr;
    QLabel *m_downloading = nullptr;
    QString m_shownUpdate; // what the update section shows, to rebuild it only on a change
};
