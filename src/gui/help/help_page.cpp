/*
 * Builds the help page as three panels in a scroll area and keeps them in step with the
 * HelpController's state. The constructor wires the language choice, "setting" and the
 * controller's changed signal to refresh(), which copies the state into the labels. The update
 * section is thrown away and rebuilt by rebuildUpdateSection() only when a signature of its inputs
 * changes; between rebuilds only the progress bar is moved. Each time the page is shown it starts
 * the controller's open(). Two hooks let the controller have the page emit languageSwitched or
 * close the top-level window.
 */
#include "gui/help/help_page.h"

#include "core/i18n/translator.h"
#include "gui/settings/settings_page_parts.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_progress.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/select_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Used for every text label on the page: word-wrapped, selectable with the mouse, styled, and
// given an object name so it can be found by that name.
QLabel *textLabel(const QString &text, const QString &name, const TextStyle &style, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    style.applyTo(label);
    return label;
}

} // namespace

HelpPage::HelpPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_controller(context)
{
    setObjectName(QStringLiteral("helpPage"));
    // The whole console is built again in the new language; this page goes with it.
    m_controller.setLanguageSwitchHook([this](const QString &tag) { emit languageSwitched(tag); });
    // The closer waits one second before closing the top-level window; because the timer's context
    // is this page, the close is dropped if the page is destroyed first.
    m_controller.setConsoleCloser([this] {
        QTimer::singleShot(1000, this, [this] {
            if (QWidget *top = window())
                top->close();
        });
    });

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);

    // About.
    auto *about = new QWidget;
    auto *aboutLayout = new QVBoxLayout(about);
    aboutLayout->setContentsMargins(0, 0, 0, 0);
    m_version = textLabel(QString(), QStringLiteral("aboutVersion"), AppTextStyle::body());
    m_server = textLabel(QString(), QStringLiteral("aboutServer"), AppTextStyle::body());
    m_missing = textLabel(QString(), QStringLiteral("missingModels"), AppTextStyle::label());
    aboutLayout->addWidget(m_version);
    aboutLayout->addWidget(m_server);
    aboutLayout->addWidget(m_missing);
    auto *aboutPanel = new Panel(trKey(QStringLiteral("about")), about, false);
    aboutPanel->setObjectName(QStringLiteral("about"));

    // Language.
    auto *language = new QWidget;
    auto *languageLayout = new QHBoxLayout(language);
    languageLayout->setContentsMargins(0, 0, 0, 0);
    SelectWidget::Options options;
    // Each entry pairs a language tag with a translation key: the item shows the translated name
    // and carries the tag as its value.
    for (const auto &[tag, labelKey] : HelpController::languages())
        options.items.append(SelItem {trKey(labelKey), tag});
    // Starts on the controller's language so the choice is right before the first refresh().
    options.value = m_controller.state().language;
    options.label = trKey(QStringLiteral("language"));
    options.labelWidth = 120;
    options.width = 260;
    m_language = new SelectWidget(options, language);
    m_language->setObjectName(QStringLiteral("languageSelect"));
    m_setting = new InsButton(QStringLiteral("setting"), language);
    m_setting->setObjectName(QStringLiteral("setting"));
    languageLayout->addWidget(m_language);
    languageLayout->addSpacing(Scale::px(20));
    languageLayout->addWidget(m_setting);
    languageLayout->addStretch(1);
    auto *languagePanel = new Panel(trKey(QStringLiteral("multiLanguage")), language, false);
    languagePanel->setObjectName(QStringLiteral("multiLanguage"));

    // Update.
    m_updateBody = new QWidget;
    m_updateBody->setObjectName(QStringLiteral("updateBody"));
    // Kept as a member because rebuildUpdateSection() empties and refills this layout.
    m_updateLayout = new QVBoxLayout(m_updateBody);
    m_updateLayout->setContentsMargins(0, 0, 0, 0);
    auto *updatePanel = new Panel(trKey(QStringLiteral("detectionUpdate")), m_updateBody, false);
    updatePanel->setObjectName(QStringLiteral("detectionUpdate"));

    contentLayout->addWidget(aboutPanel);
    contentLayout->addWidget(languagePanel);
    contentLayout->addWidget(updatePanel);
    contentLayout->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsview::scrollArea(content, this));
    // Margins and spacing are given in scaled pixels, so they are set from this callback rather
    // than once.
    Scale::watch(this, [contentLayout] {
        contentLayout->setContentsMargins(Scale::px(30), Scale::px(20), Scale::px(30), Scale::px(20));
        contentLayout->setSpacing(Scale::px(20));
    });

    // The choice only informs the controller; what the page then shows comes back through changed
    // and refresh().
    connect(m_language, &SelectWidget::changed, this,
            [this](const QString &tag) { m_controller.setLanguage(tag); });
    connect(m_setting, &QPushButton::clicked, this,
            [this] { QCoro::connect(m_controller.setting(), this, [] {}); });
    connect(&m_controller, &HelpController::changed, this, &HelpPage::refresh);
    // Fills the labels and builds the update section once before any change signal arrives.
    refresh();
}

void HelpPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs on every show, not only the first, so the version and the update check are fresh each
    // time the page is opened.
    QCoro::connect(m_controller.open(), this, [] {});
}

void HelpPage::refresh()
{
    const HelpController::State &state = m_controller.state();
    m_version->setText(trKey(QStringLiteral("version")) + QStringLiteral("：") + state.aboutVersion);
    m_server->setText(trKey(QStringLiteral("server")) + QStringLiteral("：") + state.aboutVersion);
    m_missing->setVisible(!state.missingModels.isEmpty());
    m_missing->setText(trKey(QStringLiteral("missingModelConfig")) + state.missingModels);
    // Set only when it differs, so a value the select already holds is not written to it again.
    if (m_language->value() != state.language)
        m_language->setValue(state.language);
    m_setting->setEnabled(!state.downloading);

    // One string per rebuild-relevant field, joined with the unit separator. The progress counts
    // only as "strictly between 0 and 1", so a step from 0.3 to 0.4 leaves the signature unchanged
    // and only the bar below moves, while a step from 0 to 0.1 rebuilds the section to add the
    // bar.
    const QString shown = QStringList {QString::number(state.hasNewVersion),
                                       state.newVersion,
                                       state.updateLines.join(QLatin1Char('\n')),
                                       QString::number(state.checkFailed),
                                       QString::number(state.downloading),
                                       QString::number(state.progress > 0 && state.progress < 1)}
                              .join(QLatin1Char('\x1f'));
    if (shown != m_shownUpdate) {
        m_shownUpdate = shown;
        rebuildUpdateSection();
    }
    // The bar exists only while 0 < progress < 1; it takes a percentage, so 0.42 becomes 42.
    if (m_progress)
        m_progress->update(state.progress * 100);
}

void HelpPage::rebuildUpdateSection()
{
    // takeAt(0) until it returns null empties the layout. Widgets are hidden at once and deleted
    // later by the event loop; the layout items themselves are deleted here.
    while (QLayoutItem *item = m_updateLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const HelpController::State &state = m_controller.state();
    // The description lines are built in both branches: beside the "updateContent" title when a
    // version is offered, otherwise under the status text.
    auto *lines = new QWidget;
    auto *linesLayout = new QVBoxLayout(lines);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    for (const QString &line : state.updateLines)
        linesLayout->addWidget(textLabel(line, QStringLiteral("updateLine"), AppTextStyle::label()));

    if (state.hasNewVersion) {
        m_updateLayout->addWidget(textLabel(trKey(QStringLiteral("latestVersion")) + state.newVersion,
                                            QStringLiteral("latestVersion"), AppTextStyle::body()));
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *title = textLabel(trKey(QStringLiteral("updateContent")) + QStringLiteral("："),
                                QStringLiteral("updateContent"), AppTextStyle::body());
        // The title stays on one line so the description column, with stretch 1, takes the
        // remaining width.
        title->setWordWrap(false);
        rowLayout->addWidget(title, 0, Qt::AlignTop);
        rowLayout->addWidget(lines, 1);
        // A new button on each rebuild; the previous one went away with its row in the loop above.
        m_update = new InsButton(QStringLiteral("update"), row);
        m_update->setObjectName(QStringLiteral("update"));
        m_update->setEnabled(!state.downloading);
        connect(m_update, &QPushButton::clicked, this,
                [this] { QCoro::connect(m_controller.update(), this, [] {}); });
        rowLayout->addWidget(m_update, 0, Qt::AlignTop);
        m_updateLayout->addWidget(row);
    } else {
        // Null so updateButton() reports that no newer version is offered.
        m_update = nullptr;
        // A failed check shows "updateCheckFail" instead of "latest", under the same object name.
        const QString key = state.checkFailed ? QStringLiteral("updateCheckFail") : QStringLiteral("latest");
        m_updateLayout->addWidget(textLabel(trKey(key), QStringLiteral("latest"), AppTextStyle::body()));
        m_updateLayout->addWidget(lines);
    }
    // Both pointers are cleared before deciding, since the widgets they held were removed above.
    m_progress = nullptr;
    m_downloading = nullptr;
    // Only a progress strictly between 0 and 1 gets a bar. While downloading with progress 0 or 1,
    // the "updateDownloading" text is shown instead, and with neither condition nothing is added.
    if (state.progress > 0 && state.progress < 1) {
        m_progress = new InsProgress(QString(), state.progress * 100);
        m_progress->setObjectName(QStringLiteral("updateProgress"));
        m_updateLayout->addWidget(m_progress);
    } else if (state.downloading) {
        // The server has not said how big the installer is (yet).
        m_downloading = textLabel(trKey(QStringLiteral("updateDownloading")),
                                  QStringLiteral("updateDownloading"), AppTextStyle::label());
        m_updateLayout->addWidget(m_downloading);
    }
}
