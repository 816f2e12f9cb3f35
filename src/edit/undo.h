// Undo and redo of whole steps.
#pragma once

// The undo and redo commands and the u and U keys: count steps back or forward, with a message
// that names the step, counts the steps, or says there was nothing (more) to take.
void undo_steps(int count);
void redo_steps(int count);