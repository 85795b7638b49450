/*
 * Keeps a single borrowed editor pointer for the whole program to look up.
 */
#include "BoundaryEditorHook.h"

namespace {
BoundaryEditorHook* g_editor = nullptr;
} // namespace

BoundaryEditorHook* boundaryEditorHook()
{
    return g_editor;
}

void setBoundaryEditorHook(BoundaryEditorHook* editor)
{
    g_editor = editor;
}
