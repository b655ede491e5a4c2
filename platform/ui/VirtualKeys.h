#pragma once
// The virtual-key code that a key of Qt's arrives as in WM_KEYDOWN.

#include <Qt>

// The key's own code, or 0 for a key that has none (a character beyond the keyboard's plain
// letters, digits and punctuation, a key of a kind no program here reads): such a key sends no
// WM_KEYDOWN, only the characters it types.
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
