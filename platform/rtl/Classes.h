#pragma once
// The run time's root object, pointer list and string lists.

#include "SysUtils.h"

#include <typeinfo>
#include <vector>

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
    // The class's own name as the program declares it ("TTraceInfo"); derived classes that a
    // caller may ask for override it.
    virtual AnsiString ClassName() const { return "TObject"; }
};

// Growable array of untyped references; indexes are checked and raise EListError.
class TList {
public:
    int Count() const { return int(FItems.size()); }
    void* Items(int index) const;
    void SetItem(int index, void* item);
    int Add(void* item);
    void Insert(int index, void* item);
    void Delete(int index);
    // Emptied lists keep no room for entries to come.
    void Clear() { std::vector<void*>().swap(FItems); }
    int IndexOf(const void* item) const;
    int Remove(const void* item);   // index the item had, or -1
    void Exchange(int a, int b);
    void Move(int from, int to);

private:
    void Check(int index) const;
    std::vector<void*> FItems;
};

// Lines of 8-bit text with an optional object per line.
class TStrings {
public:
    virtual ~TStrings() = default;
    int Count() const { return int(FLines.size()); }
    const AnsiString& Strings(int index) const;
    void SetString(int index, const AnsiString& s);
    TObject* Objects(int index) const;
    void SetObject(int index, TObject* obj);
    int Add(const AnsiString& s) { return AddObject(s, nullptr); }
    int AddObject(const AnsiString& s, TObject* obj);
    void Insert(int index, const AnsiString& s);
    void Delete(int index);
    void Clear() { FLines.clear(); }
    int IndexOf(const AnsiString& s) const;   // case-insensitive, as the class library's
    void Exchange(int a, int b);

    // Lines joined with LineBreak after each; setting splits at CR LF, a lone CR or a lone LF and
    // stops at a zero byte.
    AnsiString Text() const;
    void SetText(const AnsiString& text);
    AnsiString LineBreak = "\n";

    void LoadFromFile(const AnsiString& fileName);   // EFOpenError "Cannot open file %s"
    void SaveToFile(const AnsiString& fileName) const; // EFCreateError "Cannot create file %s"

protected:
    void Check(int index) const;
    struct Line {
        AnsiString Text;
        TObject* Object;
    };
    std::vector<Line> FLines;
};

class TStringList : public TStrings {};

// The text split into lines by the string list's rule (CR LF, lone CR, lone LF; a zero byte ends
// the text). A last line without a line end is a line; a text ending in a line end has no empty
// last line.
std::vector<AnsiString> SplitLines(const AnsiString& text);
