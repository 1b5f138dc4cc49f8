/*
 * Joins the two tool panels into one page: both get the same busy flag, which is declared first so
 * it exists before they are built, and each panel's changed signal is passed on as the page's own.
 */
#include "app/tools/tools_controller.h"

ToolsController::ToolsController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_busy(std::make_shared<bool>(false))
    , m_instruction(context, m_busy)
    , m_files(context, m_busy)
{
    connect(&m_instruction, &InstructionTestController::changed, this, &ToolsController::changed);
    connect(&m_files, &FileManagementController::changed, this, &ToolsController::changed);
}

ToolsController::~ToolsController() = default;
