#pragma once
// What the dialogs' form resources share: a component made with its owner, name, parent and
// bounds.

#include "Controls.h"

template <class T>
T* MakePlaced(TComponent* owner, const char* name, TWinControl* parent, int left, int top, int width, int height)
{
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}
