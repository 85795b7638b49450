/*
 * Defines the single slot through which the editor forms are reached.
 */
#include "EditorForms.h"

ServiceSlot<EditorForms> g_editorForms("the editor forms");
