#pragma once
// TObjectList: a list that owns its objects; deleting an entry, clearing the list and destroying
// it destroy the objects.

#include "Classes.h"

class TObjectList : public TObject {
public:
    TObjectList() = default;
    ~TObjectList() override;
    AnsiString ClassName() const override { return "TObjectList"; }

    // The object stays owned by the list; the caller only borrows it.
    TObject* Items(int index) const;
    // The list owns obj from here on. Insert takes 0 to Count; a bad index raises EListError
    // and obj stays the caller's.
    int Add(TObject* obj);
    void Insert(int index, TObject* obj);
    int Count() const { return List.Count(); }
    void Delete(int index);
    void Clear();

private:
    TList List;
};
