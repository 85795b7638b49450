/*
 * Raises a global flag for a scope's lifetime; nested scopes each restore the value they found.
 */
#include "model/display/ExportState.h"

namespace ExportState {

bool g_exportingText = false;

ExportingTextScope::ExportingTextScope() : previous_(g_exportingText)
{
    g_exportingText = true;
}

ExportingTextScope::~ExportingTextScope()
{
    g_exportingText = previous_;
}

} // namespace ExportState
