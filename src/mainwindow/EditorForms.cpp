#include "EditorForms.h"

namespace {
EditorForms* g_editorForms = nullptr;
} // namespace

EditorForms* editorForms()
{
    return g_editorForms;
}

void setEditorForms(EditorForms* forms)
{
    g_editorForms = forms;
}
