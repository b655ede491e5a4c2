// Key marks and message tracks kept below the settings key, read at start and rewritten whole
// at exit. A rewrite is one registry transaction: a failure or a kill midway leaves the stored
// set as it was. A stored entry that cannot be read (a value of another type) is reported, kept
// out of the lists and kept in the registry as it is: the rewrite of a set that held such
// entries at start looks for them in what is stored at that moment, whoever renumbered the set
// since, and puts each back once, behind the entries it writes. A registry file that fails
// while a set is read leaves the set unread, so that the exit does not replace it (Lifecycle).

#include "MainFormUnit.h"

#include "RegUtils.h"
#include "Registry.h"
#include "RegistryTransaction.h"

#include <exception>

namespace {

const AnsiString KeyMarksKey = "Zorvane\\KeyMarks";
const AnsiString TrackingKey = "Zorvane\\MessageTracking";
// Where unread entries wait while their set is rewritten; never left behind by a rewrite.
const AnsiString SetAsideKey = "Zorvane\\~SetAside";

struct TTrackKindKey {
    TTrackKind Kind;
    const char* KeyName;
    const char* Title;
};
const TTrackKindKey TrackKinds[] = {
    {tkExact, "Exact", "exact track"}, {tkStartWith, "StartWith", "starting-with track"},
    {tkContaining, "Containing", "containing track"}};

AnsiString ReadText(const AnsiString& key, const char* valueName)
{
    AnsiString text;
    ReadRegString(key, valueName, "", text);
    return text;
}

struct TStoredMark {
    AnsiString Caption, LineNumber, UnitName, Description;
};

// A value of another type raises the registry error and stops the reading of the entry there.
TStoredMark ReadMark(const AnsiString& key)
{
    TStoredMark mark;
    mark.Caption = ReadText(key, "MeaningFullDesc");
    mark.LineNumber = ReadText(key, "Line Number");
    mark.UnitName = ReadText(key, "Unit Name");
    mark.Description = ReadText(key, "Description");
    return mark;
}

AnsiString ReadTrack(const AnsiString& key) { return ReadText(key, "TrackMessage"); }

// Goes on past a registry file that fails, so that everything readable is read, and raises the
// first such failure at the end.
class TFileFailures {
public:
    template <class Read>
    void Attempt(Read&& read)
    {
        try {
            read();
        } catch (const ERegistryFileError&) {
            if (!FFirst) FFirst = std::current_exception();
        }
    }
    void RaiseFirst() const
    {
        if (FFirst) std::rethrow_exception(FFirst);
    }

private:
    std::exception_ptr FFirst;
};

// Reads the stored entries 0 to count - 1 of a set with read; an entry that holds a value of
// another type goes to unreadable with its error.
template <class Read, class Unreadable>
void ReadEntries(const AnsiString& setKey, Read&& read, Unreadable&& unreadable)
{
    int32_t count = CountRegSubKeys(setKey + "\\");
    TFileFailures failures;
    for (int32_t i = 0; i < count; ++i) {
        AnsiString key = setKey + "\\" + IntToStr(i);
        failures.Attempt([&] {
            try {
                read(key);
            } catch (const ERegistryFileError&) {
                throw;
            } catch (const ERegistryException& e) {
                unreadable(i, e);
            }
        });
    }
    failures.RaiseFirst();
}

// The keys of the stored entries of a set that cannot be read, as they stand now.
template <class Read>
std::vector<AnsiString> UnreadableEntries(const AnsiString& setKey, Read&& read)
{
    std::vector<AnsiString> keys;
    ReadEntries(setKey, read, [&](int32_t i, const ERegistryException&) { keys.push_back(setKey + "\\" + IntToStr(i)); });
    return keys;
}

AnsiString Unreadable(const ERegistryException& e, const AnsiString& entry)
{
    return e.Message() + " in " + entry + ": it stays stored as it is, but is not shown";
}

void SetAside(const std::vector<AnsiString>& entries, const AnsiString& aside)
{
    for (size_t j = 0; j < entries.size(); ++j) MoveRegKey(entries[j], aside + "\\" + IntToStr(int(j)));
}

// Moves the entries set aside to the numbers first, first + 1, ... below setKey.
void PutBack(size_t count, const AnsiString& aside, const AnsiString& setKey, int first)
{
    for (size_t j = 0; j < count; ++j)
        MoveRegKey(aside + "\\" + IntToStr(int(j)), setKey + "\\" + IntToStr(CheckedAdd(first, int(j))));
}

} // namespace

void TForm_Main::WriteKeyMarks()
{
    TRegistryTransaction transaction;
    std::vector<AnsiString> unread;
    if (KeyMarksUnreadable) unread = UnreadableEntries(KeyMarksKey, ReadMark);
    DeleteRegKey(SetAsideKey);   // nothing may stand in the way of what is set aside
    SetAside(unread, SetAsideKey);
    DeleteRegKey(KeyMarksKey);
    TListItems* rows = ListViewEx_KeyMarks->Items();
    for (int i = 0; i < rows->Count(); ++i) {
        TListItem* row = rows->Item(i);
        TListSubItems sub = row->SubItems();
        AnsiString key = KeyMarksKey + "\\" + IntToStr(i);
        WriteRegString(key, "MeaningFullDesc", row->Caption());
        WriteRegString(key, "Line Number", sub.Strings(0));
        WriteRegString(key, "Unit Name", sub.Strings(1));
        WriteRegString(key, "Description", sub.Strings(2));
    }
    PutBack(unread.size(), SetAsideKey, KeyMarksKey, rows->Count());
    DeleteRegKey(SetAsideKey);
    transaction.Commit();
}

void TForm_Main::WriteMessageTracks()
{
    TRegistryTransaction transaction;
    std::vector<AnsiString> unread[3];
    if (MessageTracksUnreadable)
        for (const TTrackKindKey& kind : TrackKinds)
            unread[kind.Kind] = UnreadableEntries(TrackingKey + "\\" + kind.KeyName, ReadTrack);
    DeleteRegKey(SetAsideKey);
    for (const TTrackKindKey& kind : TrackKinds) SetAside(unread[kind.Kind], SetAsideKey + "\\" + kind.KeyName);
    DeleteRegKey(TrackingKey);
    for (const TTrackKindKey& kind : TrackKinds) {
        AnsiString kindKey = TrackingKey + "\\" + kind.KeyName;
        int n = 0;
        for (int i = 0; i < TrackList.Count(); ++i) {
            TTrackInfo* track = Tracks(i);
            if (track->TrackKind != kind.Kind) continue;
            WriteRegString(kindKey + "\\" + IntToStr(n), "TrackMessage", track->TrackMessage);
            n = CheckedAdd(n, 1);
        }
        PutBack(unread[kind.Kind].size(), SetAsideKey + "\\" + kind.KeyName, kindKey, n);
    }
    DeleteRegKey(SetAsideKey);
    transaction.Commit();
}

void TForm_Main::ReadKeyMarks()
{
    // Marks that cannot be read now must not be taken for none when the registry opens later.
    if (!RegKeyOpens(KeyMarksKey)) return;
    ReadEntries(
        KeyMarksKey,
        [this](const AnsiString& key) {
            TStoredMark m = ReadMark(key);
            AddKeyMark(m.Caption, m.LineNumber, m.UnitName, m.Description);
        },
        [this](int32_t i, const ERegistryException& e) {
            KeyMarksUnreadable = true;
            LoadProblems.push_back(Unreadable(e, "key mark " + IntToStr(i)));
        });
    KeyMarksRead = true;
}

void TForm_Main::ReadMessageTracks()
{
    TFileFailures failures;
    bool opened = true;
    for (const TTrackKindKey& kind : TrackKinds) {
        AnsiString kindKey = TrackingKey + "\\" + kind.KeyName;
        failures.Attempt([&] {
            if (!RegKeyOpens(kindKey + "\\")) {
                opened = false;
                return;
            }
            ReadEntries(
                kindKey, [&](const AnsiString& key) { AddTrack(ReadTrack(key), kind.Kind); },
                [&](int32_t i, const ERegistryException& e) {
                    MessageTracksUnreadable = true;
                    LoadProblems.push_back(Unreadable(e, AnsiString(kind.Title) + " " + IntToStr(i)));
                });
        });
        if (!opened) return;
    }
    failures.RaiseFirst();
    MessageTracksRead = true;
}
