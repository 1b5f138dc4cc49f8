#pragma once

#include "app/tools/file_management_controller.h"
#include "app/tools/instruction_test_controller.h"

#include <QObject>

#include <memory>

class AppContext;

// The administrator tools page (menu key "adminTools"): the instruction test panel and, when
// the model enables a file kind and at most one printer is selected, the file management
// panel. The two panels share one busy flag: while a file choice, a send, a read or a file
// action runs, the others do nothing.
class ToolsController : public QObject
{
    Q_OBJECT
public:
    explicit ToolsController(AppContext &context, QObject *parent = nullptr);
    ~ToolsController() override;

    InstructionTestController &instruction() { return m_instruction; }
    FileManagementController &files() { return m_files; }
    bool busy() const { return *m_busy; }

    // Reads the page's sections of the current model configuration again.
    void draw() { m_files.draw(); }

signals:
    void changed();

private:
    std::shared_ptr<bool> m_busy;
    InstructionTestController m_instruction;
    FileManagementController m_files;
};
