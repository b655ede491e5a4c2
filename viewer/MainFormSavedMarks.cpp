// Key marks and message tracks kept below the settings key, read at start and rewritten whole
// at exit. A rewrite is one registry transaction: a failure or a kill midway leaves the stored
// set as it was. A stored entry that cannot be read is reported, kept out of the lists and kept
// in the registry as it is: the rewrite puts it back behind the entries it writes.

#include "MainFormUnit.h"

#include "RegUtils.h"
#include "Registry.h"
#include "RegistryTransaction.h"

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

AnsiString Unreadable(const ERegistryException& e, const AnsiString& entry)
{
    return e.Message() + " in " + entry + ": it stays stored as it is, but is not shown";
}

void SetAside(const std::vector<AnsiString>& entries, const AnsiString& aside)
{
    for (size_t j = 0; j < entries.size(); ++j) MoveRegKey(entries[j], aside + "\\" + IntToStr(int(j)));
}

// Moves the entries set aside to the numbers first, first + 1, ... below setKey; their new keys.
std::vector<AnsiString> PutBack(size_t count, const AnsiString& aside, const AnsiString& setKey, int first)
{
    std::vector<AnsiString> keys;
    for (size_t j = 0; j < count; ++j) {
        keys.push_back(setKey + "\\" + IntToStr(CheckedAdd(first, int(j))));
        MoveRegKey(aside + "\\" + IntToStr(int(j)), keys.back());
    }
    return keys;
}

} // namespace

void TForm_Main::WriteKeyMarks()
{
    TRegistryTransaction transaction;
    DeleteRegKey(SetAsideKey);   // nothing may stand in the way of what is set aside
    SetAside(UnreadKeyMarks, SetAsideKey);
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
    std::vector<AnsiString> unread = PutBack(UnreadKeyMarks.size(), SetAsideKey, KeyMarksKey, rows->Count());
    DeleteRegKey(SetAsideKey);
    bool written = transaction.Active();
    transaction.Commit();
    if (written) UnreadKeyMarks = unread;
}

void TForm_Main::WriteMessageTracks()
{
    TRegistryTransaction transaction;
    DeleteRegKey(SetAsideKey);
    for (const TTrackKindKey& kind : TrackKinds)
        SetAside(UnreadMessageTracks[kind.Kind], SetAsideKey + "\\" + kind.KeyName);
    DeleteRegKey(TrackingKey);
    std::vector<AnsiString> unread[3];
    for (const TTrackKindKey& kind : TrackKinds) {
        AnsiString kindKey = TrackingKey + "\\" + kind.KeyName;
        int n = 0;
        for (int i = 0; i < TrackList.Count(); ++i) {
            TTrackInfo* track = Tracks(i);
            if (track->TrackKind != kind.Kind) continue;
            WriteRegString(kindKey + "\\" + IntToStr(n), "TrackMessage", track->TrackMessage);
            n = CheckedAdd(n, 1);
        }
        unread[kind.Kind] =
            PutBack(UnreadMessageTracks[kind.Kind].size(), SetAsideKey + "\\" + kind.KeyName, kindKey, n);
    }
    DeleteRegKey(SetAsideKey);
    bool written = transaction.Active();
    transaction.Commit();
    if (written)
        for (const TTrackKindKey& kind : TrackKinds) UnreadMessageTracks[kind.Kind] = unread[kind.Kind];
}

void TForm_Main::ReadKeyMarks()
{
    // Marks that cannot be read now must not be taken for none when the registry opens later.
    if (!RegKeyOpens(KeyMarksKey)) return;
    int32_t count = CountRegSubKeys(KeyMarksKey + "\\");
    for (int32_t i = 0; i < count; ++i) {
        AnsiString key = KeyMarksKey + "\\" + IntToStr(i);
        AnsiString caption, lineNumber, unitName, description;
        try {
            caption = ReadText(key, "MeaningFullDesc");
            lineNumber = ReadText(key, "Line Number");
            unitName = ReadText(key, "Unit Name");
            description = ReadText(key, "Description");
        } catch (const ERegistryException& e) {
            UnreadKeyMarks.push_back(key);
            LoadProblems.push_back(Unreadable(e, "key mark " + IntToStr(i)));
            continue;
        }
        AddKeyMark(caption, lineNumber, unitName, description);
    }
    KeyMarksRead = true;
}

void TForm_Main::ReadMessageTracks()
{
    for (const TTrackKindKey& kind : TrackKinds) {
        AnsiString kindKey = TrackingKey + "\\" + kind.KeyName + "\\";
        if (!RegKeyOpens(kindKey)) return;
        int32_t count = CountRegSubKeys(kindKey);
        for (int32_t i = 0; i < count; ++i) {
            AnsiString key = kindKey + IntToStr(i);
            AnsiString text;
            try {
                text = ReadText(key, "TrackMessage");
            } catch (const ERegistryException& e) {
                UnreadMessageTracks[kind.Kind].push_back(key);
                LoadProblems.push_back(Unreadable(e, AnsiString(kind.Title) + " " + IntToStr(i)));
                continue;
            }
            AddTrack(text, kind.Kind);
        }
    }
    MessageTracksRead = true;
}
