#pragma once

// Runs a step whose failure must not stop what comes after it: a setting of a
// dialog or of the load that cannot be applied leaves its values as they were,
// a load that succeeded is not undone by a later step that fails, and the next
// step runs.
template <class F>
void ignoringErrors(F step)
{
    try {
        step();
    } catch (...) {
    }
}
