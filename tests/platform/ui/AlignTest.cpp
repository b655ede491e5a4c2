/*
 * Checks layout of aligned children on a borderless 400 by 300 form. Edge-aligned controls take
 * their strips in creation order, and the alClient control gets what is left. Hiding, showing,
 * re-aligning or resizing lays them out again. Place makes a TWinControl owned by the parent,
 * sizes it, aligns it and parents it.
 */
#include "Forms.h"

#include <gtest/gtest.h>

namespace {
TControl* Place(TWinControl* parent, TAlign align, int w, int h)
{
    auto* c = new TWinControl(parent);
    c->SetBounds(0, 0, w, h);
    c->SetAlign(align);
    c->SetParent(parent);
    return c;
}
}  // namespace

TEST(Align, EdgesInCreationOrderThenClient)
{
    TOwnedPtr<TForm> form(new TForm(nullptr));
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 400, 300);
    TControl* top = Place(form.get(), alTop, 10, 20);
    TControl* bottom = Place(form.get(), alBottom, 10, 30);
    TControl* left1 = Place(form.get(), alLeft, 50, 10);
    TControl* left2 = Place(form.get(), alLeft, 6, 10);
    TControl* right = Place(form.get(), alRight, 40, 10);
    TControl* client = Place(form.get(), alClient, 1, 1);
    EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 400, 20));
    EXPECT_EQ(bottom->BoundsRect(), Rect(0, 270, 400, 300));
    // Between top's bottom at 20 and bottom's top at 300 - 30 = 270.
    EXPECT_EQ(left1->BoundsRect(), Rect(0, 20, 50, 270));
    EXPECT_EQ(left2->BoundsRect(), Rect(50, 20, 56, 270));
    EXPECT_EQ(right->BoundsRect(), Rect(360, 20, 400, 270));
    // What remains: from 50 + 6 = 56 to 400 - 40 = 360.
    EXPECT_EQ(client->BoundsRect(), Rect(56, 20, 360, 270));

    // Hidden controls give their room to the rest; shown again they take it back.
    left1->Hide();
    EXPECT_EQ(left2->Left(), 0);
    // left2 moves to 0 and the client widens to start at its right edge, 6.
    EXPECT_EQ(client->BoundsRect(), Rect(6, 20, 360, 270));
    left1->Show();
    EXPECT_EQ(client->Left(), 56);

    // Re-aligned and resized.
    top->SetAlign(alClient);
    EXPECT_EQ(client->BoundsRect(), top->BoundsRect());
    form->SetBounds(0, 0, 500, 300);
    // The right strip follows the new width: 500 - 40 = 460.
    EXPECT_EQ(right->Left(), 460);
}

TEST(Align, ResizingAnAlignedControlMovesItsNeighbours)
{
    TOwnedPtr<TForm> form(new TForm(nullptr));
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 400, 300);
    TControl* left = Place(form.get(), alLeft, 100, 10);
    TControl* client = Place(form.get(), alClient, 1, 1);
    left->SetWidth(150);
    EXPECT_EQ(client->Left(), 150);
    // 400 - 150 = 250 is left to the client.
    EXPECT_EQ(client->Width(), 250);
}
