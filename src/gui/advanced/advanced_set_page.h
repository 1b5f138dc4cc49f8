#pragma once

#include "app/advanced/advanced_set_controller.h"

#include <QWidget>

#include <array>

class InputWidget;
class InsButton;
class Panel;
class ProgressMonitorDialog;

// The advanced settings page (menu key "advancedSet"): one panel per transfer kind (printer
// firmware, Wi-Fi firmware, font, web file), each with the chosen file ("fileName"), the
// "..." button and the action button ("upgrade" / "down"), and the progress dialog of the
// transfers it started.
class AdvancedSetPage : public QWidget
{
    Q_OBJECT
public:
    explicit AdvancedSetPage(AppContext &context, QWidget *parent = nullptr);
    ~AdvancedSetPage() override;

    AdvancedSetController &controller() { return m_controller; }
    // kind: AdvancedSetController::Kind (1 to 4)
    Panel *panel(int kind) const { return m_rows.at(kind - 1).panel; }
    InputWidget *fileField(int kind) const { return m_rows.at(kind - 1).file; }
    InsButton *chooseButton(int kind) const { return m_rows.at(kind - 1).choose; }
    InsButton *actionButton(int kind) const { return m_rows.at(kind - 1).action; }
    ProgressMonitorDialog *progressView() const { return m_progress; }

private:
    struct Row
    {
        Panel *panel = nullptr;
        InputWidget *file = nullptr;
        InsButton *choose = nullptr;
        InsButton *action = nullptr;
    };
    void redraw();

    AdvancedSetController m_controller;
    std::array<Row, 4> m_rows;
    ProgressMonitorDialog *m_progress = nullptr;
};
