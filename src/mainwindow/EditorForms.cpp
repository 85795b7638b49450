#include "EditorForms.h"

#include "model/ServiceSlot.h"

namespace {
ServiceSlot<EditorForms> g_editorForms("the editor forms");
} // namespace

EditorForms* editorForms()
{
    return g_editorForms.get();
}

void setEditorForms(EditorForms* forms)
{
    g_editorForms.install(forms);
}
