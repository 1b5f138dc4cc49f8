/*
 * Builds the certificate download form as a grid inside a titled panel and binds it to a
 * CertificateDownloadController that it references but does not own. Each input forwards its edits
 * to setField for its Field. The buttons start the controller's coroutines for picking files,
 * uncompressing and the two writes. On every changed signal, refresh() shows or hides the whole
 * view by the controller's visibility and copies each field value back into its input. Inputs and
 * pick buttons are kept in maps keyed by Field so refresh and the accessors can find them.
 */
#include "gui/certificate/certificate_download_view.h"

#include "core/i18n/translator.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_input.h"
#include "gui/widgets/panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Design width given to every input of the form.
constexpr int kInputWidth = 420;

InsButton *smallButton(const QString &key, bool translate, const QString &name)
{
    InsButton::Options options;
    options.text = key;
    options.translate = translate;
    // Translated buttons get a minimum width of 100, the untranslated "..." buttons 48.
    options.minWidth = translate ? 100 : 48;
    auto *button = new InsButton(options);
    button->setObjectName(name);
    return button;
}

// Maps a Field to the object name of its input, which is also used after "label_" to name the
// label. A value outside the cases gives an empty string.
QString fieldName(CertificateDownloadController::Field field)
{
    using Field = CertificateDownloadController::Field;
    switch (field) {
    case Field::CertificateFile:
        return QStringLiteral("certificate");
    case Field::CertificatePassword:
        return QStringLiteral("certificatePassword");
    case Field::ClientKeyFile:
        return QStringLiteral("clientKey");
    case Field::ClientCertFile:
        return QStringLiteral("clientCert");
    case Field::RootCAFile:
        return QStringLiteral("rootCA");
    case Field::UserName:
        return QStringLiteral("username");
    case Field::Password:
        return QStringLiteral("pwd");
    case Field::Domain:
        return QStringLiteral("domain");
    }
    return QString();
}

} // namespace

CertificateDownloadView::CertificateDownloadView(CertificateDownloadController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("certificateDownloadView"));
    auto *body = new QWidget;
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(Scale::px(16));
    grid->setVerticalSpacing(Scale::px(14));

    // The trailing buttons are created before the rows so that addRow can place them in the third
    // column.
    m_pickButtons.insert(Field::CertificateFile,
                         smallButton(QStringLiteral("..."), false, QStringLiteral("pick_certificate")));
    m_uncompress = smallButton(QStringLiteral("uncompress"), true, QStringLiteral("uncompress"));
    m_pickButtons.insert(Field::ClientKeyFile,
                         smallButton(QStringLiteral("..."), false, QStringLiteral("pick_clientKey")));
    m_pickButtons.insert(Field::ClientCertFile,
                         smallButton(QStringLiteral("..."), false, QStringLiteral("pick_clientCert")));
    m_pickButtons.insert(Field::RootCAFile,
                         smallButton(QStringLiteral("..."), false, QStringLiteral("pick_rootCA")));

    // row counts up as each line is placed: rows 0 to 4 hold the certificate fields, 5 the first
    // write, 6 the heading, 7 to 9 the server fields and 10 the second write.
    int row = 0;
    addRow(grid, row++, QStringLiteral("certificate"), Field::CertificateFile, false,
           m_pickButtons.value(Field::CertificateFile));
    // The certificate password row carries uncompress instead of a pick button.
    addRow(grid, row++, QStringLiteral("certificatePassword"), Field::CertificatePassword, true,
           m_uncompress);
    addRow(grid, row++, QStringLiteral("clientKey"), Field::ClientKeyFile, false,
           m_pickButtons.value(Field::ClientKeyFile));
    addRow(grid, row++, QStringLiteral("clientCert"), Field::ClientCertFile, false,
           m_pickButtons.value(Field::ClientCertFile));
    addRow(grid, row++, QStringLiteral("rootCA"), Field::RootCAFile, false,
           m_pickButtons.value(Field::RootCAFile));
    m_writeCertificate = smallButton(QStringLiteral("write"), true, QStringLiteral("writeCertificate"));
    // Placed in the input column and centered under the fields.
    grid->addWidget(m_writeCertificate, row++, 1, Qt::AlignHCenter);

    auto *heading = new QLabel(trKey(QStringLiteral("serverSetup")), body);
    heading->setObjectName(QStringLiteral("serverSetup"));
    AppTextStyle::sectionTitle().applyTo(heading);
    // The heading spans the label, input and button columns.
    grid->addWidget(heading, row++, 0, 1, 3);
    addRow(grid, row++, QStringLiteral("username"), Field::UserName, false, nullptr);
    addRow(grid, row++, QStringLiteral("pwd"), Field::Password, true, nullptr);
    addRow(grid, row++, QStringLiteral("domain"), Field::Domain, false, nullptr);
    m_writeServer = smallButton(QStringLiteral("write"), true, QStringLiteral("writeServer"));
    grid->addWidget(m_writeServer, row++, 1, Qt::AlignHCenter);
    // Column 3 takes any extra width, keeping the form at its natural size on the left.
    grid->setColumnStretch(3, 1);

    auto *panel = new Panel(trKey(QStringLiteral("certificateDownload")), body, false);
    panel->setObjectName(QStringLiteral("certificateDownload"));
    m_panel = panel;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);

    // Each click hands the controller's task to QCoro::connect with an empty continuation bound to
    // this view, so the handler returns at once and the task's result is ignored.
    connect(m_pickButtons.value(Field::CertificateFile), &QPushButton::clicked, this,
            [this] { QCoro::connect(m_controller.chooseCertificateFile(), this, [] {}); });
    // field is captured by value, so each of the three buttons passes its own Field to
    // choosePemFile.
    for (Field field : {Field::ClientKeyFile, Field::ClientCertFile, Field::RootCAFile})
        connect(m_pickButtons.value(field), &QPushButton::clicked, this,
                [this, field] { QCoro::connect(m_controller.choosePemFile(field), this, [] {}); });
    connect(m_uncompress, &QPushButton::clicked, this,
            [this] { QCoro::connect(m_controller.uncompress(), this, [] {}); });
    connect(m_writeCertificate, &QPushButton::clicked, this,
            [this] { QCoro::connect(m_controller.writeCertificate(), this, [] {}); });
    connect(m_writeServer, &QPushButton::clicked, this,
            [this] { QCoro::connect(m_controller.writeServerSetup(), this, [] {}); });
    connect(&m_controller, &CertificateDownloadController::changed, this, &CertificateDownloadView::refresh);
    // Run once so the initial visibility and values hold before any change arrives.
    refresh();
}

// Puts the label, the input and an optional trailing button in columns 0, 1 and 2 of the given
// row. It registers the input under field and forwards every edit to setField.
InsInput *CertificateDownloadView::addRow(QGridLayout *grid, int row, const QString &labelKey, Field field,
                                          bool password, InsButton *trailing)
{
    auto *label = new QLabel(trKey(labelKey) + QStringLiteral("："));
    label->setObjectName(QStringLiteral("label_") + fieldName(field));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AppTextStyle::label().applyTo(label);
    InsInput::Options options;
    // Password rows use the masked input type.
    options.type = password ? InsInput::Type::Password : InsInput::Type::Input;
    options.width = kInputWidth;
    auto *input = new InsInput(options);
    input->setObjectName(fieldName(field));
    connect(input, &InsInput::changed, this,
            [this, field](const QString &text) { m_controller.setField(field, text); });
    m_inputs.insert(field, input);
    grid->addWidget(label, row, 0);
    grid->addWidget(input, row, 1);
    // Without a trailing button, column 2 stays empty on that row, as for the server fields.
    if (trailing)
        grid->addWidget(trailing, row, 2, Qt::AlignLeft);
    return input;
}

void CertificateDownloadView::refresh()
{
    // The whole view follows the controller's visibility, so it hides together with its panel.
    setVisible(m_controller.isVisible());
    for (auto it = m_inputs.cbegin(); it != m_inputs.cend(); ++it) {
        const QString value = m_controller.field(it.key());
        // Written only when the text differs, so a value that already matches, such as one the
        // user just typed, is not set again.
        if (it.value()->text() != value)
            it.value()->setText(value);
    }
}
