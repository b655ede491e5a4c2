#include "OBList.h"

TObjectList::~TObjectList() { Clear(); }

TObject* TObjectList::Items(int index) const { return static_cast<TObject*>(List.Items(index)); }

int TObjectList::Add(TObject* obj) { return List.Add(obj); }

void TObjectList::Insert(int index, TObject* obj) { List.Insert(index, obj); }

void TObjectList::Delete(int index)
{
    TObject* obj = Items(index);   // a bad index fails here, before anything is destroyed
    delete obj;
    List.Delete(index);
}

void TObjectList::Clear()
{
    // Destroy first to last, then empty the array in one step.
    int count = List.Count();
    for (int i = 0; i < count; ++i) delete static_cast<TObject*>(List.Items(i));
    List.Clear();
}
